// The simulated world of the end-to-end tests of libTessel.so: USB converter emulators on
// pseudo-terminals in a private COM-port folder, and the trace stand-in writing to a file there.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Tessel.h"
#include "platform/os/os.h"
#include "platform/uart.h"
#include "sim/canopen/pty_converter.h"
#include "sim/devicenet_usb/usb_converter.h"

namespace tessel_test {

namespace sim = fieldbus::sim::usb;
namespace dnet = fieldbus::sim::devicenet;
using Bytes = std::vector<uint8_t>;

struct TesselWorld : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(folder.Ok());
        traceFile = folder.Folder() + "/trace.txt";
        setenv("FIELDBUS_TRACE_OUTPUT", traceFile.c_str(), 1);
        setenv("FIELDBUS_TRACE_MSGIDS", "all", 1);
    }

    // A device on COM `port`: a converter unless the options say otherwise.
    sim::UsbConverter& Plug(unsigned port, sim::UsbConverterOptions options = {}) {
        options.portNumber = port;
        devices.push_back(std::make_unique<sim::UsbConverter>(options));
        std::string error;
        EXPECT_TRUE(devices.back()->Start(&error)) << error;
        return *devices.back();
    }

    // A converter on COM `port` with two slaves: MAC 10 (polled, 4 in, 2 out) and MAC 11
    // (loopback; polled 2 in, 2 out). Opened.
    sim::UsbConverter& PlugAndOpen(unsigned port) {
        sim::UsbConverter& c = Plug(port);
        dnet::SimulatedSlave a;
        a.macId = 10;
        a.connections = {{dnet::kPolled, {4, 2}}};
        c.Module().AttachSlave(a);
        dnet::SimulatedSlave b;
        b.macId = 11;
        b.loopback = true;
        b.connections = {{dnet::kPolled, {2, 2}}};
        c.Module().AttachSlave(b);
        EXPECT_EQ(Tessel_ActiveModule(static_cast<uint8_t>(port)), DNET_RES_OK);
        return c;
    }

    // The texts of the lines written under trace identifier 1, oldest first.
    std::vector<std::string> TraceLines() const {
        std::vector<std::string> lines;
        std::ifstream in(traceFile);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("[1] ", 0) == 0) lines.push_back(line.substr(4));
        return lines;
    }
    void ClearTrace() const { std::ofstream(traceFile, std::ios::trunc); }

    fieldbus::sim::canopen::ComPatternFolder folder;
    std::string traceFile;
    std::vector<std::unique_ptr<sim::UsbConverter>> devices;
};

}  // namespace tessel_test
