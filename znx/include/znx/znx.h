/* The device-chain library: one function per operation, C linkage.
 * Results are 0 for success and nonzero for failure or "no data", unless an
 * operation says otherwise. Argument src: 1 = the stored input set,
 * 0 = the current chain (or a loaded chain image).
 *
 * Descriptions cross as 232-byte InputDescription records (znx/records.h).
 * Their lookup-table and formula words are flags; the table and the text
 * travel beside the record through the calls below, never as addresses. */
#ifndef ZNX_ZNX_H
#define ZNX_ZNX_H

#include <stdint.h>

#ifdef __cplusplus
#include "znx/records.h"
typedef znx::InputDescription ZnxInputDescription;
typedef znx::SampleFrame ZnxSampleFrame;
extern "C" {
#else
typedef struct ZnxInputDescription ZnxInputDescription;
typedef struct ZnxSampleFrame ZnxSampleFrame;
#endif

#if defined(__GNUC__)
#define ZNX_API __attribute__((visibility("default")))
#else
#define ZNX_API
#endif

/* Link ids: a COM port number, or one of these. */
#define ZNX_ID_USB (-55)
#define ZNX_ID_NETWORK (-99)
/* Open modes. */
#define ZNX_MODE_STREAM 65536
#define ZNX_MODE_METER 65535
/* ZnxStoreInputDescription operations. */
#define ZNX_STORE_COMMIT 0
#define ZNX_STORE_ADD 1

ZNX_API int ZnxOpen(int id, int mode);
ZNX_API int ZnxClose(void);
ZNX_API int ZnxGetInputCount(int src, int* n);
/* Fills record i. When the record's hasLookupTable / hasFormula flags are
 * set, ZnxGetInputLookupTable / ZnxGetInputFormula deliver what travels with it. */
ZNX_API int ZnxGetInputDescription(int src, int i, ZnxInputDescription* record);
/* Copies the lookup-table block of record i (int32 count, int32 reserved,
 * count {float value, float volts} pairs, 8 spare bytes) into buf; returns
 * the block's size in bytes (0 = none), also when buf is too small to hold it. */
ZNX_API int ZnxGetInputLookupTable(int src, int i, void* buf, int bufBytes);
/* Copies the NUL-terminated formula of record i; returns its length without
 * the NUL (0 = none), also when buf is too small to hold it. */
ZNX_API int ZnxGetInputFormula(int src, int i, char* buf, int bufBytes);
/* op 1 adds one record (with its table of tableBytes bytes and its formula,
 * either may be null) to a pending set; op 0 (no record) commits a non-empty
 * pending set as the stored input set and clears the pending set. */
ZNX_API int ZnxStoreInputDescription(int op, const ZnxInputDescription* record,
                                     const void* lookupTable, int tableBytes, const char* formula);
/* 0 = a new frame was written; nonzero = none. Blocks until a frame is
 * complete or 250 ms pass. */
ZNX_API int ZnxReadFrame(ZnxSampleFrame* frame);
ZNX_API int ZnxQueryChain(int a, int b);
ZNX_API int ZnxPurgeInput(void);
ZNX_API int ZnxSendByte(int byte);
/* Sends cmd and outLen bytes, then reads inLen reply bytes before a
 * deadline; returns the number of bytes received. */
ZNX_API int ZnxTransact(int cmd, const void* out, int outLen, void* in, int inLen);
ZNX_API int ZnxIsDirectDevice(void);

/* Device catalogue. Texts are written into buf (at least 64 bytes). */
/* PNG bytes of a device type's or accessory's icon, or null (0 = none). */
ZNX_API const uint8_t* ZnxGetTypeIcon(uint8_t code, int* pngBytes);
ZNX_API int ZnxGetDeviceTypeText(uint8_t type, char* buf);
ZNX_API int ZnxGetAccessoryCount(uint8_t type);
ZNX_API int ZnxGetAccessory(uint8_t type, int i, uint8_t* id, char* name);
ZNX_API int ZnxGetModeCount(uint8_t code, int input);
ZNX_API int ZnxGetMode(uint8_t code, int input, int i, uint8_t* id, char* name);
ZNX_API int ZnxGetRangeCount(uint8_t code, int input, uint8_t mode);
ZNX_API int ZnxGetRange(uint8_t code, int input, uint8_t mode, int i, uint8_t* id, char* name);
ZNX_API int ZnxGetInputConversion(uint8_t code, int input, uint8_t modeRange, ZnxInputDescription* record);
/* n 8-byte device entries and a description block from a logger file become source 0. */
ZNX_API int ZnxLoadChainImage(int n, const void* table, const void* block, int blockBytes);
ZNX_API int ZnxReleaseChainImage(void);
ZNX_API int ZnxGetDeviceTypeName(uint8_t type, char* buf);

#ifdef __cplusplus
}
#endif
#endif
