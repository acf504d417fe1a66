// A frame is taken only where its start is certain. Bytes the line inserts,
// drops or doubles may cost readings, but no reading may come out that the
// analyzer never sent.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "acquisition/FrameAssembler.h"

namespace {

std::vector<std::string> assemble(const std::string& bytes, std::uint8_t marker, bool byteByByte) {
    FrameAssembler a;
    a.setLayout(5, marker);
    std::vector<std::string> out;
    if (byteByByte) {
        for (const char c : bytes) a.feed(&c, 1, out);
    } else {
        a.feed(bytes.data(), bytes.size(), out);
    }
    std::vector<std::string> readings;
    for (const std::string& f : out)
        if (a.hasDigitsOnly(f)) readings.push_back(f.substr(0, 5));
    return readings;
}

// Whether got is sent with some readings left out, the order kept.
bool isSubsequence(const std::vector<std::string>& got, const std::vector<std::string>& sent) {
    std::size_t j = 0;
    for (const std::string& g : got) {
        while (j < sent.size() && sent[j] != g) ++j;
        if (j == sent.size()) return false;
        ++j;
    }
    return true;
}

struct Case {
    const char* name;
    std::uint8_t marker;
    std::string bytes;
    std::vector<std::string> readings;
};

TEST(FrameStart, Table) {
    const std::vector<Case> cases = {
        {"one digit too many, CR marker", 13, "001123\n\r", {}},
        {"the same after a good frame", 13, "00077\n\r001123\n\r00078\n\r", {"00077", "00078"}},
        {"one digit too many, LF marker", 10, "00001\r\n001123\r\n00002\r\n", {"00001", "00002"}},
        {"a digit inserted between frames", 10, "00001\r\n700045\r\n00046\r\n", {"00001", "00046"}},
        {"a digit dropped", 10, "00001\r\n0045\r\n00046\r\n", {"00001", "00046"}},
        {"the free byte doubled", 10, "00001\r\n00045\r\r\n00046\r\n", {"00001", "00046"}},
        {"the marker doubled", 10, "00001\r\n\n00045\r\n", {"00001", "00045"}},
        {"the marker dropped", 10, "00001\r00045\r\n", {"00045"}},
        {"garbage that cannot be a digit before a frame", 10, "#$00007\r\n", {"00007"}},
        {"a run of digits without a marker", 10, "1234567890123\r\n00005\r\n", {"00005"}},
        {"frame and three more bytes", 10, "00045\r\n12390000\r\n00006\r\n", {"00045", "00006"}},
    };
    for (const Case& c : cases) {
        for (const bool single : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (single ? ", byte by byte" : ", at once"));
            EXPECT_EQ(assemble(c.bytes, c.marker, single), c.readings);
        }
    }
}

// Every single inserted, dropped or doubled byte anywhere in a short stream:
// what comes out is always readings that were sent, in their order.
TEST(FrameStart, NoMutationMakesAReadingThatWasNotSent) {
    const std::vector<std::string> sent = {"00123", "01123", "11230", "00045", "90000", "00001"};
    for (const std::uint8_t marker : {std::uint8_t(10), std::uint8_t(13)}) {
        const std::string tail = marker == 10 ? "\r\n" : "\n\r";
        std::string stream;
        for (const std::string& r : sent) stream += r + tail;
        const std::string extras = std::string("0123456789\r\n#") + char(0);

        std::vector<std::string> variants;
        for (std::size_t i = 0; i <= stream.size(); ++i) {
            for (const char x : extras) variants.push_back(stream.substr(0, i) + x + stream.substr(i));
            if (i < stream.size()) {
                variants.push_back(stream.substr(0, i) + stream.substr(i + 1));
                variants.push_back(stream.substr(0, i) + stream[i] + stream.substr(i));
            }
        }
        for (const std::string& v : variants) {
            for (const bool single : {false, true}) {
                const std::vector<std::string> got = assemble(v, marker, single);
                // Sent readings that differ from the original only in the
                // mutated spot are still readings that were sent: the
                // subsequence test is against the true stream's readings.
                EXPECT_TRUE(isSubsequence(got, sent)) << "stream " << ::testing::PrintToString(v);
            }
        }
    }
}

}  // namespace
