// The DeviceNet family's bad-argument sweep: the shared rows and the three phases that run them
// (before ActiveModule, active, after CloseModule). See devicenet_sweep.h.
#include "tests/sweep/devicenet_sweep.h"

#include <gtest/gtest.h>

#include "tests/sweep/export_list.h"

namespace devicenet_sweep {
namespace {

constexpr uint8_t kMac = 10;
constexpr uint8_t kPolled = 1;
constexpr uint8_t kVersionQuery = 1;  // the command code of GetFirmwareVersion
#define CALL DEVICENET_SWEEP_CALL

// Every shared operation, with arguments that are right for an active module.
const std::vector<ModuleCall>& SharedCalls() {
    static const std::vector<ModuleCall> calls = {
        {"GetFirmwareVersion", CALL(a.GetFirmwareVersion(m))},
        {"SetMasterMACID", CALL(a.SetMasterMACID(m, 5))},
        {"GetMasterMACID", CALL(a.GetMasterMACID(m))},
        {"SetBaudRate", CALL(a.SetBaudRate(m, 2))},
        {"GetBaudRate", CALL(a.GetBaudRate(m))},
        {"GetMasterStatus", CALL(a.GetMasterStatus(m))},
        {"GetSlaveStatus", CALL(a.GetSlaveStatus(m, kMac))},
        {"StartDevice", CALL(a.StartDevice(m, kMac))},
        {"StopDevice", CALL(a.StopDevice(m, kMac))},
        {"StartAllDevice", CALL(a.StartAllDevice(m))},
        {"StopAllDevice", CALL(a.StopAllDevice(m))},
        {"AddDevice", CALL(a.AddDevice(m, kMac, 0))},
        {"RemoveDevice", CALL(a.RemoveDevice(m, kMac))},
        {"AddIOConnection", CALL(a.AddIOConnection(m, kMac, kPolled, 4, 2, 10))},
        {"RemoveIOConnection", CALL(a.RemoveIOConnection(m, kMac, kPolled))},
        {"ClearAllConfig", CALL(a.ClearAllConfig(m))},
        {"GetDeviceInfoFromScanList",
         CALL(a.GetDeviceInfoFromScanList(m, kMac, &o.count, o.types, o.in, o.out, o.eprs)),
         Zeroed::Count},
        {"GetScanList", CALL(a.GetScanList(m, &o.count, o.macs, o.types, o.in, o.out, o.eprs)),
         Zeroed::Count},
        {"ImportEEPROM", CALL(a.ImportEEPROM(m, 1, o.macs, o.types, o.in, o.out, o.eprs))},
        {"ReadInputData", CALL(a.ReadInputData(m, kMac, kPolled, &o.length, o.data)),
         Zeroed::Length},
        {"WriteOutputData", CALL(a.WriteOutputData(m, kMac, kPolled, 2, o.data))},
        {"ReadbackOutputData", CALL(a.ReadbackOutputData(m, kMac, kPolled, &o.length, o.data)),
         Zeroed::Length},
        {"GetAttribute", CALL(a.GetAttribute(m, kMac, 1, 1, 1))},
        {"IsGetAttributeOK", CALL(a.IsGetAttributeOK(m, kMac))},
        {"GetAttributeValue", CALL(a.GetAttributeValue(m, kMac, &o.length, o.data)),
         Zeroed::Length},
        {"SetAttribute", CALL(a.SetAttribute(m, kMac, 1, 1, 1, 1, o.data))},
        {"IsSetAttributeOK", CALL(a.IsSetAttributeOK(m, kMac))},
        {"SendExplicitMSG", CALL(a.SendExplicitMSG(m, kMac, 0x0E, 1, 1, 1, o.data))},
        {"IsExplicitMSGRespOK", CALL(a.IsExplicitMSGRespOK(m, kMac))},
        {"GetExplicitMSGRespValue", CALL(a.GetExplicitMSGRespValue(m, kMac, &o.length, o.data)),
         Zeroed::Length},
        {"SearchAllDevices", CALL(a.SearchAllDevices(m))},
        {"SearchSpecificDevice", CALL(a.SearchSpecificDevice(m, 1, o.macs))},
        {"IsSearchOK", CALL(a.IsSearchOK(m))},
        {"GetSearchedDevices",
         CALL(a.GetSearchedDevices(m, &o.count, o.macs, o.types, o.in, o.out)), Zeroed::Count},
    };
    return calls;
}

// Null pointers an operation needs: DNET_RES_INVALID_ARGUMENT, nothing sent, the count or
// length output (when given) 0.
const std::vector<Row>& NullRows() {
    static const std::vector<Row> rows = {
        {"GetDeviceInfoFromScanList without Count",
         CALL(a.GetDeviceInfoFromScanList(m, kMac, nullptr, o.types, o.in, o.out, o.eprs))},
        {"GetDeviceInfoFromScanList without ConTypes",
         CALL(a.GetDeviceInfoFromScanList(m, kMac, &o.count, nullptr, o.in, o.out, o.eprs)), 0,
         Zeroed::Count},
        {"GetDeviceInfoFromScanList without InputLens",
         CALL(a.GetDeviceInfoFromScanList(m, kMac, &o.count, o.types, nullptr, o.out, o.eprs)), 0,
         Zeroed::Count},
        {"GetDeviceInfoFromScanList without OutputLens",
         CALL(a.GetDeviceInfoFromScanList(m, kMac, &o.count, o.types, o.in, nullptr, o.eprs)), 0,
         Zeroed::Count},
        {"GetDeviceInfoFromScanList without EPRs",
         CALL(a.GetDeviceInfoFromScanList(m, kMac, &o.count, o.types, o.in, o.out, nullptr)), 0,
         Zeroed::Count},
        {"GetScanList without Count",
         CALL(a.GetScanList(m, nullptr, o.macs, o.types, o.in, o.out, o.eprs))},
        {"GetScanList without MACIDs",
         CALL(a.GetScanList(m, &o.count, nullptr, o.types, o.in, o.out, o.eprs)), 0, Zeroed::Count},
        {"GetScanList without ConTypes",
         CALL(a.GetScanList(m, &o.count, o.macs, nullptr, o.in, o.out, o.eprs)), 0, Zeroed::Count},
        {"GetScanList without InputLens",
         CALL(a.GetScanList(m, &o.count, o.macs, o.types, nullptr, o.out, o.eprs)), 0,
         Zeroed::Count},
        {"GetScanList without OutputLens",
         CALL(a.GetScanList(m, &o.count, o.macs, o.types, o.in, nullptr, o.eprs)), 0,
         Zeroed::Count},
        {"GetScanList without EPRs",
         CALL(a.GetScanList(m, &o.count, o.macs, o.types, o.in, o.out, nullptr)), 0, Zeroed::Count},
        {"ImportEEPROM without MACIDs",
         CALL(a.ImportEEPROM(m, 1, nullptr, o.types, o.in, o.out, o.eprs))},
        {"ImportEEPROM without ConTypes",
         CALL(a.ImportEEPROM(m, 1, o.macs, nullptr, o.in, o.out, o.eprs))},
        {"ImportEEPROM without InputLens",
         CALL(a.ImportEEPROM(m, 1, o.macs, o.types, nullptr, o.out, o.eprs))},
        {"ImportEEPROM without OutputLens",
         CALL(a.ImportEEPROM(m, 1, o.macs, o.types, o.in, nullptr, o.eprs))},
        {"ImportEEPROM without EPRs",
         CALL(a.ImportEEPROM(m, 1, o.macs, o.types, o.in, o.out, nullptr))},
        {"ReadInputData without Length", CALL(a.ReadInputData(m, kMac, kPolled, nullptr, o.data))},
        {"ReadInputData without Data", CALL(a.ReadInputData(m, kMac, kPolled, &o.length, nullptr)),
         0, Zeroed::Length},
        {"WriteOutputData without Data", CALL(a.WriteOutputData(m, kMac, kPolled, 2, nullptr))},
        {"ReadbackOutputData without Length",
         CALL(a.ReadbackOutputData(m, kMac, kPolled, nullptr, o.data))},
        {"ReadbackOutputData without Data",
         CALL(a.ReadbackOutputData(m, kMac, kPolled, &o.length, nullptr)), 0, Zeroed::Length},
        {"GetAttributeValue without Length", CALL(a.GetAttributeValue(m, kMac, nullptr, o.data))},
        {"GetAttributeValue without Data", CALL(a.GetAttributeValue(m, kMac, &o.length, nullptr)),
         0, Zeroed::Length},
        {"SetAttribute without Data", CALL(a.SetAttribute(m, kMac, 1, 1, 1, 1, nullptr))},
        {"SendExplicitMSG without Data", CALL(a.SendExplicitMSG(m, kMac, 0x0E, 1, 1, 1, nullptr))},
        {"GetExplicitMSGRespValue without Length",
         CALL(a.GetExplicitMSGRespValue(m, kMac, nullptr, o.data))},
        {"GetExplicitMSGRespValue without Data",
         CALL(a.GetExplicitMSGRespValue(m, kMac, &o.length, nullptr)), 0, Zeroed::Length},
        {"SearchSpecificDevice without MACIDs", CALL(a.SearchSpecificDevice(m, 1, nullptr))},
        {"GetSearchedDevices without Count",
         CALL(a.GetSearchedDevices(m, nullptr, o.macs, o.types, o.in, o.out))},
        {"GetSearchedDevices without MACIDs",
         CALL(a.GetSearchedDevices(m, &o.count, nullptr, o.types, o.in, o.out)), 0, Zeroed::Count},
        {"GetSearchedDevices without ConTypes",
         CALL(a.GetSearchedDevices(m, &o.count, o.macs, nullptr, o.in, o.out)), 0, Zeroed::Count},
        {"GetSearchedDevices without InputLens",
         CALL(a.GetSearchedDevices(m, &o.count, o.macs, o.types, nullptr, o.out)), 0,
         Zeroed::Count},
        {"GetSearchedDevices without OutputLens",
         CALL(a.GetSearchedDevices(m, &o.count, o.macs, o.types, o.in, nullptr)), 0, Zeroed::Count},
    };
    return rows;
}

// Requests beyond a command frame's capacity: DNET_RES_REQUEST_TOO_LONG, nothing sent.
const std::vector<Row>& LengthRows() {
    static const std::vector<Row> rows = {
        {"WriteOutputData of 501 bytes", CALL(a.WriteOutputData(m, kMac, kPolled, 501, o.data))},
        {"WriteOutputData of 65535 bytes",
         CALL(a.WriteOutputData(m, kMac, kPolled, 0xFFFF, o.data))},
        {"SetAttribute of 401 bytes", CALL(a.SetAttribute(m, kMac, 1, 1, 1, 401, o.data))},
        {"SendExplicitMSG of 401 bytes", CALL(a.SendExplicitMSG(m, kMac, 0x0E, 1, 1, 401, o.data))},
        {"SendExplicitMSG of 65535 bytes",
         CALL(a.SendExplicitMSG(m, kMac, 0x0E, 1, 1, 0xFFFF, o.data))},
        {"SearchSpecificDevice of 1009 MAC IDs", CALL(a.SearchSpecificDevice(m, 1009, o.data))},
        {"ImportEEPROM of 127 records",
         CALL(a.ImportEEPROM(m, 127, o.macs, o.types, o.in, o.out, o.eprs))},
        {"ImportEEPROM of 65535 records",
         CALL(a.ImportEEPROM(m, 0xFFFF, o.macs, o.types, o.in, o.out, o.eprs))},
    };
    return rows;
}

class DevicenetSweep : public ::testing::Test {
  protected:
    void SetUp() override {
        world = MakeWorld();
        std::string error;
        ASSERT_TRUE(world->Start(&error)) << error;
        api = world->Api();
        module = world->Module();
    }
    void TearDown() override {
        if (world != nullptr) {
            api.CloseModule(module);
            world->Stop();
        }
    }

