// Feeds arbitrary command frames to the power-meter gateway emulator, with host reads and lock
// bytes in between: every frame must get one answer that fits the mailbox (none while silent),
// and no frame may make the emulator read or write outside its memory.
//
// Input: a sequence of chunks, each one length byte and that many bytes. A chunk whose length
// byte has the top bit set is a host action instead: its first byte picks a record whose lock
// byte is set to the second byte, then the gateway polls (and looks at an elapsed period).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/sable.h"
#include "sim/powermeter_gateway/gateway_module.h"

namespace {

using namespace fieldbus::sim;

class MemoryHost final : public sable::ModuleHost {
  public:
    void PostMessage(std::span<const uint8_t> message) override {
        if (message.size() < 6 || message.size() > SABLE_MAILBOX_SIZE) std::abort();
        ++answers;
    }
    void RaiseInterrupt(uint8_t) override {}
    void ReadDpram(uint32_t offset, std::span<uint8_t> out) override {
        if (offset + out.size() > dpram.size()) std::abort();
        for (size_t i = 0; i < out.size(); ++i) out[i] = dpram[offset + i];
    }
    void WriteDpram(uint32_t offset, std::span<const uint8_t> data) override {
        if (offset + data.size() > dpram.size()) std::abort();
        for (size_t i = 0; i < data.size(); ++i) dpram[offset + i] = data[i];
    }
    std::vector<uint8_t> dpram = std::vector<uint8_t>(powermeter::kDpramSize);
    size_t answers = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto host = std::make_shared<MemoryHost>();
    powermeter::PowerMeterGateway gateway;
    gateway.AttachMeter(1);
    gateway.AttachMeter(2, powermeter::BalancedLoad(110, 2, 0.5F));
    gateway.StoreMeterIds({1, 2, 3});
    gateway.OnFirmwareStart(host);
    size_t at = 0, frames = 0;
    while (at < size) {
        const uint8_t head = data[at++];
        size_t length = head & 0x7F;
        if (length > size - at) length = size - at;
        if ((head & 0x80) != 0) {
            if (length >= 2) {
                const uint32_t lock =
                    powermeter::kRecordSize * (data[at] % powermeter::kMaxMeters) +
                    powermeter::kLockOffset;
                host->dpram[lock] = data[at + 1];
            }
            gateway.RunCycle();
            gateway.BeforeHostRead(0, powermeter::kDpramSize, *host);
        } else {
            gateway.OnCommand(std::span<const uint8_t>(data + at, length), *host);
            ++frames;
        }
        at += length;
    }
    if (host->answers != frames) std::abort();
    return 0;
}
