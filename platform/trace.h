/* The trace viewer library TRACERY and the message-filter library Trace_MSGID, which Tessel
 * loads by name at start-up when they are present.
 *
 * TRACERY receives text lines under a trace identifier; Trace_MSGID says for each message
 * identifier whether its lines are wanted. Tessel binds every function below but calls only
 * Tracery, StartTraceOutput, StopTraceOutput and Get_Trace_MSGIDEnable. All are safe from any
 * thread. */
#ifndef FIELDBUS_PLATFORM_TRACE_H
#define FIELDBUS_PLATFORM_TRACE_H

#include <stdint.h>

#include "fieldbus_api.h"

#define TRACE_VIEWER_LIBRARY_NAME "TRACERY.DLL"
#define TRACE_FILTER_LIBRARY_NAME "Trace_MSGID.DLL"

#define TRACE_TRACERY "Tracery"
#define TRACE_SET_TRACE_ID_COLOR "SetTraceIDColor"
#define TRACE_SET_TRACE_ID_MEDIUM "SetTraceIDMedium"
#define TRACE_SET_TRACE_ID_FILE "SetTraceIDFile"
#define TRACE_START_TRACE_OUTPUT "StartTraceOutput"
#define TRACE_STOP_TRACE_OUTPUT "StopTraceOutput"
#define TRACE_GET_MSGID_LIST "Get_Trace_MSGIDList"
#define TRACE_SET_MSGID_ENABLE "Set_Trace_MSGIDEnable"
#define TRACE_GET_MSGID_ENABLE "Get_Trace_MSGIDEnable"

/* StartTraceOutput's answer when output runs. */
#define TRACE_OUTPUT_RUNNING 1
/* Trace media of SetTraceIDMedium. */
#define TRACE_MEDIUM_VIEWER 0
#define TRACE_MEDIUM_FILE 1
/* Message identifiers the filter knows: 0 to TRACE_MSGID_COUNT - 1. */
#define TRACE_MSGID_COUNT 256

FIELDBUS_BEGIN_DECL

/* Writes one text line (zero-terminated, without line end) under `traceId`; 0 on success. */
typedef uint16_t(FIELDBUS_CALL* TraceryFn)(uint16_t traceId, const char* text);
/* Display colour (0x00BBGGRR), medium and file of a trace identifier; 0 on success. */
typedef uint16_t(FIELDBUS_CALL* SetTraceIDColorFn)(uint16_t traceId, uint32_t color);
typedef uint16_t(FIELDBUS_CALL* SetTraceIDMediumFn)(uint16_t traceId, uint8_t medium);
typedef uint16_t(FIELDBUS_CALL* SetTraceIDFileFn)(uint16_t traceId, const char* path);
/* Starts the output; TRACE_OUTPUT_RUNNING when it runs. */
typedef uint16_t(FIELDBUS_CALL* StartTraceOutputFn)(void);
/* Stops it; 0 on success. */
typedef uint16_t(FIELDBUS_CALL* StopTraceOutputFn)(void);

/* Copies the enable flag (0 or 1) of identifiers 0 to count - 1 into `flags`; 0 on success. */
typedef uint16_t(FIELDBUS_CALL* Get_Trace_MSGIDListFn)(uint8_t* flags, uint16_t count);
/* Enables (nonzero) or disables (0) the lines of one message identifier; 0 on success. */
typedef uint16_t(FIELDBUS_CALL* Set_Trace_MSGIDEnableFn)(uint16_t messageId, uint8_t enable);
/* Nonzero when lines of `messageId` are wanted. */
typedef uint16_t(FIELDBUS_CALL* Get_Trace_MSGIDEnableFn)(uint16_t messageId);

FIELDBUS_API uint16_t FIELDBUS_CALL Tracery(uint16_t traceId, const char* text) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL SetTraceIDColor(uint16_t traceId,
                                                    uint32_t color) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL SetTraceIDMedium(uint16_t traceId,
                                                     uint8_t medium) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL SetTraceIDFile(uint16_t traceId,
                                                   const char* path) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL StartTraceOutput(void) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL StopTraceOutput(void) FIELDBUS_NOEXCEPT;

FIELDBUS_API uint16_t FIELDBUS_CALL Get_Trace_MSGIDList(uint8_t* flags,
                                                        uint16_t count) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Set_Trace_MSGIDEnable(uint16_t messageId,
                                                          uint8_t enable) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Get_Trace_MSGIDEnable(uint16_t messageId) FIELDBUS_NOEXCEPT;

FIELDBUS_END_DECL

#endif