    std::vector<ModuleCall> Calls() const {
        std::vector<ModuleCall> calls = SharedCalls();
        for (const ModuleCall& c : world->ModuleCalls()) calls.push_back(c);
        return calls;
    }

    // Every operation on the module numbers the build cannot reach.
    std::vector<Row> InvalidModuleRows() const {
        std::vector<Row> rows;
        for (const auto& [bad, result] : world->InvalidModules())
            for (const ModuleCall& c : Calls())
                rows.push_back({std::string(c.name) + " on module " + std::to_string(bad),
                                [bad, call = c.call](const DevicenetApi& a, uint8_t, Outputs& o) {
                                    return call(a, bad, o);
                                },
                                result, c.zeroed});
        return rows;
    }

    // The library's version number needs no module, in every phase.
    static Row DllVersionRow() {
        return {"GetDLLVersion needs no module", CALL(a.GetDLLVersion()),
                DEVICENET_SWEEP_DLL_VERSION};
    }

    std::vector<Row> ClosedRows() const {
        std::vector<Row> rows;
        for (const ModuleCall& c : Calls())
            rows.push_back({std::string(c.name) + " on a module not active", c.call,
                            world->ClosedResult(), c.zeroed});
        for (const Row& r : NullRows())
            rows.push_back({r.name, r.call, DNET_RES_INVALID_ARGUMENT, r.zeroed});
        for (const Row& r : LengthRows())
            rows.push_back({r.name, r.call, DNET_RES_REQUEST_TOO_LONG, r.zeroed});
        for (const Row& r : world->ClosedRows()) rows.push_back(r);
        rows.push_back(DllVersionRow());
        return rows;
    }

