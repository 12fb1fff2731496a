// Byte helpers of the simulated CANopen world: payloads as byte vectors, little-endian fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/byte_order.h"

namespace fieldbus::sim::canopen {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

inline uint16_t Le16(ByteView b, size_t at) {
    return GetU16(b.subspan(at, 2).data());
}
inline uint32_t Le32(ByteView b, size_t at) {
    return GetU32(b.subspan(at, 4).data());
}
inline void PutLe16(Bytes& out, uint16_t v) {
    AppendU16(out, v);
}
inline void PutLe32(Bytes& out, uint32_t v) {
    AppendU32(out, v);
}
// The low `width` bytes of `v`, least significant first.
inline Bytes LeBytes(uint64_t v, size_t width) {
    Bytes out(width);
    for (size_t i = 0; i < width; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
    return out;
}
// Up to eight bytes read as a little-endian unsigned number.
inline uint64_t LeValue(ByteView b) {
    uint64_t v = 0;
    for (size_t i = 0; i < b.size() && i < 8; ++i) v |= static_cast<uint64_t>(b[i]) << (8 * i);
    return v;
}

}  // namespace fieldbus::sim::canopen
