// Everything in which the serial, PCI-board and slot-module builds of the CANopen core differ,
// as data. The core reads these fields; it has no per-build branches of its own.
#pragma once

#include <cstdint>

namespace fieldbus::canopen {

struct BuildTraits {
    const char* name;
    uint16_t version;        // GetVersion
    uint8_t interfaceCount;  // usable interface indices 0 .. interfaceCount-1

    // Waiting: sleep length of every wait of the command template (0 = yield).
    uint32_t waitSleepMs;
    // The interface answers only when polled with a result poll (0x60); status 40 then means
    // "poll again". Builds whose interface pushes replies treat status 40 as no answer yet.
    bool usesResultPoll;

    // SetFunctionTimeout acts only on an interface whose master is initialised.
    bool functionTimeoutNeedsMaster;

    // GetMultiPDOData limits its COB-ID count to this.
    uint8_t multiPdoLimit;

    // Segment files start with the 4 header bytes of the upload (kind, index, sub-index), and
    // DataLength counts them.
    bool segmentFileHasHeader;

    // Payloads of at most this length are not dispatched (0 or 1).
    uint8_t ignoreMessagesUpTo;
    // The event reply also completes the interface's 0x40 service slot with the event flags.
    bool eventReplyCompletesServiceSlot;
    // Replies of code 0x49 (a status reply of length 4, or a data reply with status 0) complete
    // the boot-up message slot.
    bool hasBootUpMessageSlot;

    // EDS loads. The interface number is checked like ResolveInterface and the interface index
    // names the job slot; otherwise the number itself is the job slot (kInvalidPort at or above
    // edsJobSlots).
    bool edsJobByInterfaceIndex;
    uint8_t edsJobSlots;
    // Between two looks at a running load's status (0 = yield).
    uint32_t edsWaitSleepMs;
};

// The serial (USB converter) build.
inline constexpr BuildTraits kSerialTraits{
    .name = "serial",
    .version = 200,
    .interfaceCount = 8,
    .waitSleepMs = 1,
    .usesResultPoll = true,
    .functionTimeoutNeedsMaster = true,
    .multiPdoLimit = 25,
    .segmentFileHasHeader = false,
    .ignoreMessagesUpTo = 0,
    .eventReplyCompletesServiceSlot = false,
    .hasBootUpMessageSlot = false,
    .edsJobByInterfaceIndex = true,
    .edsJobSlots = 8,
    .edsWaitSleepMs = 1,
};

// The PCI-board build.
inline constexpr BuildTraits kPciTraits{
    .name = "pci",
    .version = 202,
    .interfaceCount = 16,
    .waitSleepMs = 0,
    .usesResultPoll = false,
    .functionTimeoutNeedsMaster = false,
    .multiPdoLimit = 50,
    .segmentFileHasHeader = true,
    .ignoreMessagesUpTo = 0,
    .eventReplyCompletesServiceSlot = true,
    .hasBootUpMessageSlot = true,
    .edsJobByInterfaceIndex = false,
    .edsJobSlots = 8,
    .edsWaitSleepMs = 0,
};

// The slot-module build.
inline constexpr BuildTraits kSlotTraits{
    .name = "slot",
    .version = 202,
    .interfaceCount = 8,
    .waitSleepMs = 0,
    .usesResultPoll = false,
    .functionTimeoutNeedsMaster = false,
    .multiPdoLimit = 50,
    .segmentFileHasHeader = false,
    .ignoreMessagesUpTo = 1,
    .eventReplyCompletesServiceSlot = false,
    .hasBootUpMessageSlot = true,
    .edsJobByInterfaceIndex = false,
    .edsJobSlots = 8,
    .edsWaitSleepMs = 0,
};

}  // namespace fieldbus::canopen
