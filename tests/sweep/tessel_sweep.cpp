// Tessel's part of the DeviceNet sweep: the USB converter emulator on COM 5 (a pseudo-terminal);
// COM 10 has no device. Commands on a port the serial library has not opened fail with its code
// 5, on port 0 with its code 1; the converter's own operations (debug window, firmware loader,
// enumeration) get their rows here.
#include "Tessel.h"
#include "platform/uart.h"
#include "sim/canopen/pty_converter.h"
#include "sim/devicenet_usb/usb_converter.h"
#include "tests/sweep/devicenet_sweep.h"

namespace devicenet_sweep {
namespace {

constexpr uint8_t kPort = 5;
constexpr uint8_t kNoDevice = 10;
constexpr uint16_t kDriver = DNET_RES_DRIVER_BASE;
#define CALL DEVICENET_SWEEP_CALL

#define DEVICENET_SWEEP_PREFIX(name) Tessel_##name
DevicenetApi TesselApi() {
    DevicenetApi api;
    DEVICENET_SHARED_OPERATIONS(DEVICENET_SWEEP_FILL)
    api.ActiveModule = &Tessel_ActiveModule;
    api.CloseModule = &Tessel_CloseModule;
    api.ResetFirmware = &Tessel_ResetFirmware;
    return api;
}

// Null outputs and inputs of the converter's own operations, in every phase.
std::vector<Row> NullRows() {
    return {
        {"TotalTesselModule without Count", CALL(Tessel_TotalTesselModule(nullptr, o.bytes)),
         DNET_RES_INVALID_ARGUMENT},
        {"TotalTesselModule without Ports", CALL(Tessel_TotalTesselModule(&o.bytes[0], nullptr)),
         DNET_RES_INVALID_ARGUMENT},
        {"Load_TotalInDownloadModule without Count",
         CALL(Tessel_Load_TotalInDownloadModule(nullptr, o.bytes)), DNET_RES_INVALID_ARGUMENT},
        {"Load_TotalInDownloadModule without Ports",
         CALL(Tessel_Load_TotalInDownloadModule(&o.bytes[0], nullptr)), DNET_RES_INVALID_ARGUMENT},
        {"GetFirmDebugWnd without Count", CALL(Tessel_GetFirmDebugWnd(m, nullptr, o.words)),
         DNET_RES_INVALID_ARGUMENT},
        {"GetFirmDebugWnd without Values", CALL(Tessel_GetFirmDebugWnd(m, &o.count, nullptr)),
         DNET_RES_INVALID_ARGUMENT, Zeroed::Count},
        {"Load_GetFirmwareInfo without Name",
         CALL(Tessel_Load_GetFirmwareInfo(m, nullptr, o.bytes, o.bytes + 1, o.bytes + 2,
                                          o.bytes + 3, o.bytes + 4, o.bytes + 5, o.words,
                                          &o.dword)),
         DNET_RES_INVALID_ARGUMENT},
        {"Load_GetFirmwareInfo without Year",
         CALL(Tessel_Load_GetFirmwareInfo(m, o.name, nullptr, o.bytes + 1, o.bytes + 2, o.bytes + 3,
                                          o.bytes + 4, o.bytes + 5, o.words, &o.dword)),
         DNET_RES_INVALID_ARGUMENT},
        {"Load_GetFirmwareInfo without Second",
         CALL(Tessel_Load_GetFirmwareInfo(m, o.name, o.bytes, o.bytes + 1, o.bytes + 2, o.bytes + 3,
                                          o.bytes + 4, nullptr, o.words, &o.dword)),
         DNET_RES_INVALID_ARGUMENT},
        {"Load_GetFirmwareInfo without CRC",
         CALL(Tessel_Load_GetFirmwareInfo(m, o.name, o.bytes, o.bytes + 1, o.bytes + 2, o.bytes + 3,
                                          o.bytes + 4, o.bytes + 5, nullptr, &o.dword)),
         DNET_RES_INVALID_ARGUMENT},
        {"Load_GetFirmwareInfo without Size",
         CALL(Tessel_Load_GetFirmwareInfo(m, o.name, o.bytes, o.bytes + 1, o.bytes + 2, o.bytes + 3,
                                          o.bytes + 4, o.bytes + 5, o.words, nullptr)),
         DNET_RES_INVALID_ARGUMENT},
        {"Load_SendFirmwareInfo without Name",
         CALL(Tessel_Load_SendFirmwareInfo(m, nullptr, 24, 1, 1, 0, 0, 0, 0, 0)),
         DNET_RES_INVALID_ARGUMENT},
        {"Load_SendFirmwareData without Data", CALL(Tessel_Load_SendFirmwareData(m, 0, nullptr, 1)),
         DNET_RES_INVALID_ARGUMENT},
        {"Load_SendFirmwareData of 1489 bytes",
         CALL(Tessel_Load_SendFirmwareData(m, 0, o.data, 1489)), DNET_RES_REQUEST_TOO_LONG},
        {"Load_CalculatedCRC without Data", CALL(Tessel_Load_CalculatedCRC(nullptr, 10)), 0},
        {"ActiveModule of port 0 (the serial library's code)", CALL(Tessel_ActiveModule(0)),
         kDriver + UART_ERR_INVALID_PORT},
        {"ActiveModule of a port without a device", CALL(Tessel_ActiveModule(kNoDevice)),
         kDriver + UART_ERR_OPEN},
        {"CloseModule of port 0 (the serial library's code unchanged)", CALL(Tessel_CloseModule(0)),
         UART_ERR_INVALID_PORT},
        {"ResetFirmware of port 0 awaits nothing", CALL(Tessel_ResetFirmware(0)), DNET_RES_OK},
        {"Load_IntoDownloadMode of port 0 awaits nothing", CALL(Tessel_Load_IntoDownloadMode(0)),
         DNET_RES_OK},
    };
}

class TesselWorld final : public DevicenetWorld {
  public:
    bool Start(std::string* error) override {
        if (!folder_.Ok()) {
            *error = "no COM-port folder";
            return false;
        }
        return converter_.Start(error);
    }
    void Stop() override { converter_.Stop(); }
    const DevicenetApi& Api() const override { return api_; }
    uint8_t Module() const override { return kPort; }
    std::vector<std::pair<uint8_t, uint16_t>> InvalidModules() const override {
        return {{0, kDriver + UART_ERR_INVALID_PORT},
                {255, kDriver + UART_ERR_NOT_OPEN},
                {kNoDevice, kDriver + UART_ERR_NOT_OPEN}};
    }
    uint16_t ClosedResult() const override { return kDriver + UART_ERR_NOT_OPEN; }
    std::vector<std::vector<uint8_t>> TakeFrames() override { return converter_.TakeRequests(); }
    std::vector<ModuleCall> ModuleCalls() const override {
        return {
            {"GetFirmDebugWnd", CALL(Tessel_GetFirmDebugWnd(m, &o.count, o.words)), Zeroed::Count},
            {"FirmDebugWndEnable", CALL(Tessel_FirmDebugWndEnable(m, 1, 1))},
            {"Load_InDownloadMode", CALL(Tessel_Load_InDownloadMode(m))},
            {"Load_GetFirmwareInfo", CALL(Tessel_Load_GetFirmwareInfo(
                                         m, o.name, o.bytes, o.bytes + 1, o.bytes + 2, o.bytes + 3,
                                         o.bytes + 4, o.bytes + 5, o.words, &o.dword))},
            {"Load_SendFirmwareInfo",
             CALL(Tessel_Load_SendFirmwareInfo(m, "DNET-USB 1.1", 24, 1, 1, 0, 0, 0, 0, 16))},
            {"Load_SendFirmwareData", CALL(Tessel_Load_SendFirmwareData(m, 0, o.data, 16))},
        };
    }
    std::vector<Row> ClosedRows() const override {
        std::vector<Row> rows = NullRows();
        rows.push_back({"CloseModule of a port not open (the serial library's code unchanged)",
                        CALL(Tessel_CloseModule(m)), UART_ERR_NOT_OPEN});
        rows.push_back({"ResetFirmware of a port not open awaits nothing",
                        CALL(Tessel_ResetFirmware(m)), DNET_RES_OK});
        rows.push_back({"Load_IntoDownloadMode of a port not open awaits nothing",
                        CALL(Tessel_Load_IntoDownloadMode(m)), DNET_RES_OK});
        return rows;
    }
    std::vector<Row> ActiveRows() const override {
        std::vector<Row> rows = NullRows();
        rows.push_back({"ActiveModule of an open port (the serial library's code)",
                        CALL(Tessel_ActiveModule(m)), kDriver + UART_ERR_ALREADY_OPEN});
        return rows;
    }

  private:
    fieldbus::sim::canopen::ComPatternFolder folder_;
    fieldbus::sim::usb::UsbConverter converter_{
        fieldbus::sim::usb::UsbConverterOptions{.portNumber = kPort}};
    DevicenetApi api_ = TesselApi();
};

}  // namespace

std::unique_ptr<DevicenetWorld> MakeWorld() {
    return std::make_unique<TesselWorld>();
}

}  // namespace devicenet_sweep
