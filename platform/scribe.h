/* The logger library Scribe_XPe, loaded by name at run time. It owns the log files: it appends
 * each line it is handed to the file associated with the line's index. Both calls are safe from
 * any thread. */
#ifndef FIELDBUS_PLATFORM_SCRIBE_H
#define FIELDBUS_PLATFORM_SCRIBE_H

#include <stdint.h>

#include "fieldbus_api.h"

#define SCRIBE_LIBRARY_NAME "Scribe_XPe.dll"
#define SCRIBE_SET_FILE_NAME "Log_SetFileName"
#define SCRIBE_WRITE "Log_Write"

FIELDBUS_BEGIN_DECL

/* Associates a host file path with a log index (1 to 3); 0 on success. */
typedef uint16_t(FIELDBUS_CALL* Log_SetFileNameFn)(uint8_t index, const char* path);
/* Appends the zero-terminated text as one line to the file of `index`; 0 on success. */
typedef uint16_t(FIELDBUS_CALL* Log_WriteFn)(uint8_t index, const char* text);

FIELDBUS_API uint16_t FIELDBUS_CALL Log_SetFileName(uint8_t index,
                                                    const char* path) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Log_Write(uint8_t index, const char* text) FIELDBUS_NOEXCEPT;

FIELDBUS_END_DECL

#endif
