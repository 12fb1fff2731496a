/* Export and calling-convention macros shared by the public headers of every deliverable. */
#ifndef FIELDBUS_API_H
#define FIELDBUS_API_H

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define FIELDBUS_CALL __stdcall
#else
#define FIELDBUS_CALL
#endif

#if defined(_WIN32)
/* Windows builds export through each deliverable's .def file (names and fixed ordinals). */
#define FIELDBUS_API
#else
#define FIELDBUS_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#define FIELDBUS_BEGIN_DECL extern "C" {
#define FIELDBUS_END_DECL }
#define FIELDBUS_NOEXCEPT noexcept
#else
#define FIELDBUS_BEGIN_DECL
#define FIELDBUS_END_DECL
#define FIELDBUS_NOEXCEPT
#endif

/* A user callback: no arguments, no result, run on a receive or event thread of the library. */
typedef void(FIELDBUS_CALL* FieldbusCallback)(void);

#endif
