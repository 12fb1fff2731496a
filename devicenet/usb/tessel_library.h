// The USB converter library: the DeviceNet core over the USB transport, converter enumeration,
// activation and closing, the firmware reset, the identification check, the firmware debug
// window and the firmware loader. Tessel is one TesselLibrary; tests build their own over fake
// serial and trace functions.
#pragma once

#include <array>
#include <cstdint>

#include "devicenet/core/core.h"
#include "devicenet/usb/serial_binding.h"
#include "devicenet/usb/trace_diagnostics.h"
#include "devicenet/usb/trace_output.h"
#include "devicenet/usb/usb_transport.h"

namespace fieldbus::devicenet::usb {

inline constexpr BuildTraits kTesselTraits = {.baseTimeoutMs = 1000,
                                              .dllVersion = 304,
                                              .clearAllConfigReturnsStatus = true,
                                              .replyCapacity = kReplyBufferSize};

// The four characters a converter answers to the identification command.
inline constexpr std::array<uint8_t, 4> kConverterIdentification = {'U', 'D', 'N', 'M'};
inline constexpr uint8_t kIdentificationLength = 4;

// COM ports that enumeration tries: 1 to 254.
inline constexpr uint8_t kFirstPort = 1;
inline constexpr uint8_t kLastPort = 254;

// Firmware loader.
inline constexpr uint8_t kLoaderInDownloadMode = 1;
inline constexpr uint8_t kLoaderReadInfo = 2;
inline constexpr uint8_t kLoaderWriteInfo = 3;
inline constexpr uint8_t kLoaderDataBlock = 4;
// The firmware information record (loader commands 2 and 3): offsets within its 24 bytes.
inline constexpr size_t kFirmwareInfoSize = 24;
inline constexpr size_t kInfoName = 0;  // 12 characters, not terminated
inline constexpr size_t kFirmwareNameSize = 12;
inline constexpr size_t kInfoYear = 12;  // then month, day, hour, minute, second: a byte each
inline constexpr size_t kInfoMonth = 13;
inline constexpr size_t kInfoDay = 14;
inline constexpr size_t kInfoHour = 15;
inline constexpr size_t kInfoMinute = 16;
inline constexpr size_t kInfoSecond = 17;
inline constexpr size_t kInfoCrc = 18;        // 16-bit CRC of the image
inline constexpr size_t kInfoImageSize = 20;  // 32-bit size of the image in bytes
static_assert(kInfoImageSize + 4 == kFirmwareInfoSize);
inline constexpr size_t kLoaderRequestSize = 1500;
inline constexpr uint16_t kMaxBlockData = kLoaderRequestSize - kLoaderHeaderSize - 2;
inline constexpr uint32_t kWriteInfoTimeoutFactor = 100;
inline constexpr uint32_t kDataBlockTimeoutFactor = 200;

class TesselLibrary {
  public:
    // `serial`, `trace` and `clock` must outlive the library.
    TesselLibrary(const SerialBinding& serial, const TraceOutput& trace, os::Clock& clock);

    Core& Commands() { return core_; }

    Result TotalTesselModule(uint8_t* Count, uint8_t* Ports);
    Result ActiveModule(uint8_t Port);
    Result CloseModule(uint8_t Port);
    Result ResetFirmware(uint8_t Port);
    // Command 22: 0 for a converter, 1004 for a device with another identification, or the
    // exchange's failure.
    Result CheckModule(uint8_t Port);
    Result GetFirmDebugWnd(uint8_t Port, uint16_t* Count, uint16_t* Values);
    Result FirmDebugWndEnable(uint8_t Port, uint16_t Value, uint8_t Flag);

    Result Load_IntoDownloadMode(uint8_t Port);
    Result Load_InDownloadMode(uint8_t Port);
    Result Load_TotalInDownloadModule(uint8_t* Count, uint8_t* Ports);
    Result Load_GetFirmwareInfo(uint8_t Port, char* Name, uint8_t* Year, uint8_t* Month,
                                uint8_t* Day, uint8_t* Hour, uint8_t* Minute, uint8_t* Second,
                                uint16_t* CRC, uint32_t* Size);
    Result Load_SendFirmwareInfo(uint8_t Port, const char* Name, uint8_t Year, uint8_t Month,
                                 uint8_t Day, uint8_t Hour, uint8_t Minute, uint8_t Second,
                                 uint16_t CRC, uint32_t Size);
    Result Load_SendFirmwareData(uint8_t Port, uint16_t Block, const uint8_t* Data,
                                 uint16_t Length);
    static uint16_t Load_CalculatedCRC(const uint8_t* Data, uint32_t Length);

  private:
    // Under the library lock: the loader frame of `command` with `params`, its exchange with
    // `timeoutMs`, the error line "<name> Error!(%d)" on failure.
    template <typename Params>
    Result Loader(uint8_t port, uint8_t command, size_t paramLength, Params&& params,
                  uint32_t timeoutMs, uint16_t messageId, const char* name);

    const TraceOutput& trace_;
    UsbTransport transport_;
    TraceDiagnostics diagnostics_;
    Core core_;
    std::array<uint8_t, kLoaderRequestSize> loaderRequest_{};
    std::array<uint8_t, kReplyBufferSize> loaderReply_{};
};

// Tessel's own operations beside the shared list (DEVICENET_SHARED_OPERATIONS), in the same
// X(Name, (parameters), (arguments)) form; Load_CalculatedCRC, which returns a CRC and no result
// code, is exported on its own.
#define TESSEL_OPERATIONS(X)                                                                       \
    X(TotalTesselModule, (uint8_t * Count, uint8_t * Ports), (Count, Ports))                       \
    X(ActiveModule, (uint8_t Port), (Port))                                                        \
    X(CloseModule, (uint8_t Port), (Port))                                                         \
    X(ResetFirmware, (uint8_t Port), (Port))                                                       \
    X(GetFirmDebugWnd, (uint8_t Port, uint16_t * Count, uint16_t * Values), (Port, Count, Values)) \
    X(FirmDebugWndEnable, (uint8_t Port, uint16_t Value, uint8_t Flag), (Port, Value, Flag))       \
    X(Load_IntoDownloadMode, (uint8_t Port), (Port))                                               \
    X(Load_InDownloadMode, (uint8_t Port), (Port))                                                 \
    X(Load_TotalInDownloadModule, (uint8_t * Count, uint8_t * Ports), (Count, Ports))              \
    X(Load_GetFirmwareInfo,                                                                        \
      (uint8_t Port, char* Name, uint8_t* Year, uint8_t* Month, uint8_t* Day, uint8_t* Hour,       \
       uint8_t* Minute, uint8_t* Second, uint16_t* CRC, uint32_t* Size),                           \
      (Port, Name, Year, Month, Day, Hour, Minute, Second, CRC, Size))                             \
    X(Load_SendFirmwareInfo,                                                                       \
      (uint8_t Port, const char* Name, uint8_t Year, uint8_t Month, uint8_t Day, uint8_t Hour,     \
       uint8_t Minute, uint8_t Second, uint16_t CRC, uint32_t Size),                               \
      (Port, Name, Year, Month, Day, Hour, Minute, Second, CRC, Size))                             \
    X(Load_SendFirmwareData, (uint8_t Port, uint16_t Block, const uint8_t* Data, uint16_t Length), \
      (Port, Block, Data, Length))

}  // namespace fieldbus::devicenet::usb
