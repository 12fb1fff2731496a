// The exported functions of a slot-module DeviceNet build. Include once, in the build's one
// source file, after defining `SlotLibrary& DorvanLibrary()`. Nothing escapes an export: an
// exception inside an operation becomes DNET_RES_SYSTEM_ERROR.
#pragma once

#include "Dorvan.h"
#include "devicenet/slot/slot_library.h"
#include "platform/c_boundary.h"

#define DORVAN_EXPORT_COMMAND(name, params, args)                                     \
    extern "C" FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_##name params noexcept {    \
        FIELDBUS_GUARDED(DNET_RES_SYSTEM_ERROR, DorvanLibrary().Commands().name args) \
    }
#define DORVAN_EXPORT_SLOT(name, params, args)                                     \
    extern "C" FIELDBUS_API uint16_t FIELDBUS_CALL Dorvan_##name params noexcept { \
        FIELDBUS_GUARDED(DNET_RES_SYSTEM_ERROR, DorvanLibrary().name args)         \
    }

DEVICENET_SHARED_OPERATIONS(DORVAN_EXPORT_COMMAND)
DORVAN_SLOT_OPERATIONS(DORVAN_EXPORT_SLOT)

#undef DORVAN_EXPORT_COMMAND
#undef DORVAN_EXPORT_SLOT
