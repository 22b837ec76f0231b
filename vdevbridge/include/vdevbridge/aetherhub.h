/* aetherhub: the virtual device bridge. C linkage, default visibility.
 *
 * Host side (a program that shows the virtual device as one more device):
 *   vdevOpen, then any of vdevGetDescription, vdevGetIcon, vdevGetInputCount,
 *   vdevGetInputDescription and vdevGetData, last vdevClose. Channels are
 *   declared before vdevOpen; while a host is open, adding channels fails.
 *
 * Client side (a program that publishes values): the ZO2VIro calls below,
 *   the C form of the IZO2VIro interface (vdevbridge/ZO2VIro.h). Texts are
 *   UTF-8; they are stored as Windows-1252 and cut to their fields (names 63,
 *   units 47, device names 8 characters).
 *
 * Processes meet in one table in shared memory named after the user (or
 * $AETHERHUB_TABLE). It is empty when the first process maps it and goes
 * when the last one leaves, also when processes were killed. */
#ifndef VDEVBRIDGE_AETHERHUB_H
#define VDEVBRIDGE_AETHERHUB_H

#include <stdint.h>

#ifdef __cplusplus
#include "znx/records.h"
typedef znx::InputDescription VdevInputDescription;
typedef znx::SampleFrame VdevSampleFrame;
extern "C" {
#else
typedef struct VdevInputDescription VdevInputDescription; /* 232 bytes */
typedef struct VdevSampleFrame VdevSampleFrame;           /* 1040 bytes */
#endif

#if defined(__GNUC__)
#define AETHERHUB_API __attribute__((visibility("default")))
#else
#define AETHERHUB_API
#endif

/* ------------------------------------------------------------------ host */

/* Marks a host as attached (this process); returns 0. */
AETHERHUB_API int32_t vdevOpen(void);
/* Clears the host-attached mark; nothing else changes. */
AETHERHUB_API void vdevClose(void);
/* The device's icon: 32 x 32 pixels, rows from the top, 4 bytes per pixel in
 * the order R, G, B, A (straight alpha), 4096 bytes in all. Static: the host
 * neither frees nor changes it. */
AETHERHUB_API const uint8_t* vdevGetIcon(void);
/* Copies "Virtual Device" into a buffer of 256 characters; returns 0
 * (-1 for a null buffer). */
AETHERHUB_API int32_t vdevGetDescription(char* text);
/* Writes the number of declared channels (0 to 31); returns 0 (-1 for null). */
AETHERHUB_API int32_t vdevGetInputCount(int32_t* count);
/* Fills the 232-byte description of channel index; returns 0, or -1 with the
 * record all zero for an index outside 0 to count - 1. */
AETHERHUB_API int32_t vdevGetInputDescription(int32_t index, VdevInputDescription* record);
/* Fills the head (multiplier 147, channel count) and slots 0 to 30 of a
 * 1040-byte frame (status and value); the rest of the frame is left as it
 * was. Returns 0 (-1 for null). */
AETHERHUB_API int32_t vdevGetData(VdevSampleFrame* frame);

/* ---------------------------------------------------------------- client */

typedef struct ZO2VIroHandle ZO2VIroHandle;

/* A control instance: counted as a user of the table until released. */
AETHERHUB_API ZO2VIroHandle* ZO2VIroCreate(void);
AETHERHUB_API void ZO2VIroRelease(ZO2VIroHandle* control);
/* Each call returns 0 (S_OK); failures come back in *chan as -1 (a host is
 * attached) or -2 (31 channels exist). A null handle or out pointer gives
 * 0x80004003 (E_POINTER). */
AETHERHUB_API int32_t ZO2VIroIsConnected(ZO2VIroHandle* control, int32_t* connected);
AETHERHUB_API int32_t ZO2VIroAddChannel(ZO2VIroHandle* control, const char* name, const char* units, double min,
                                        double max, int32_t type, int32_t* chan);
AETHERHUB_API int32_t ZO2VIroSetValue(ZO2VIroHandle* control, int32_t chan, double value);
AETHERHUB_API int32_t ZO2VIroAddChannelEx(ZO2VIroHandle* control, const char* name, const char* units, double min,
                                          double max, int32_t type, const char* devname, int32_t devinput,
                                          int32_t devtype, int32_t devfunc, int32_t* chan);

#ifdef __cplusplus
}
#endif

#endif
