// Any payload of any length into the dispatcher, with slots pending for its likely keys: no
// crash, no access outside a slot or buffer (AddressSanitizer), and every slot stays
// collectable. Segment files land in a scratch folder.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "canopen/core/engine.h"
#include "tests/support/canopen_fakes.h"

using namespace fieldbus::canopen;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    auto folder =
        std::filesystem::temp_directory_path() / ("fuzz_dispatch_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static testing::CoreWorld* world = new testing::CoreWorld();
    // Every input starts from no segment files, so that a finding reproduces on its own.
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::current_path()))
        std::filesystem::remove(entry.path());
    // Payloads are separated by a leading length byte so one input exercises a conversation
    // (first segment, following segments, ...).
    std::vector<SlotKey> keys;
    size_t at = 0;
    while (at < size) {
        size_t n = data[at++];
        if (n > size - at) n = size - at;
        std::span<const uint8_t> payload(data + at, n);
        at += n;
        if (n >= 3) {
            const uint8_t code = payload[0] & 0x7F;
            const uint16_t key = IsCobIdCode(code)
                                     ? static_cast<uint16_t>(payload[1] | (payload[2] << 8))
                                     : payload[1];
            SlotKey slot{0, code, key};
            if (world->state->Slot(slot) != nullptr) {
                if (!IsPending(*world->state, slot))
                    SendRequest(*world->state, slot, payload.first(1), false);
                keys.push_back(slot);
            }
        }
        Dispatch(*world->state, 0, payload);
    }
    for (const SlotKey& slot : keys) {
        Reply reply;
        WaitResult(*world->state, slot, reply);
        if (reply.data && reply.length > 0) {
            volatile uint8_t last = reply.data[reply.length - 1];
            (void)last;
        }
    }
    world->state->ResetInterfaceSlots(0);
    world->transport.sent.clear();
    world->transport.sentOn.clear();
    world->state->DiscardEventsExceptBootUp();
    return 0;
}
