/* The exports of ExportFixture.dll: one of each argument shape the deliverables use. */
#ifndef EXPORT_FIXTURE_H
#define EXPORT_FIXTURE_H

#include "fieldbus_api.h"

/* Declares the functions with the project's linkage, export and calling convention macros, shared
   by the library and its callers. */
FIELDBUS_BEGIN_DECL
FIELDBUS_API uint16_t FIELDBUS_CALL Fixture_GetVersion(void) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Fixture_Add(uint16_t a, uint16_t b) FIELDBUS_NOEXCEPT;
/* Returns 1 for a null buffer, even at length 0. */
FIELDBUS_API uint16_t FIELDBUS_CALL Fixture_Fill(uint8_t value, uint8_t* buffer,
                                                 uint32_t length) FIELDBUS_NOEXCEPT;
/* The sum wraps at 32 bits. */
FIELDBUS_API uint16_t FIELDBUS_CALL Fixture_Combine(uint8_t a, uint16_t b, uint32_t c,
                                                    uint32_t* sum) FIELDBUS_NOEXCEPT;
FIELDBUS_END_DECL

#endif
