// The trace lines of Tessel's command operations: the success line (the export name and " OK!",
// after the operation's detail lines) under the operation's message identifier, and the failure
// line (the export name and " Error!(%d)") written whenever tracing is active.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "devicenet/core/seams.h"
#include "devicenet/usb/trace_output.h"

namespace fieldbus::devicenet::usb {

class TraceDiagnostics final : public Diagnostics {
  public:
    explicit TraceDiagnostics(const TraceOutput& trace) : trace_(trace) {}
    void Enter(Operation op) override;
    void Built(Operation op, std::span<const uint8_t> request, Result verdict) override;
    void Failed(Operation op, Result result) override;
    void Succeeded(Operation op, std::span<const uint8_t> reply, Result value) override;

  private:
    // Request bytes 6 and 7: the MAC ID and connection type the failure lines name.
    int MacId() const { return request_[0]; }
    int ConnectionType() const { return request_[1]; }
    void DataLines(uint16_t id, std::span<const uint8_t> reply, size_t offset, size_t length,
                   bool asCharacters) const;
    void RecordLines(Operation op, std::span<const uint8_t> reply) const;

    const TraceOutput& trace_;
    std::array<uint8_t, 2> request_{};
};

}  // namespace fieldbus::devicenet::usb
