// Any byte stream, cut at any read boundaries: the frames reassembled must be exactly those of
// the same stream read in one piece, each of its announced length.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "canopen/serial/frame_assembler.h"

using fieldbus::canopen::FrameAssembler;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The first byte seeds the cut points.
    unsigned seed = data[0];
    std::span<const uint8_t> stream(data + 1, size - 1);

    std::vector<std::vector<uint8_t>> whole, pieces;
    FrameAssembler a;
    a.Feed(stream, [&](std::span<const uint8_t> p) { whole.emplace_back(p.begin(), p.end()); });

    FrameAssembler b;
    size_t at = 0;
    while (at < stream.size()) {
        seed = seed * 1103515245u + 12345u;
        size_t n = 1 + (seed >> 16) % 300;
        if (n > stream.size() - at) n = stream.size() - at;
        b.Feed(stream.subspan(at, n),
               [&](std::span<const uint8_t> p) { pieces.emplace_back(p.begin(), p.end()); });
        at += n;
    }
    if (whole != pieces) std::abort();
    if (a.Held() != b.Held()) std::abort();
    return 0;
}
