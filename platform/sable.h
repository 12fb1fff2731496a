/* The slot-module driver of the controllers (Sable) and the module-name query of the controller
 * platform SDKs (HarrowSDK on x86 controllers, FellSDK on CE controllers).
 *
 * Slots are numbered 0 to 7. Every driver call returns a 16-bit code, 0 for success; the other
 * codes are the driver's own. A real driver built to these signatures replaces the stand-in in
 * sim/sable unchanged. */
#ifndef FIELDBUS_PLATFORM_SABLE_H
#define FIELDBUS_PLATFORM_SABLE_H

#include <stdint.h>

#include "fieldbus_api.h"

/* Slots of a controller backplane. */
#define SABLE_SLOT_COUNT 8
/* Largest mailbox message in either direction; ReceiveCmd never copies more. */
#define SABLE_MAILBOX_SIZE 1024
/* ReadUserInttType: a mailbox message waits. */
#define SABLE_INT_MESSAGE 209
/* Size of the name buffer of the module-name query, terminator included. */
#define SABLE_MODULE_NAME_SIZE 20

/* Module-kind codes returned by the module-name query. */
#define SABLE_KIND_NONE 0
#define SABLE_KIND_CANOPEN_MASTER 1
#define SABLE_KIND_DEVICENET_MASTER 2
#define SABLE_KIND_POWER_METER_GATEWAY 3

/* The four-character model codes that begin a module's name. */
#define SABLE_MODEL_CANOPEN_MASTER "4731"
#define SABLE_MODEL_DEVICENET_MASTER "4732"
#define SABLE_MODEL_POWER_METER_GATEWAY "4736"

FIELDBUS_BEGIN_DECL

typedef void (*SableUserIsr)(void);

FIELDBUS_API uint16_t FIELDBUS_CALL Sable_Init(uint8_t slot) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Sable_HardwareReset(uint8_t slot) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Sable_RunUserProgram(uint8_t slot) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Sable_Load_Init(uint8_t slot) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Sable_Load_RunProgram(uint8_t slot) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Sable_RemoveIrq(uint8_t slot) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Sable_RestoreSable(uint8_t slot) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Sable_SendCmd(uint8_t slot, const uint8_t* frame,
                                                  uint16_t length) FIELDBUS_NOEXCEPT;
/* Copies the oldest waiting message (at most SABLE_MAILBOX_SIZE bytes) and its length; a nonzero
 * code while none waits. */
FIELDBUS_API uint16_t FIELDBUS_CALL Sable_ReceiveCmd(uint8_t slot, uint8_t* buffer,
                                                     uint32_t* length) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Sable_DPRAMReadByte(uint8_t slot, uint16_t offset,
                                                        uint8_t* value) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Sable_DPRAMWriteByte(uint8_t slot, uint16_t offset,
                                                         uint8_t value) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Sable_DPRAMReadMultiByte(uint8_t slot, uint16_t offset,
                                                             uint8_t* buffer,
                                                             uint16_t length) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Sable_DPRAMWriteMultiByte(uint8_t slot, uint16_t offset,
                                                              const uint8_t* buffer,
                                                              uint16_t length) FIELDBUS_NOEXCEPT;
/* The function is called once per interrupt of the slot, on the driver's own thread. */
FIELDBUS_API uint16_t FIELDBUS_CALL Sable_InstallUserISR(uint8_t slot,
                                                         SableUserIsr isr) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL Sable_ReadUserInttType(uint8_t slot,
                                                           uint8_t* kind) FIELDBUS_NOEXCEPT;
/* The module's CAN status byte. */
FIELDBUS_API uint16_t FIELDBUS_CALL Sable_Status(uint8_t slot, uint8_t* status) FIELDBUS_NOEXCEPT;

/* Module-name query: fills `name` (SABLE_MODULE_NAME_SIZE bytes) with the zero-terminated name of
 * the module in `slot` (empty when the slot is empty) and returns its SABLE_KIND_ code.
 * HarrowSDK exports it as ordinal 2 on Windows and by the name below on Linux; FellSDK exports
 * pac_GetModuleName. */
FIELDBUS_API uint16_t FIELDBUS_CALL HarrowSDK_GetModuleName(uint8_t slot,
                                                            char* name) FIELDBUS_NOEXCEPT;
FIELDBUS_API uint16_t FIELDBUS_CALL pac_GetModuleName(uint8_t slot, char* name) FIELDBUS_NOEXCEPT;

FIELDBUS_END_DECL

#endif
