// The process image in the module's dual-port memory: where each scan-list connection lies in
// the input and output areas, the I/O scan that mirrors the slaves' data into them, and the host
// flags that hold an area while the host reads or writes it.
#include "sim/devicenet_module/module_state.h"

namespace fieldbus::sim::devicenet {

void DevicenetMasterModule::State::MapAreas() {
    uint32_t in = 0, out = 0;
    for (auto& [mac, d] : devices) {
        for (auto& [type, c] : d.connections) {
            c.inputOffset.reset();
            c.outputOffset.reset();
            if (in + c.inputLength <= kInputFlag) {
                c.inputOffset = in;
                in += c.inputLength;
            }
            if (out + c.outputLength <= kAreaSize - 1) {
                c.outputOffset = out;
                out += c.outputLength;
            }
        }
    }
}

uint8_t DevicenetMasterModule::State::Flag(sable::ModuleHost& h, uint32_t offset) const {
    uint8_t v = 0;
    h.ReadDpram(offset, std::span<uint8_t>(&v, 1));
    return v;
}

void DevicenetMasterModule::State::Scan(sable::ModuleHost& h) {
    for (auto& [mac, d] : devices) {
        if (SlaveStatus(mac, d) != kSlaveRunning) continue;
        Slave& s = bus.at(mac);
        for (auto& [type, c] : d.connections) {
            s.consumed[type] = c.outputImage;
            std::vector<uint8_t> produced = s.input[type];
            if (s.config.loopback) {
                produced = c.outputImage;
                for (uint8_t& b : produced) ++b;
            }
            produced.resize(c.inputLength, 0);
            c.inputImage = produced;
        }
    }
    if (Flag(h, kInputFlag) == kFlagHostHolds) return;
    for (auto& [mac, d] : devices)
        for (auto& [type, c] : d.connections)
            if (c.inputOffset) h.WriteDpram(*c.inputOffset, c.inputImage);
}

void DevicenetMasterModule::State::MirrorOutput(sable::ModuleHost& h, const Connection& c) {
    if (c.outputOffset && Flag(h, kOutputFlag) != kFlagHostHolds)
        h.WriteDpram(kOutputAreaStart + *c.outputOffset, c.outputImage);
}

void DevicenetMasterModule::State::TakeOutputArea(sable::ModuleHost& h) {
    for (auto& [mac, d] : devices) {
        for (auto& [type, c] : d.connections) {
            if (!c.outputOffset) continue;
            c.outputImage.assign(c.outputLength, 0);
            h.ReadDpram(kOutputAreaStart + *c.outputOffset, c.outputImage);
        }
    }
}

}  // namespace fieldbus::sim::devicenet
