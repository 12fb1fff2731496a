// The firmware model in virtual time, as the firmware tests drive it: a request and the result
// polls that collect its reply, event polls, virtual time moved on, and the set-up steps most
// tests share (master started, node listed and started, a PDO of each direction installed).
#pragma once

#include <gtest/gtest.h>

#include "sim/canopen/firmware.h"

namespace fieldbus::sim::canopen::testing {

inline constexpr uint8_t kMaster = 0x7F;

inline Bytes Cob(uint8_t code, uint16_t cob, Bytes rest = {}) {
    Bytes r = {code, static_cast<uint8_t>(cob), static_cast<uint8_t>(cob >> 8)};
    r.insert(r.end(), rest.begin(), rest.end());
    return r;
}

inline Bytes PdoListRequest(uint8_t node, uint16_t cob, uint8_t rxtx, uint16_t number, uint8_t type,
                            uint16_t timer, const std::vector<uint32_t>& entries) {
    Bytes r = {command::kInstallPdoList, node};
    PutLe16(r, cob);
    r.push_back(rxtx);
    PutLe16(r, number);
    r.push_back(type);
    PutLe16(r, timer);
    r.push_back(static_cast<uint8_t>(entries.size()));
    for (uint32_t e : entries) PutLe32(r, e);
    return r;
}

class Firmware : public ::testing::Test {
  protected:
    explicit Firmware(FirmwareConfig config = {}) : fw(config) {}

    // Sends the request and polls for its result, one virtual millisecond per busy answer.
    Bytes Call(const Bytes& request, uint16_t key) {
        Send(request);
        return Poll(request[0], key);
    }
    Bytes Call(const Bytes& request) { return Call(request, request.size() > 1 ? request[1] : 0); }
    Bytes CallCob(const Bytes& request) { return Call(request, Le16(request, 1)); }
    Bytes Poll(uint8_t code, uint16_t key) {
        for (int i = 0; i < 10000; ++i) {
            Bytes poll = {command::kResultPoll, code, static_cast<uint8_t>(key)};
            if (code >= 0x30 && code <= 0x39) poll.push_back(static_cast<uint8_t>(key >> 8));
            auto out = fw.Handle(poll, now);
            EXPECT_EQ(out.size(), 1u);
            if (out.empty()) return {};
            if ((out[0][0] & 0x80) == 0 || out[0].back() != status::kBusy) return out[0];
            now += 1;
        }
        ADD_FAILURE() << "still busy";
        return {};
    }
    void Send(const Bytes& request) { EXPECT_TRUE(fw.Handle(request, now).empty()); }
    Bytes EventPoll() {
        auto out = fw.Handle(Bytes{command::kEventPoll}, now);
        EXPECT_EQ(out.size(), 1u);
        return out.empty() ? Bytes{} : out[0];
    }
    void Advance(uint64_t ms) {
        now += ms;
        EXPECT_TRUE(fw.Advance(now).empty());
    }
    void Init(uint8_t master = kMaster) {
        ASSERT_EQ(Call({command::kInitMaster, master, 3}), (Bytes{0x82, master, 0, 0}));
    }
    void Add(uint8_t node, uint16_t v1 = 0, uint16_t v2 = 0) {
        ASSERT_EQ(Call({command::kAddNode, node, add_mode::kConfigure, static_cast<uint8_t>(v1),
                        static_cast<uint8_t>(v1 >> 8), static_cast<uint8_t>(v2),
                        static_cast<uint8_t>(v2 >> 8)}),
                  (Bytes{0x8A, node, 0, 0}));
    }
    void Start(uint8_t node) {
        ASSERT_EQ(Call({command::kNmtChangeState, node, nmt_command::kStart}),
                  (Bytes{0x8E, node, 0, 0}));
    }
    // Transmit PDO 1 of `node` on `cob`, mapping 0x6000 sub 1 (8 bits) and 0x6001 sub 0 (16 bits).
    void InstallTxPdo(uint8_t node, uint16_t cob, uint8_t type, uint16_t timer = 0) {
        SimNode* n = fw.Node(node);
        n->Dictionary().DefineNumber(0x6000, 1, datatype::kUnsigned8, AccessType::ReadOnly, 0x11,
                                     true);
        n->Dictionary().DefineNumber(0x6001, 0, datatype::kUnsigned16, AccessType::ReadOnly, 0x2233,
                                     true);
        Bytes r = PdoListRequest(node, cob, 1, 1, type, timer, {0x60000108, 0x60010010});
        ASSERT_EQ(Call(r), (Bytes{0x9C, node, 0, 0}));
    }
    void InstallRxPdo(uint8_t node, uint16_t cob) {
        fw.Node(node)->Dictionary().DefineNumber(0x6200, 1, datatype::kUnsigned16,
                                                 AccessType::ReadWrite, 0, true);
        Bytes r = PdoListRequest(node, cob, 0, 1, 255, 0, {0x62000110});
        ASSERT_EQ(Call(r), (Bytes{0x9C, node, 0, 0}));
    }

    CanopenFirmware fw;
    uint64_t now = 0;
};

class PushFirmware : public Firmware {
  protected:
    static FirmwareConfig Push() {
        FirmwareConfig c;
        c.mode = ReplyMode::PushWhenDone;
        return c;
    }
    PushFirmware() : Firmware(Push()) {}
};

}  // namespace fieldbus::sim::canopen::testing
