#include "devicenet/usb/usb_transport.h"

#include <algorithm>

#include "devicenet/core/frame.h"
#include "devicenet/usb/message_ids.h"
#include "platform/byte_order.h"
#include "platform/os/os.h"

namespace fieldbus::devicenet::usb {

namespace {

// At most this many reads drop stale input before a send (a device that never stops talking
// must not hold the exchange).
constexpr int kMaxDiscardReads = 4;

}  // namespace

int UsbTransport::Since(uint32_t start) const {
    return static_cast<int>(os::ElapsedMs(start, clock_.TickMs()));
}

// The two functions no exchange can do without. dataSize is optional and is tested where it is
// used.
bool UsbTransport::CanExchange() const {
    return serial_.Functions().send != nullptr && serial_.Functions().receive != nullptr;
}

// Empties the port's input so that leftovers of an earlier exchange are not taken for the next
// header. With 2500 bytes waiting and a 1000-byte scratch buffer, three reads clear them. Without
// a dataSize function nothing is dropped.
void UsbTransport::DiscardStaleInput(uint8_t port, std::span<uint8_t> scratch) {
    const SerialFunctions& f = serial_.Functions();
    if (f.dataSize == nullptr) return;
    for (int i = 0; i < kMaxDiscardReads; ++i) {
        const uint32_t waiting = f.dataSize(port);
        if (waiting == 0) return;
        const uint32_t count = std::min<uint32_t>(waiting, static_cast<uint32_t>(scratch.size()));
        uint16_t elapsed = 0;
        // Reads with a zero time-out, since these bytes have already arrived. A failed read ends
        // the clean-up quietly and the exchange goes on.
        if (f.receive(port, scratch.data(), 0, count, &elapsed) != 0) return;
    }
}

Result UsbTransport::Send(uint8_t port, std::span<const uint8_t> frame, uint16_t messageId) {
    const uint16_t e =
        serial_.Functions().send(port, frame.data(), static_cast<uint32_t>(frame.size()));
    if (e != 0) {
        trace_.Error("MSGID:%d , Send Error(%d)", messageId, e);
        return DriverError(e);
    }
    return kOk;
}

uint16_t UsbTransport::Receive(uint8_t port, uint8_t* buffer, uint32_t timeoutMs, uint32_t count,
                               uint16_t* elapsedMs) {
    return serial_.Functions().receive(port, buffer, timeoutMs, count, elapsedMs);
}

uint32_t UsbTransport::Waiting(uint8_t port) const {
    const DataSizeInComFn dataSize = serial_.Functions().dataSize;
    return dataSize != nullptr ? dataSize(port) : 0;
}

uint16_t UsbTransport::ReceiveData(uint8_t port, uint8_t* buffer, uint32_t count, uint32_t budgetMs,
                                   uint32_t silenceMs, uint16_t* elapsedMs) {
    const uint32_t start = clock_.TickMs();
    uint32_t got = 0;
    uint32_t reported = 0;  // the serial library's own times, summed
    uint16_t code = 0;
    while (got < count && code == 0) {
        const uint32_t spent = os::ElapsedMs(start, clock_.TickMs());
        const uint32_t wait = std::min(silenceMs, budgetMs > spent ? budgetMs - spent : 0);
        // The next byte, however long the line has been busy so far: at most `wait` away.
        uint16_t took = 0;
        code = Receive(port, buffer + got, wait, 1, &took);
        reported += took;
        if (code != 0) break;
        ++got;
        // Then whatever has arrived behind it, in one read.
        const uint32_t behind = std::min(Waiting(port), count - got);
        if (behind == 0) continue;
        code = Receive(port, buffer + got, wait, behind, &took);
        reported += took;
        got += behind;
    }
    *elapsedMs = static_cast<uint16_t>(std::min<uint32_t>(reported, UINT16_MAX));
    return code;
}

Result UsbTransport::ExchangeCommand(uint8_t port, std::span<const uint8_t> frame,
                                     std::span<uint8_t> reply, uint16_t timeoutMs, Operation op) {
    const uint16_t id = MessageId(op);
    if (!CanExchange()) return kSerialUnbound;
    DiscardStaleInput(port, reply);
    const uint32_t start = clock_.TickMs();
    if (Result r = Send(port, frame, id); r != kOk) return r;
    trace_.Filtered(id, "Send Data OK! (%d ms)", Since(start));
    trace_.Filtered(id, "SendBuf[1]:%d , [2]:%d", frame[1], frame[2]);

    std::fill(reply.begin(), reply.end(), kReplyFill);
    uint16_t elapsed = 0;
    if (uint16_t e = Receive(port, reply.data(), timeoutMs, kHeaderSize, &elapsed); e != 0) {
        trace_.Error("MSGID:%d , Receive Header Error(%d)", id, e);
        return DriverError(e);
    }
    trace_.Filtered(id, "Receive Header OK! (%d ms) [0]:%d  [1]:%d  [2]:%d  [3]:%c  [4]:%d  [5]:%d",
                    Since(start), reply[0], reply[1], reply[2], reply[3], reply[4], reply[5]);

    uint8_t* params = reply.data() + kParamOffset;
    if (Reply(reply).IsError()) {
        trace_.Filtered(id, "Ready Receive Error Code!");
        if (uint16_t e = Receive(port, params, timeoutMs, 2, &elapsed); e != 0) {
            trace_.Error("MSGID:%d , Receive Data Error(%d)", id, e);
            return DriverError(e);
        }
        return GetU16(params);
    }
    const uint16_t m = GetU16(&reply[kParamLengthOffset]);
    if (m == 0) {
        trace_.Filtered(id, "No Param Data!");
    } else {
        trace_.Filtered(id, "Ready Receive Data! [4]: %u , [5]: %u , ParamLen: %u", reply[4],
                        reply[5], m);
        if (kHeaderSize + m > reply.size()) {
            trace_.Error("MSGID:%d , Receive Data Error(%d)", id, kReplyTooLong);
            return kReplyTooLong;
        }
        // Half the command time-out per announced byte, so long replies are not cut off.
        const uint32_t dataTimeout = (uint32_t{timeoutMs} * m) / 2;
        if (uint16_t e =
                ReceiveData(port, params, m, dataTimeout, SilenceLimit(timeoutMs), &elapsed);
            e != 0) {
            trace_.Error("MSGID:%d , Receive Data Error(%d)", id, e);
            return DriverError(e);
        }
    }
    trace_.Filtered(id, "Receive Data OK! (%d ms)", Since(start));
    return kOk;
}

Result UsbTransport::LoaderExchange(uint8_t port, std::span<const uint8_t> frame,
                                    std::span<uint8_t> reply, uint32_t timeoutMs,
                                    uint16_t messageId) {
    const uint16_t id = messageId;
    if (!CanExchange()) return kSerialUnbound;
    DiscardStaleInput(port, reply);
    if (Result r = Send(port, frame, id); r != kOk) return r;
    trace_.Filtered(id, "SendBuf[4]:%d", frame[kLoaderCommandOffset]);
    trace_.Filtered(id, "SendBuf[6]:%d [7]:%d [8]:%d [9]:%d", frame[6], frame[7], frame[8],
                    frame[9]);
    clock_.SleepMs(kLoaderPauseMs);

    std::fill(reply.begin(), reply.end(), kReplyFill);
    uint16_t elapsed = 0;
    if (uint16_t e = Receive(port, reply.data(), timeoutMs, kLoaderHeaderSize, &elapsed); e != 0) {
        trace_.Error("MSGID:%d , Receive Header Error(%d)", id, e);
        return DriverError(e);
    }
    trace_.Filtered(id, "Receive Header OK! (%d ms)", elapsed);
    const uint8_t* len = &reply[kLoaderLengthOffset];
    const uint32_t m = GetU32(len);
    trace_.Filtered(id, "DataLen! [6]: %u , [7]: %u , [8]: %u , [9]: %u , ParamLen: %u", len[0],
                    len[1], len[2], len[3], m);

    uint8_t* params = reply.data() + kLoaderHeaderSize;
    uint16_t e = 0;
    bool errorReply = false;
    if (m == kLoaderErrorMark) {
        trace_.Filtered(id, "Ready Receive Error Code!");
        e = Receive(port, params, timeoutMs, 2, &elapsed);
        errorReply = true;
    } else if (m == 0) {
        trace_.Filtered(id, "No Param Data!");
    } else {
        trace_.Filtered(id,
                        "Ready Receive Data! [6]: %u , [7]: %u , [8]: %u , [9]: %u , ParamLen: %u",
                        len[0], len[1], len[2], len[3], m);
        if (kLoaderHeaderSize + m > reply.size()) {
            trace_.Error("MSGID:%d , Receive Data Error(%d)", id, kReplyTooLong);
            return kReplyTooLong;
        }
        // The serial library's time-out was 16 bits wide: the data stage keeps that width.
        const uint32_t dataTimeout = ((timeoutMs % 65536) * m) / 2;
        e = ReceiveData(port, params, m, dataTimeout, SilenceLimit(timeoutMs), &elapsed);
    }
    if (e != 0) {
        const uint32_t waiting = Waiting(port);
        trace_.Error("MSGID:%d , Receive Data Error(%d) , COM In DataSize(%d)", id, e,
                     static_cast<int>(waiting));
        return DriverError(e);
    }
    if (errorReply) return GetU16(params);
    trace_.Filtered(id, "Receive Data OK! (%d ms)", elapsed);
    return kOk;
}

// Every port is opened with the same fixed line settings.
Result UsbTransport::Open(uint8_t port) {
    if (serial_.Functions().open == nullptr) return kSerialUnbound;
    const uint16_t e = serial_.Functions().open(port, kBaud, kDataBits, kParity, kStopBits);
    return e == 0 ? kOk : DriverError(e);
}

Result UsbTransport::Close(uint8_t port) {
    if (serial_.Functions().close == nullptr) return kSerialUnbound;
    // The driver's code goes back as it is, without the DriverError conversion that Open applies.
    return serial_.Functions().close(port);
}

// For commands that expect no answer: old input is not dropped, nothing is traced, and the
// driver's code is returned unconverted.
Result UsbTransport::SendOnly(uint8_t port, std::span<const uint8_t> frame) {
    if (serial_.Functions().send == nullptr) return kSerialUnbound;
    return serial_.Functions().send(port, frame.data(), static_cast<uint32_t>(frame.size()));
}

}  // namespace fieldbus::devicenet::usb
