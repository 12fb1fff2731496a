// The DeviceNet command frame: request building, reply fields and records, the decoding rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "devicenet/core/result_codes.h"
#include "platform/byte_order.h"

namespace fieldbus::devicenet {

inline constexpr uint8_t kStartChar = 0x40;      // '@'
inline constexpr uint8_t kSeparatorChar = 0x21;  // '!'
inline constexpr size_t kHeaderSize = 6;
inline constexpr size_t kParamLengthOffset = 4;
inline constexpr size_t kParamOffset = 6;
inline constexpr uint16_t kErrorReplyMark = 0xFFFF;
// An error reply carries a 16-bit code, a status word fills the first two parameter bytes.
inline constexpr size_t kErrorCodeSize = 2;
inline constexpr size_t kStatusWordSize = 2;
// Records in a reply are followed by two bytes the library does not read.
inline constexpr int kRecordTrailer = 2;

// Request and reply buffers of the slot-module libraries.
inline constexpr size_t kBufferSize = 1024;

// Payload capacities of a request frame.
inline constexpr uint16_t kMaxOutputData = 500;
inline constexpr uint16_t kMaxMessageData = 400;
inline constexpr uint16_t kMaxSearchMacIds = 1008;
// Scan-list records of one ImportEEPROM request.
inline constexpr uint16_t kMaxImportRecords = 126;
inline constexpr uint16_t kMaxRecords = kMaxImportRecords;

// Record sizes: search record (MAC ID, type, input length, output length), connection record
// (type, input length, output length, EPR), scan-list record (MAC ID and the connection record).
inline constexpr size_t kSearchRecordSize = 6;
inline constexpr size_t kConnectionRecordSize = 7;
inline constexpr size_t kScanListRecordSize = 8;

// Builds one request frame: header with the command code, then the parameters; Frame() fills in
// the parameter length. Writes beyond the buffer are dropped and make Overflowed() true.
class RequestWriter {
  public:
    RequestWriter(std::span<uint8_t> buffer, uint8_t commandCode) : buffer_(buffer) {
        if (buffer_.size() < kHeaderSize) {
            overflowed_ = true;
            return;
        }
        buffer_[0] = kStartChar;
        PutU16(&buffer_[1], commandCode);
        buffer_[3] = kSeparatorChar;
        size_ = kHeaderSize;
    }
    void U8(uint8_t v) {
        if (Room(1)) buffer_[size_++] = v;
    }
    void U16(uint16_t v) {
        if (!Room(2)) return;
        PutU16(&buffer_[size_], v);
        size_ += 2;
    }
    void Bytes(const uint8_t* data, size_t length) {
        if (length == 0) return;
        if (data == nullptr || !Room(length)) {
            overflowed_ = true;
            return;
        }
        for (size_t i = 0; i < length; ++i) buffer_[size_ + i] = data[i];
        size_ += length;
    }
    bool Overflowed() const { return overflowed_; }
    // The bytes written so far (header and parameters; the length field is set by Frame()).
    std::span<const uint8_t> Written() const { return buffer_.first(size_); }
    std::span<const uint8_t> Frame() {
        if (overflowed_) return {};
        PutU16(&buffer_[kParamLengthOffset], static_cast<uint16_t>(size_ - kHeaderSize));
        return buffer_.first(size_);
    }

  private:
    bool Room(size_t n) {
        if (!overflowed_ && size_ + n <= buffer_.size()) return true;
        overflowed_ = true;
        return false;
    }
    std::span<uint8_t> buffer_;
    size_t size_ = 0;
    bool overflowed_ = false;
};

// Read access to a reply frame in the reply buffer. The buffer is at least 10 bytes long (the
// fields every decoder reads); parameter bytes beyond it are never read.
class Reply {
  public:
    explicit Reply(std::span<const uint8_t> buffer) : buffer_(buffer) {}
    uint16_t ParamLength() const { return GetU16(&buffer_[kParamLengthOffset]); }
    uint16_t StatusWord() const { return GetU16(&buffer_[kParamOffset]); }
    bool IsError() const { return ParamLength() == kErrorReplyMark; }
    uint16_t ErrorCode() const { return StatusWord(); }
    // Parameter bytes the reply carries: M, or for an error reply its two code bytes.
    size_t ParamBytes() const { return IsError() ? kErrorCodeSize : ParamLength(); }
    // True when the reply carries `count` parameter bytes, all inside the reply buffer.
    bool Carries(size_t count) const { return ParamBytes() >= count && Holds(kParamOffset, count); }
    // True when `count` bytes from frame offset `offset` lie inside the reply buffer.
    bool Holds(size_t offset, size_t count) const { return offset + count <= buffer_.size(); }
    const uint8_t* At(size_t offset) const { return &buffer_[offset]; }
    std::span<const uint8_t> Bytes() const { return buffer_; }

  private:
    std::span<const uint8_t> buffer_;
};

inline constexpr size_t kMinReplyBuffer = 10;

// The transport's verdict on a reply it received: 0, or the firmware's code of an error reply.
inline Result ReplyResult(std::span<const uint8_t> reply) {
    Reply r(reply);
    return r.IsError() ? r.ErrorCode() : kOk;
}

// The most records of `recordSize` bytes that one reply carries in a reply buffer of
// `replyCapacity` bytes (header and trailer included): what a listing operation may deliver.
constexpr uint16_t RecordsPerReply(size_t replyCapacity, size_t recordSize) {
    return static_cast<uint16_t>((replyCapacity - kHeaderSize - kRecordTrailer) / recordSize);
}

// (M - 2) / record size in signed arithmetic, truncated toward zero: 0 below two bytes.
inline uint16_t RecordCount(uint16_t paramLength, size_t recordSize) {
    int records = (static_cast<int>(paramLength) - kRecordTrailer) / static_cast<int>(recordSize);
    return static_cast<uint16_t>(records);
}

// Byte 6 whole, then the low hexadecimal digit of bytes 7 to 9 (byte 9 the most significant).
inline uint16_t VersionWord(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] + 16 * (p[1] & 0x0F) + 256 * (p[2] & 0x0F) +
                                 4096 * (p[3] & 0x0F));
}

}  // namespace fieldbus::devicenet
