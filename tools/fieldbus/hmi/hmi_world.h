// The simulated world of `fieldbus hmi` and the demo's HMI step: a USB CANopen converter on COM3
// (node 1 with a 64-bit value mapped at 0x6000 and 0x2000 sub 1 = 0x0A0B0C0D), a serial CAN
// converter on COM5 whose bus answers ID 0x601, a power-meter board 15 (meter 7: 230.5, 49.98),
// a two-port PCI CAN board 1 whose port 1 echoes; and the tags and writes that read them.
#pragma once

#include <string>
#include <vector>

#include "sim/canopen/pty_converter.h"
#include "sim/serial_can/serial_can_converter.h"
#include "tools/fieldbus/hmi/hmi_runtime.h"

namespace fieldbus::tools {

struct HmiWrite {
    std::string header, address, value;
};

class HmiWorld {
  public:
    // Starts the devices; false with the reason on standard error.
    bool Start();
    // The tags and writes that show each board of the world.
    static std::vector<HmiTag> ExampleTags();
    static std::vector<HmiWrite> ExampleWrites();

  private:
    sim::canopen::ComPatternFolder folder_;
    sim::canopen::PtyConverter marlow_{sim::canopen::ConverterOptions{.portNumber = 3}};
    sim::serialcan::SerialCanConverter lorca_{sim::serialcan::ConverterOptions{.portNumber = 5}};
};

}  // namespace fieldbus::tools
