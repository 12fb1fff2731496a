/* A header with every kind of gap the documentation check must find (its introduction is a
 * plain comment without the paragraphs it needs). */
#ifndef GAPS_H
#define GAPS_H

#include "fieldbus_api.h"

/** Reads Channel into *Value. */
FIELDBUS_API uint16_t FIELDBUS_CALL Gaps_Documented(uint8_t Channel,
                                                    uint16_t* Value) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Gaps_Undocumented(uint8_t Channel) FIELDBUS_NOEXCEPT;
/* A plain comment is not part of the reference. */
FIELDBUS_API uint16_t FIELDBUS_CALL Gaps_PlainComment(uint8_t Channel) FIELDBUS_NOEXCEPT;
/** Writes Channel. */
FIELDBUS_API uint16_t FIELDBUS_CALL Gaps_ArgumentLeftOut(uint8_t Channel,
                                                         uint16_t Level) FIELDBUS_NOEXCEPT;

#endif