    std::vector<Row> ActiveRows() const {
        std::vector<Row> rows = InvalidModuleRows();
        for (const Row& r : NullRows())
            rows.push_back({r.name, r.call, DNET_RES_INVALID_ARGUMENT, r.zeroed});
        for (const Row& r : LengthRows())
            rows.push_back({r.name, r.call, DNET_RES_REQUEST_TOO_LONG, r.zeroed});
        for (const Row& r : world->ActiveRows()) rows.push_back(r);
        rows.push_back(DllVersionRow());
        return rows;
    }

    void Expect(const Row& row) {
        Outputs out;
        EXPECT_EQ(row.call(api, module, out), row.expected) << row.name;
        if (row.zeroed == Zeroed::Count) {
            EXPECT_EQ(out.count, 0) << row.name << ": count";
        } else if (row.zeroed == Zeroed::Length) {
            EXPECT_EQ(out.length, 0) << row.name << ": length";
        }
    }

    // The version query that fences a row; the frames seen since must be only such queries.
    void ExpectOnlyVersionQueries(const std::string& after, bool exactlyTheFence) {
        api.GetFirmwareVersion(module);
        const std::vector<std::vector<uint8_t>> frames = world->TakeFrames();
        if (exactlyTheFence)
            EXPECT_EQ(frames.size(), 1u) << after << " sent a frame";
        else
            EXPECT_GE(frames.size(), 1u) << after;
        for (const std::vector<uint8_t>& frame : frames) {
            ASSERT_GE(frame.size(), 2u) << after;
            EXPECT_EQ(frame[1], kVersionQuery) << after << " sent command " << int{frame[1]};
        }
    }

