// Feeds arbitrary command frames to the DeviceNet master module emulator, which tools and tests
// drive with whatever a library under test sends: every frame must get an answer that fits the
// mailbox, and no frame may make the emulator read or write outside its own data.
//
// Input: a sequence of frames, each preceded by one length byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/sable.h"
#include "sim/devicenet_module/devicenet_module.h"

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
        for (size_t i = 0; i < out.size() && offset + i < dpram.size(); ++i)
            out[i] = dpram[offset + i];
    }
    void WriteDpram(uint32_t offset, std::span<const uint8_t> data) override {
        for (size_t i = 0; i < data.size() && offset + i < dpram.size(); ++i)
            dpram[offset + i] = data[i];
    }
    std::vector<uint8_t> dpram = std::vector<uint8_t>(devicenet::kDpramSize);
    size_t answers = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto host = std::make_shared<MemoryHost>();
    devicenet::DevicenetMasterModule module;
    devicenet::SimulatedSlave slave;
    slave.macId = 10;
    slave.loopback = true;
    module.AttachSlave(slave);
    module.SetCompletionPolls(0);
    module.OnFirmwareStart(host);
    size_t at = 0, frames = 0;
    while (at < size) {
        size_t length = data[at++];
        if (length > size - at) length = size - at;
        module.OnCommand(std::span<const uint8_t>(data + at, length), *host);
        module.AfterHostWrite(0, devicenet::kDpramSize, *host);
        at += length;
        ++frames;
    }
    if (host->answers != frames) std::abort();
    return 0;
}
