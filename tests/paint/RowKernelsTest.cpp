#include "platform/os/VectorSets.h"
#include "platform/paint/RowKernels.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

using namespace CVynUSB3::Platform;
using namespace CVynUSB3::Platform::RowKernels;

namespace {

// Widths around each step of the vector loops (8 and 32 pixels, and the
// pixels a BGR step reads beyond its own), odd ones among them.
constexpr size_t kWidths[] = {0, 1, 2, 3, 7, 8, 9, 10, 11, 15, 16, 17, 31, 32, 33, 34, 35, 36, 41, 42, 43, 63, 66, 67, 100, 1283};

struct KernelCase {
    const char* name;
    size_t bytesPerPixel;
    void (*RowKernelSet::*kernel)(uint32_t*, const uint8_t*, size_t);
    uint32_t (*expected)(const uint8_t* pixel);
};

const KernelCase kKernelCases[] = {
    {"bgr24", 3, &RowKernelSet::bgr24,
     [](const uint8_t* p) { return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16); }},
    {"grey8", 1, &RowKernelSet::grey8, [](const uint8_t* p) { return p[0] * 0x010101u; }},
};

} // namespace

// Every set against the pixels written out by hand, the fourth byte 0. The
// row starts one byte into its buffer and ends at the buffer's end, and the
// output ends at its buffer's end, so that a read or write past either shows
// under ASan.
TEST(RowKernels, EverySetConvertsEveryWidthExactly)
{
    std::mt19937 random(11);
    for (size_t s = 0; s < AvailableRowKernelSetCount(); ++s) {
        const RowKernelSet& set = AvailableRowKernelSet(s);
        for (const KernelCase& c : kKernelCases)
            for (const size_t width : kWidths) {
                std::vector<uint8_t> in(1 + width * c.bytesPerPixel);
                for (auto& b : in)
                    b = static_cast<uint8_t>(random());
                const uint8_t* row = in.data() + 1;
                // Each start of the output within a 32-byte block.
                for (size_t first = 0; first < 8; ++first) {
                    std::vector<uint32_t> buffer(first + width, 0xA5A5A5A5u);
                    uint32_t* out = buffer.data() + first;
                    (set.*c.kernel)(out, row, width);
                    for (size_t x = 0; x < width; ++x) {
                        const uint32_t want = c.expected(row + x * c.bytesPerPixel);
                        if (out[x] != want) {
                            ADD_FAILURE() << set.name << " " << c.name << " width " << width << " from " << first
                                          << " pixel " << x << ": " << std::hex << out[x] << " instead of " << want;
                            break;
                        }
                    }
                }
            }
    }
}

TEST(RowKernels, PaintingUsesTheWidestSetAndPortableIsAlwaysThere)
{
    ASSERT_GE(AvailableRowKernelSetCount(), 1u);
    EXPECT_EQ(std::string(AvailableRowKernelSet(0).name), "portable");
    EXPECT_EQ(&SelectedRowKernels(), &AvailableRowKernelSet(AvailableRowKernelSetCount() - 1));
    EXPECT_THROW(AvailableRowKernelSet(AvailableRowKernelSetCount()), std::out_of_range);
}

// CI runs the painting suite again with the variable set.
TEST(RowKernels, EnvironmentConfinesAProcessToThePortableSet)
{
    const char* value = std::getenv(kPortableKernelsVariable);
    if (value == nullptr || std::string(value) != "portable")
        GTEST_SKIP() << kPortableKernelsVariable << " is not \"portable\" in this run";
    EXPECT_FALSE(UsableVectorSets().avx2);
    EXPECT_EQ(AvailableRowKernelSetCount(), 1u);
    EXPECT_EQ(std::string(SelectedRowKernels().name), "portable");
}
