// Fuzzes the frame assembly: any byte sequence, delivered in any pieces,
// with holes anywhere, must give only well-formed frames, in order, and a
// bounded tail.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "acquisition/FrameAssembler.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    FrameAssembler a;
    const std::uint8_t marker = (data[0] & 1) ? 10 : 13;
    const int readingLength = 1 + data[1] % 8;
    a.setLayout(readingLength, marker);
    const std::size_t len = static_cast<std::size_t>(a.frameLength());

    std::vector<std::string> out;
    std::size_t pos = 2;
    while (pos < size) {
        // The next byte chooses how many bytes arrive together, and whether
        // bytes were lost before them.
        const std::size_t chunk = 1 + data[pos] % 32;
        if (data[pos] & 0x80) a.gap();
        ++pos;
        const std::size_t n = chunk < size - pos ? chunk : size - pos;
        a.feed(reinterpret_cast<const char*>(data + pos), n, out);
        pos += n;
        if (a.pending() >= len + 4096) std::abort();
    }
    for (const std::string& f : out) {
        if (f.size() != len) std::abort();
        if (static_cast<std::uint8_t>(f.back()) != marker) std::abort();
    }
    return 0;
}
