// Common definitions of the procedural SIP core: export markers, result codes,
// tag words of the handle objects and the logging entry.
#pragma once

#include <stdint.h>
#include <stddef.h>

// Entry points that the intercom library exports under their plain names.
#define SIP_API extern "C" __attribute__((visibility("default")))
// Flat functions with plain names that stay inside the library.
#define SIP_INTERNAL extern "C"

// Result codes. The numbers are part of the interface: callers compare them.
enum {
    SIP_OK = 0,
    SIP_ERR_FAILED = -1,
    SIP_ERR_INVALID = -2,
    SIP_ERR_WRONG_STATE = -3,
    SIP_ERR_NOMEM = -4,
    SIP_ERR_SYNTAX = -5,
    SIP_ERR_NOT_FOUND = -6,
    SIP_ERR_NO_OBJECT = -8,
    SIP_ERR_QUEUE_FULL = -9,
    SIP_ERR_INCOMPLETE = -53,
    SIP_ERR_NOT_SIP = -54,
    SIP_ERR_NO_CALLID = -55,
    SIP_ERR_BUF_SHORT = -59,
    SIP_ERR_REDUNDANT = -60,
    SIP_ERR_NO_FROM_TAG = -61,
};

// Tag words held in the first field of every live handle object.
enum : uint32_t {
    SIP_MAGIC_LIST = 0x12341234u,
    SIP_MAGIC_MINHEAP = 0x12351234u,
    SIP_MAGIC_INTERRUPTER = 0x02341234u,
    SIP_MAGIC_HASH = 0x13459D0Bu,
    SIP_MAGIC_MSG = 0x92A4D488u,
    SIP_MAGIC_PDU = 0x12459D0Bu,
    SIP_MAGIC_HDRVALUES = 0x11459D0Bu,
};

// Largest message (start line, headers and body) that framing accepts. The
// transports' own buffers are smaller (4096 bytes for UDP, 524288 by default
// for TCP); this bound only keeps a forged Content-Length from making a
// reader wait for, or allocate, gigabytes.
constexpr int64_t SIP_MAX_MESSAGE_SIZE = 16 * 1024 * 1024;

// Transport indexes wherever a message or an address carries one.
enum { SIP_TRANSPORT_UDP = 0, SIP_TRANSPORT_TCP = 1, SIP_TRANSPORT_TLS = 2 };

// Log levels of the stack: 1 fatal, 2 error, 3 warning, 4 notable, 5 trace, 6 debug.
void sip_logWrite(int level, const char* file, const char* func, int line, const char* fmt, ...)
    __attribute__((format(printf, 5, 6)));

// Each source file defines kSipLogFile ("Src/Message/Helper", ...) before using it.
#define SIP_LOG(level, ...) sip_logWrite((level), kSipLogFile, __func__, __LINE__, __VA_ARGS__)
