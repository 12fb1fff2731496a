// SYNC and EMCY in every build.
#include "tests/canopen_suite/canopen_world.h"

namespace canopen_suite {
namespace {

// Covers the SYNC producer entry, the per-node COB-IDs and emergency messages. Settings are
// written through the driver and read back through it, while emergencies are raised in the
// simulated firmware and observed on two paths: the last one stored for a node, and the event
// ring.
TEST_P(SyncEmcy, CyclicSyncEntryIsReadBack) {
    StartMaster();
    EXPECT_EQ(api.SendSYNCMsg(no, 0x80, 100, 0, 1), RES_OK);
    uint16_t cob[5] = {}, period[5] = {};
    uint32_t count[5] = {};
    EXPECT_EQ(api.GetCyclicSYNCInfo(no, cob, period, count, 1), RES_OK);
    bool found = false;
    // The entry may sit at any of the five positions, so all are searched.
    for (int i = 0; i < 5; ++i) found |= cob[i] == 0x80 && period[i] == 100;
    EXPECT_TRUE(found);
}

TEST_P(SyncEmcy, NodeSyncAndEmcyCobIdsAreSetAndReadBack) {
    StartMaster();
    EXPECT_EQ(api.SetSYNC_List(no, kNode, 0x81, 1), RES_OK);
    EXPECT_EQ(api.SetEMCY_List(no, kNode, 0x8A, 1), RES_OK);
    uint16_t sync = 0, emcy = 0;
    EXPECT_EQ(api.GetSYNCID(no, kNode, &sync, 1), RES_OK);
    EXPECT_EQ(api.GetEMCYID(no, kNode, &emcy, 1), RES_OK);
    EXPECT_EQ(sync, 0x81);
    EXPECT_EQ(emcy, 0x8A);
}

TEST_P(SyncEmcy, LastEmcyAndTheEmcyRing) {
    StartMaster();
    uint8_t isNew = 0, emcy[8] = {};
    EXPECT_EQ(api.ReadLastEMCY(no, kNode, &isNew, emcy, 1), RES_NO_DATA);
    WithFirmware([](sim::CanopenFirmware& fw) {
        // The first two bytes are the error code, low byte first: 0x8110.
        ASSERT_TRUE(fw.RaiseEmcy(kNode, {0x10, 0x81, 0x11, 1, 2, 3, 4, 5}));
    });
    EXPECT_EQ(api.ReadLastEMCY(no, kNode, &isNew, emcy, 1), RES_OK);
    EXPECT_EQ(emcy[0], 0x10);
    EXPECT_EQ(emcy[7], 5);
    // The event reaches the ring without the application asking for it.
    uint8_t ifNo = 0, node = 0, bytes[8] = {};
    ASSERT_TRUE(WaitFor([&] { return api.GetEMCYData(&ifNo, &node, bytes) == RES_OK; }));
    EXPECT_EQ(ifNo, world->EventInterfaceNo());
    EXPECT_EQ(node, kNode);
    EXPECT_EQ(bytes[1], 0x81);
    // The successful read consumed the only entry, so the ring is empty again.
    EXPECT_EQ(api.GetEMCYData(&ifNo, &node, bytes), RES_NO_DATA);
}

}  // namespace
}  // namespace canopen_suite