    // Rows on a module that is not active: none may reach the device, which the frames seen
    // once it has been activated show.
    void RunClosed() {
        world->TakeFrames();
        for (const Row& row : ClosedRows()) Expect(row);
        ASSERT_EQ(api.ActiveModule(module), DNET_RES_OK);
        ExpectOnlyVersionQueries("the rows before ActiveModule", false);
    }

    std::unique_ptr<DevicenetWorld> world;
    DevicenetApi api;
    uint8_t module = 0;
};

TEST_F(DevicenetSweep, BeforeActiveModule) {
    RunClosed();
}

TEST_F(DevicenetSweep, ActiveModule) {
    ASSERT_EQ(api.ActiveModule(module), DNET_RES_OK);
    world->TakeFrames();
    for (const Row& row : ActiveRows()) {
        Expect(row);
        ExpectOnlyVersionQueries(row.name, true);
    }
}

// Every export of the build's .def file is the subject of at least one row of the phases.
TEST_F(DevicenetSweep, EveryExportHasARow) {
    std::vector<std::string> names;
    for (const std::vector<Row>& phase : {ClosedRows(), ActiveRows()})
        for (const Row& row : phase) names.push_back(row.name);
    EXPECT_TRUE(sweep::CoversTheDeliverablesExports(names));
}

TEST_F(DevicenetSweep, AfterCloseModule) {
    ASSERT_EQ(api.ActiveModule(module), DNET_RES_OK);
    ASSERT_EQ(api.CloseModule(module), DNET_RES_OK);
    RunClosed();
}

}  // namespace
}  // namespace devicenet_sweep
