/* An in-process stand-in for the device chain, in the test build of the
 * library only (znx_testing): once installed under a link id, ZnxOpen with
 * that id talks to it instead of a port. The test pushes the bytes the chain
 * "sends" and reads what the library wrote. */
#ifndef ZNX_ZNX_FAKE_H
#define ZNX_ZNX_FAKE_H

#include "znx/znx.h"

#ifdef __cplusplus
extern "C" {
#endif

ZNX_API int ZnxFakeInstall(int id);
ZNX_API void ZnxFakeRemove(void);
/* Bytes the chain sends; returns 0 (nonzero when no fake is installed). */
ZNX_API int ZnxFakePush(const void* bytes, int n);
/* Moves up to cap bytes the library wrote into buf; returns their count. */
ZNX_API int ZnxFakeTakeWritten(void* buf, int cap);
/* Makes the fake's link fail (1) or work again (0), as a pulled cable would. */
ZNX_API void ZnxFakeSetBroken(int broken);

#ifdef __cplusplus
}
#endif
#endif
