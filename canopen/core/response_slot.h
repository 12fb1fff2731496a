// A response slot: where a waiting request finds the reply that the dispatcher filed for it.
//
// The slot is a trivial struct so that the large slot tables cost nothing until an interface is
// used; the data buffer is owned through a raw pointer and freed only by Clear/TakeData.
#pragma once

#include <cstdint>
#include <memory>

#include "canopen/core/result_codes.h"

namespace fieldbus::canopen {

struct ResponseSlot {
    uint8_t pending;
    uint8_t status;       // kStatusNone, kStatusBusy, or the final status
    uint8_t serviceByte;  // the one data byte of a service slot
    // A blocking call waits for the pending request: other calls leave the slot alone until it
    // is released (sharing rules in engine.h).
    uint8_t blockingCall;
    // The object (index, sub-index) that a pending SDO request names; replies must name it too.
    uint8_t hasObject;
    uint8_t objectSubIndex;
    uint16_t objectIndex;
    uint32_t sentTick;
    uint32_t dataLength;
    // Numbers the requests made into this slot; never reset, so a call can tell its own request
    // from a later one that took the slot after a reset.
    uint32_t request;
    // A segmented SDO upload is running: the total size its first segment announced, and the
    // object that upload reads (following segments must name the same one).
    uint8_t uploadRunning;
    uint8_t uploadSubIndex;
    uint16_t uploadIndex;
    uint32_t uploadTotal;
    uint8_t* data;  // owned response data (dataLength bytes), or null

    void FreeData() {
        delete[] data;
        data = nullptr;
    }
    // The clear state: not pending, no response, no data, no claim.
    void Clear() {
        pending = 0;
        status = kStatusNone;
        serviceByte = 0;
        blockingCall = 0;
        hasObject = 0;
        sentTick = 0;
        dataLength = 0;
        uploadRunning = 0;
        uploadTotal = 0;
        FreeData();
    }
    void Initialise() {
        data = nullptr;
        request = 0;
        Clear();
    }
};

// A completed reply handed from a slot to the operation that waited for it.
struct Reply {
    uint8_t status = kStatusNone;
    uint32_t length = 0;              // DataLength of the slot (file-backed: bytes in the file)
    std::unique_ptr<uint8_t[]> data;  // none for status replies and file-backed uploads

    bool InMemory() const { return data != nullptr; }
    // The byte at `i` of the reply data, 0 beyond its end: replies decode as from a zero-filled
    // buffer, so a short reply reads as zeros rather than past its end.
    uint8_t At(uint32_t i) const { return (data && i < length) ? data[i] : 0; }
    uint16_t U16(uint32_t i) const { return static_cast<uint16_t>(At(i) | (At(i + 1) << 8)); }
    uint32_t U32(uint32_t i) const {
        return static_cast<uint32_t>(U16(i)) | (static_cast<uint32_t>(U16(i + 2)) << 16);
    }
    // Data bytes actually held in memory.
    uint32_t HeldLength() const { return data ? length : 0; }
};

}  // namespace fieldbus::canopen
