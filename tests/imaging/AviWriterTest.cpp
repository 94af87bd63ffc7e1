/*
 * Records AVI files through the writer's C-style calls and reads the bytes back at fixed RIFF
 * offsets. A writer is opened with size, bytes per pixel, fourcc and rate, given frames whole or
 * row by row, and then closed, after which the file holds the idx1 index. The tests cover header
 * fields, four-byte chunk padding, growth of the offsets table, refusals with their exact stderr
 * text, and failures of the allocator and the disk. They also check that row-wise writes equal
 * gathered frames and that ffprobe and ffmpeg read the result. Some tests set the writer's fields
 * (file, moviBytes) directly to force a state.
 */
#include "imaging/AviWriter.h"
#include "imaging/FileCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

using namespace CVynUSB3;
using FileCheck::Text;
using FileCheck::U16;
using FileCheck::U32;

namespace {

// kUncompressed's four zero bytes give a stream handler of 0 and a bitmap compression of 0, as the
// colour test checks.
const char kGrey[4] = {'G', 'R', 'E', 'Y'};
const char kUncompressed[4] = {0, 0, 0, 0};

// The value is read at offset as a little-endian 32-bit word by U32.
struct Field {
    size_t offset;
    uint32_t value;
};

// Byte i is seed + 7i truncated to 8 bits, so seed 1 gives 1, 8, 15, 22, and so on. Two frames
// whose seeds differ mod 256 differ at every byte.
std::vector<unsigned char> Frame(size_t n, unsigned char seed)
{
    std::vector<unsigned char> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<unsigned char>(seed + i * 7);
    return bytes;
}

// Writes a file of the given frames and returns its bytes; stderr is captured
// into `messages` when asked.
std::vector<uint8_t> Record(const std::string& path, uint32_t width, uint32_t height, uint32_t bpp,
                            const char fourcc[4], uint32_t fps, const std::vector<std::vector<unsigned char>>& frames,
                            std::string* messages = nullptr)
{
    // Capture starts before open, so messages from open, each add and close end up in one string.
    // The file is read back even when open failed.
    testing::internal::CaptureStderr();
    AviWriter* writer = gwavi_open(path.c_str(), width, height, bpp, fourcc, fps);
    EXPECT_NE(writer, nullptr);
    if (writer != nullptr) {
        for (const auto& frame : frames)
            EXPECT_EQ(gwavi_add_frame(writer, frame.data(), frame.size()), 0);
        EXPECT_EQ(gwavi_close(writer), 0);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    if (messages != nullptr)
        *messages = err;
    return FileCheck::ReadFile(path);
}

// The layout every file shares: RIFF, the header list and the movi list.
void ExpectHeaders(const std::vector<uint8_t>& file, const std::vector<Field>& fields)
{
    // The headers end with the movi fourcc at 220, so 224 bytes is the least a file can have and
    // the first frame chunk starts at 224.
    ASSERT_GE(file.size(), 224u);
    // The standard AVI layout: the hdrl list holds avih with a 56-byte body and the strl list. The
    // strl list holds strh and then strf with its 40-byte bitmap header. The movi list follows at
    // 212.
    const std::vector<std::pair<size_t, std::string>> fourccs{{0, "RIFF"},  {8, "AVI "},  {12, "LIST"}, {20, "hdrl"},
                                                               {24, "avih"}, {88, "LIST"}, {96, "strl"}, {100, "strh"},
                                                               {108, "vids"}, {164, "strf"}, {212, "LIST"},
                                                               {220, "movi"}};
    for (const auto& [offset, text] : fourccs)
        EXPECT_EQ(Text(file, offset, 4), text) << "at " << offset;
    EXPECT_EQ(U16(file, 184), 1u) << "planes";
    for (const Field& field : fields)
        EXPECT_EQ(U32(file, field.offset), field.value) << "at " << field.offset;
}

} // namespace

TEST(AviWriter, GreyRecordingHeadersMatchTheLayoutByteForByte)
{
    FileCheck::TempDir dir;
    const std::vector<std::vector<unsigned char>> frames{Frame(307200, 1), Frame(307200, 2)};
    const auto file = Record(dir.Path("grey.avi"), 640, 480, 1, kGrey, 25, frames);

    // A chunk is a fourcc and a size (8 bytes) plus the data. Two 307200-byte frames give a movi
    // size of 4 + 2 × 307208 = 614420, where the 4 is the movi fourcc.
    const uint32_t frameChunk = 8 + 307200;
    const uint32_t moviSize = 4 + 2 * frameChunk;
    // Worked values: 16 holds the hdrl size 212 − 20 = 192, and 92 holds the strl size 212 − 96 =
    // 116. At 32, 1,000,000 µs / 25 fps = 40000. At 44, flag 0x10 is AVIF_HASINDEX. At 48 and 140,
    // the frame count is 2.
    ExpectHeaders(file, {
                            {4, static_cast<uint32_t>(file.size() - 8)},
                            {16, 192},      {28, 56},      {32, 40000},    {36, 307200}, {40, 0},
                            {44, 0x10},     {48, 2},       {52, 0},        {56, 1},      {60, 307200},
                            {64, 640},      {68, 480},     {72, 0},        {76, 0},      {80, 0},
                            {84, 0},        {92, 116},     {104, 56},      {116, 0},     {120, 0},
                            {124, 0},       {128, 1},      {132, 25},      {136, 0},     {140, 2},
                            {144, 307200},  {148, 0},      {152, 0},       {156, 0},     {160, 0},
                            {168, 40},      {172, 40},     {176, 640},     {180, 480},   {188, 0x59455247},
                            {192, 307200},  {196, 0},      {200, 0},       {204, 0},     {208, 0},
                            {216, moviSize},
                        });
    EXPECT_EQ(Text(file, 112, 4), "GREY");
    EXPECT_EQ(U16(file, 186), 8u) << "bit count";

    // The frames, then the index right after the movi list.
    EXPECT_EQ(Text(file, 224, 4), "00dc");
    EXPECT_EQ(U32(file, 228), 307200u);
    EXPECT_TRUE(std::equal(frames[0].begin(), frames[0].end(), file.begin() + 232));
    // The movi list's size counts from its fourcc at 220, so idx1 starts at 220 + moviSize. Its 32
    // bytes are two 16-byte entries, and the file ends there.
    const size_t index = 220 + moviSize;
    EXPECT_EQ(Text(file, index, 4), "idx1");
    EXPECT_EQ(U32(file, index + 4), 32u);
    EXPECT_EQ(file.size(), index + 8 + 32);
}

TEST(AviWriter, ColourRecordingHasNoHandlerAndUncompressedFormat)
{
    FileCheck::TempDir dir;
    // At 30 fps, 1,000,000 / 30 truncates to 33333. Three bytes per pixel give 921600 bytes per
    // frame and a bit count of 24.
    const auto file = Record(dir.Path("colour.avi"), 640, 480, 3, kUncompressed, 30, {Frame(921600, 9)});
    ExpectHeaders(file, {{32, 33333}, {36, 921600}, {60, 921600}, {112, 0}, {132, 30}, {144, 921600}, {188, 0},
                         {192, 921600}, {48, 1}, {140, 1}});
    EXPECT_EQ(U16(file, 186), 24u);
}

TEST(AviWriter, HeaderSizesAreThoseOfTheStoredRowsWhoseDibRowsArePaddedToFourBytes)
{
    struct Case {
        const char* name;
        uint32_t bpp;
        const char* fourcc;
        uint32_t frameBytes;
    };
    FileCheck::TempDir dir;
    // A colour row of 30 pixels is 90 bytes, rounded to 92, so the frame is 92 × 20 = 1840 bytes.
    // Grey rows of 30 bytes stay unpadded: 30 × 20 = 600.
    for (const Case& c : {Case{"grey rows are packed", 1, kGrey, 30 * 20},
                          Case{"DIB rows of 90 bytes take 92", 3, kUncompressed, 92 * 20}}) {
        const auto file = Record(dir.Path("odd.avi"), 30, 20, c.bpp, c.fourcc, 25, {Frame(c.frameBytes, 1)});
        for (size_t at : {36, 60, 144, 192})
            EXPECT_EQ(U32(file, at), c.frameBytes) << c.name << " at " << at;
        EXPECT_EQ(U32(file, 176), 30u) << c.name;
    }
}

TEST(AviWriter, FramesArePaddedToFourBytesAndIndexedFromTheMoviFourcc)
{
    FileCheck::TempDir dir;
    std::string messages;
    const std::vector<std::vector<unsigned char>> frames{Frame(8, 1), Frame(12, 2), Frame(16, 3), Frame(921601, 4)};
    const auto file = Record(dir.Path("padded.avi"), 4, 2, 1, kGrey, 10, frames, &messages);

    // Each of the three small frames draws one warning; the 921601-byte frame draws none.
    EXPECT_EQ(messages, "WARNING: specified buffer len seems rather small: 8. Are you sure about this?\n"
                        "WARNING: specified buffer len seems rather small: 12. Are you sure about this?\n"
                        "WARNING: specified buffer len seems rather small: 16. Are you sure about this?\n");

    // The 921601-byte frame is padded to 921604. Counted from the movi fourcc, the chunks start at
    // 224 − 220 = 4, 4 + 8 + 8 = 20, 20 + 8 + 12 = 40, and 40 + 8 + 16 = 64.
    const std::vector<uint32_t> sizes{8, 12, 16, 921604};
    const std::vector<uint32_t> offsets{4, 20, 40, 64};
    size_t chunk = 224;
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(Text(file, chunk, 4), "00dc");
        EXPECT_EQ(U32(file, chunk + 4), sizes[i]);
        EXPECT_EQ(chunk - 220, offsets[i]) << "offsets count from the movi fourcc";
        chunk += 8 + sizes[i];
    }
    // The three padding bytes of the odd frame are zero.
    EXPECT_EQ(file[chunk - 1], 0);
    EXPECT_EQ(file[chunk - 2], 0);
    EXPECT_EQ(file[chunk - 3], 0);
    // The byte before the three zeros is the frame's last byte, so the padding follows the data
    // directly.
    EXPECT_EQ(file[chunk - 4], frames[3].back());

    EXPECT_EQ(U32(file, 216), chunk - 220) << "the movi list covers every chunk and the movi fourcc";
    ASSERT_EQ(Text(file, chunk, 4), "idx1");
    // Four frames give four 16-byte index entries.
    EXPECT_EQ(U32(file, chunk + 4), 16u * 4);
    for (size_t i = 0; i < frames.size(); ++i) {
        const size_t entry = chunk + 8 + 16 * i;
        EXPECT_EQ(Text(file, entry, 4), "00dc");
        // Each entry carries flag 16 (AVIIF_KEYFRAME), the chunk's offset from the movi fourcc,
        // and the padded size.
        EXPECT_EQ(U32(file, entry + 4), 16u);
        EXPECT_EQ(U32(file, entry + 8), offsets[i]);
        EXPECT_EQ(U32(file, entry + 12), sizes[i]);
    }
    EXPECT_EQ(U32(file, 4), file.size() - 8);
    EXPECT_EQ(U32(file, 48), 4u);
    EXPECT_EQ(U32(file, 140), 4u);
}

TEST(AviWriter, OffsetTableGrowsByStepsOnlyWhenFull)
{
    FileCheck::TempDir dir;
    AviWriter* writer = gwavi_open(dir.Path("long.avi").c_str(), 16, 16, 1, kGrey, 25);
    ASSERT_NE(writer, nullptr);
    const auto frame = Frame(256, 0);
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(gwavi_add_frame(writer, frame.data(), frame.size()), 0);
    // With 1024 entries used, the capacity is still 1024. The 1025th frame finds the table full,
    // and it grows by 1024 to 2048.
    EXPECT_EQ(writer->offsetCapacity, 1024u);
    ASSERT_EQ(gwavi_add_frame(writer, frame.data(), frame.size()), 0);
    EXPECT_EQ(writer->offsetCapacity, 2048u);
    // The new entry holds 256, the size of the frame it records.
    EXPECT_EQ(writer->offsets[1024], 256u);
    ASSERT_EQ(gwavi_close(writer), 0);

    const auto file = FileCheck::ReadFile(dir.Path("long.avi"));
    EXPECT_EQ(U32(file, 48), 1025u);
    EXPECT_EQ(U32(file, 140), 1025u);
    // Each chunk is 8 + 256 = 264 bytes, so the index starts at 224 + 1025 × 264 = 270824 and
    // holds 1025 × 16 bytes.
    const size_t index = 224 + 1025 * (8 + 256);
    EXPECT_EQ(U32(file, index + 4), 1025u * 16);
    // The last entry's offset field is at byte 8 of entry 1024 and equals 4 + 1024 × 264 = 270340.
    EXPECT_EQ(U32(file, index + 8 + 16 * 1024 + 8), 4u + 1024 * (8 + 256)) << "last offset";
}

TEST(AviWriter, RefusalsAndTheirMessages)
{
    FileCheck::TempDir dir;
    const std::string missing = dir.Path("no-such-folder/f.avi");

    struct Case {
        const char* name;
        std::string path;
        uint32_t width, height, bpp, fps;
        std::string message;
    };
    // A width of 0x80000000 is 2147483648, one past the largest signed 32-bit value. A bpp of 8192
    // means 65536 bits, one past a 16-bit bit count. With fps 0 the open returns nothing and
    // prints nothing.
    const std::vector<Case> cases{
        {"fps 0 opens nothing and prints nothing", dir.Path("zero.avi"), 640, 480, 1, 0, ""},
        {"an uncreatable path", missing, 640, 480, 1, 25,
         "gwavi_open: failed to open file for writing: No such file or directory\n"},
        // Sizes that the headers cannot hold, or frames that hold no byte.
        {"no width", dir.Path("w0.avi"), 0, 480, 1, 25, "gwavi_open: a frame of 0 x 480 pixels cannot be recorded\n"},
        {"no height", dir.Path("h0.avi"), 640, 0, 3, 25, "gwavi_open: a frame of 640 x 0 pixels cannot be recorded\n"},
        {"a width the signed header field cannot hold", dir.Path("wide.avi"), 0x80000000u, 1, 1, 25,
         "gwavi_open: a frame of 2147483648 x 1 pixels cannot be recorded\n"},
        {"no bytes per pixel", dir.Path("b0.avi"), 640, 480, 0, 25,
         "gwavi_open: 0 bytes per pixel cannot be recorded\n"},
        {"a bit count past 16 bits", dir.Path("b8192.avi"), 1, 1, 8192, 25,
         "gwavi_open: 8192 bytes per pixel cannot be recorded\n"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        // Every refusal returns null, prints exactly its message and leaves no file behind.
        EXPECT_EQ(gwavi_open(c.path.c_str(), c.width, c.height, c.bpp, kGrey, c.fps), nullptr) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << c.name;
        EXPECT_FALSE(FileCheck::FileExists(c.path)) << c.name;
    }

    const unsigned char byte = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(gwavi_add_frame(nullptr, &byte, 1), -1);
    EXPECT_EQ(gwavi_close(nullptr), -1);
    // These two messages have no newline, so the captured text runs them together.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "gwavi and/or buffer argument cannot be NULLgwavi argument cannot be NULL");
}

TEST(AviWriter, HeaderWriteFailureReportsEachLevelAndReturnsNone)
{
    // /dev/full takes the buffered bytes and refuses them at the first seek,
    // which patches the avih size.
    testing::internal::CaptureStderr();
    // Each level of the header writing adds its own line, innermost first, and the open returns
    // null.
    EXPECT_EQ(gwavi_open("/dev/full", 640, 480, 1, kGrey, 25), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "write_avi_header (fseek): No space left on device\n"
              "write_avi_header_chunk: write_avi_header() failed\n"
              "gwavi_info: write_avi_header_chunk failed\n");
}

namespace {

// The allocator lets this many calls succeed. The post-decrement means that with 0 left, the very
// first call already fails.
int g_allocationsLeft = 0;

void* FailingZeroAllocate(size_t count, size_t size)
{
    return g_allocationsLeft-- > 0 ? std::calloc(count, size) : nullptr;
}
// Every reallocation fails, so the offsets table can never grow.
void* FailingReallocate(void*, size_t) { return nullptr; }

} // namespace

TEST(AviWriter, AllocationFailuresLeaveNoFileOrWriteNothingForTheFrame)
{
    FileCheck::TempDir dir;
    // The writer takes its zeroing allocation, reallocation and release through this table instead
    // of the C library's defaults.
    const AviAllocator failing{FailingZeroAllocate, FailingReallocate, std::free};

    struct OpenCase {
        int allocationsThatSucceed;
        const char* message;
    };
    // With 0 allocations allowed, the writer's own structure fails. With 1, the structure succeeds
    // and its offsets table fails.
    for (const OpenCase& c : {OpenCase{0, "gwavi_open: could not allocate memoryi for gwavi structure\n"},
                              OpenCase{1, "gwavi_info: could not allocate memory for gwavi offsets table\n"}}) {
        const std::string path = dir.Path("state.avi");
        g_allocationsLeft = c.allocationsThatSucceed;
        testing::internal::CaptureStderr();
        EXPECT_EQ(gwavi_open(path.c_str(), 64, 64, 1, kGrey, 25, failing), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        EXPECT_FALSE(FileCheck::FileExists(path)) << "a writer without its state removes its file";
    }

    // A table that cannot grow refuses the frame before writing any of it; the
    // frames already added still make a complete file.
    const std::string path = dir.Path("table.avi");
    // Two allocations cover the writer and its table, so the first 1024 frames fit. The 1025th
    // needs a reallocation, which fails.
    g_allocationsLeft = 2;
    AviWriter* writer = gwavi_open(path.c_str(), 16, 16, 1, kGrey, 25, failing);
    ASSERT_NE(writer, nullptr);
    const auto frame = Frame(256, 5);
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(gwavi_add_frame(writer, frame.data(), frame.size()), 0);
    // Flushing makes the file on disk hold every buffered byte, so the size comparison around the
    // refused frame is exact.
    std::fflush(writer->file);
    const auto sizeBefore = FileCheck::ReadFile(path).size();
    testing::internal::CaptureStderr();
    EXPECT_EQ(gwavi_add_frame(writer, frame.data(), frame.size()), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "gwavi_add_frame: could not grow the offsets table\n");
    std::fflush(writer->file);
    EXPECT_EQ(FileCheck::ReadFile(path).size(), sizeBefore);
    EXPECT_EQ(writer->frameCount, 1024u);
    // Neither the writer's count nor the stream header's length moved for the refused frame.
    EXPECT_EQ(writer->streamHeader.length, 1024u);
    ASSERT_EQ(gwavi_close(writer), 0);
    const auto file = FileCheck::ReadFile(path);
    EXPECT_EQ(U32(file, 48), 1024u);
    // The RIFF size equals the file size minus 8, so the close still produced a complete file.
    EXPECT_EQ(U32(file, 4), file.size() - 8);
}

TEST(AviWriter, FramesWhoseSizesNoLongerFit32BitsAreRefusedUnwritten)
{
    FileCheck::TempDir dir;
    const std::string path = dir.Path("big.avi");
    AviWriter* writer = gwavi_open(path.c_str(), 16, 16, 1, kGrey, 25);
    ASSERT_NE(writer, nullptr);
    // The writer refuses these sizes before it reads a byte of the data.
    const unsigned char small[4] = {};
    struct Case {
        size_t n;
        const char* message;
    };
    // 0xFFFFFFFD pads up to 0x100000000, which needs 33 bits. 0xFFFFFFFC is already a multiple of
    // four and fits a chunk size, but adding it to the headers would carry the file past 4 GiB.
    const std::vector<Case> cases{
        {0xFFFFFFFDull, "gwavi_add_frame: frame of 4294967293 bytes does not fit in a 32-bit chunk size\n"},
        {0x100000000ull, "gwavi_add_frame: frame of 4294967296 bytes does not fit in a 32-bit chunk size\n"},
        {0xFFFFFFFCull, "gwavi_add_frame: the file would exceed the 4 GiB that its sizes can describe\n"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(gwavi_add_frame(writer, small, c.n), -1) << c.n;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    }
    // The running total counts: a file already near the limit takes no more.
    writer->moviBytes = 0xFFFFFFFFull - 220 - 8 - 8 - 256;
    testing::internal::CaptureStderr();
    const auto frame = Frame(256, 0);
    EXPECT_EQ(gwavi_add_frame(writer, frame.data(), frame.size()), -1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(writer->frameCount, 0u);
    // The value 4 is the movi fourcc alone, the same as a list with no frames, so the next frame
    // is measured from an empty list.
    writer->moviBytes = 4;

    ASSERT_EQ(gwavi_add_frame(writer, frame.data(), frame.size()), 0);
    ASSERT_EQ(gwavi_close(writer), 0);
    const auto file = FileCheck::ReadFile(path);
    // 224 header bytes, plus one 264-byte chunk, plus the 8-byte idx1 header and one 16-byte
    // entry, gives 512.
    EXPECT_EQ(file.size(), 224u + 8 + 256 + 8 + 16);
    EXPECT_EQ(U32(file, 48), 1u);
}

TEST(AviWriter, AFrameWriteFailureIsReportedAndTheCloseDoesNotClaimSuccess)
{
    FileCheck::TempDir dir;
    AviWriter* writer = gwavi_open(dir.Path("full.avi").c_str(), 640, 480, 1, kGrey, 25);
    ASSERT_NE(writer, nullptr);
    // The disk fills up under the writer.
    std::fclose(writer->file);
    // From here on every write to the file fails.
    writer->file = std::fopen("/dev/full", "wb+");
    ASSERT_NE(writer->file, nullptr);

    const auto frame = Frame(307200, 3);
    testing::internal::CaptureStderr();
    EXPECT_EQ(gwavi_add_frame(writer, frame.data(), frame.size()), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "gwavi_add_frame: fwrite() failed\n");

    testing::internal::CaptureStderr();
    EXPECT_EQ(gwavi_close(writer), -1);
    const std::string messages = testing::internal::GetCapturedStderr();
    // rfind with position 0 tests only for a prefix, so further lines may follow the first.
    EXPECT_EQ(messages.rfind("gwavi_close: a frame was not completely written\n", 0), 0u) << messages;
}

namespace {

// A picture's rows as a writer is given them: top row first in memory or
// bottom row first, each at the given stride (the rest of a stride is 0xEE).
struct StoredRows {
    std::vector<unsigned char> memory;
    // rows points into memory, so these rows can be read only while memory keeps its buffer.
    AviFrameRows rows;
};

// Example: 20 rows at stride 100, bottom up. Picture row 0 lands at 1900 and row 19 at 0, so first
// is data and step is +100. Top down, first is data + 19 × 100 and step is −100. Both ways the
// writer reads the bottom row first.
StoredRows RowsStored(const std::vector<unsigned char>& picture, size_t rowBytes, size_t stride, bool bottomUpInMemory,
                      size_t filePadding)
{
    const size_t count = picture.size() / rowBytes;
    // Filling with 0xEE makes the bytes past rowBytes in each stride non-zero. Any of them
    // reaching the file would break the comparison with the gathered frame.
    StoredRows stored{std::vector<unsigned char>(count * stride, 0xEE), {}};
    for (size_t row = 0; row < count; ++row) {
        const size_t at = bottomUpInMemory ? count - 1 - row : row;
        std::copy_n(picture.begin() + static_cast<ptrdiff_t>(row * rowBytes), rowBytes,
                    stored.memory.begin() + static_cast<ptrdiff_t>(at * stride));
    }
    stored.rows.count = count;
    stored.rows.rowBytes = rowBytes;
    // rowPadding counts zero bytes the writer adds after each row in the file; the memory holds no
    // such bytes.
    stored.rows.rowPadding = filePadding;
    // The file takes the bottom row first.
    stored.rows.first = bottomUpInMemory ? stored.memory.data() : stored.memory.data() + (count - 1) * stride;
    stored.rows.step = bottomUpInMemory ? static_cast<ptrdiff_t>(stride) : -static_cast<ptrdiff_t>(stride);
    return stored;
}

// The same picture gathered into one block, bottom row first, rows padded.
std::vector<unsigned char> GatheredBottomUp(const std::vector<unsigned char>& picture, size_t rowBytes, size_t padding)
{
    const size_t count = picture.size() / rowBytes;
    std::vector<unsigned char> gathered;
    // The condition row-- > 0 walks from count − 1 down to 0 without an unsigned wrap.
    for (size_t row = count; row-- > 0;) {
        gathered.insert(gathered.end(), picture.begin() + static_cast<ptrdiff_t>(row * rowBytes),
                        picture.begin() + static_cast<ptrdiff_t>((row + 1) * rowBytes));
        gathered.insert(gathered.end(), padding, 0);
    }
    return gathered;
}

} // namespace

TEST(AviWriter, RowsWrittenWhereTheyAreGiveTheFileOfTheGatheredFrame)
{
    FileCheck::TempDir dir;
    struct Case {
        const char* name;
        uint32_t width, height;
        size_t stride;
        bool bottomUpInMemory;
    };
    // 601 rows pass several batches of rows per system call; an odd width pads every row.
    const std::vector<Case> cases{
        {"top down, packed, padded in the file", 31, 601, 93, false},
        {"bottom up at a wider stride", 32, 20, 100, true},
        {"one row", 5, 1, 15, false},
    };
    for (const Case& c : cases) {
        const size_t rowBytes = size_t{c.width} * 3;
        // Rounds each row up to a multiple of four. Width 31 gives 93 bytes and 3 of padding,
        // width 32 gives 96 and 0, and width 5 gives 15 and 1.
        const size_t padding = (4 - rowBytes % 4) % 4;
        const std::vector<unsigned char> first = Frame(rowBytes * c.height, 1);
        const std::vector<unsigned char> second = Frame(rowBytes * c.height, 2);

        const std::string expectedPath = dir.Path(std::string(c.name) + " gathered.avi");
        // A reference file is recorded from whole, gathered frames, and the row-wise file must
        // equal it byte for byte.
        const auto expected = Record(expectedPath, c.width, c.height, 3, kUncompressed, 25,
                                     {GatheredBottomUp(first, rowBytes, padding),
                                      GatheredBottomUp(second, rowBytes, padding)});

        const std::string path = dir.Path(std::string(c.name) + ".avi");
        // Stderr is captured and discarded, since only the file's bytes are compared.
        testing::internal::CaptureStderr();
        AviWriter* writer = gwavi_open(path.c_str(), c.width, c.height, 3, kUncompressed, 25);
        ASSERT_NE(writer, nullptr) << c.name;
        for (const auto* picture : {&first, &second}) {
            const StoredRows stored = RowsStored(*picture, rowBytes, c.stride, c.bottomUpInMemory, padding);
            EXPECT_EQ(gwavi_add_frame_rows(writer, stored.rows), 0) << c.name;
        }
        EXPECT_EQ(gwavi_close(writer), 0) << c.name;
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(FileCheck::ReadFile(path) == expected) << c.name;
    }
}

TEST(AviWriter, RowRefusalsAndWriteFailures)
{
    FileCheck::TempDir dir;
    AviWriter* writer = gwavi_open(dir.Path("rows.avi").c_str(), 640, 480, 1, kGrey, 25);
    ASSERT_NE(writer, nullptr);
    const std::vector<unsigned char> row(640, 7);
    struct Case {
        const char* name;
        AviFrameRows rows;
        std::string message;
    };
    // The count comes third and the bytes per row fourth, as the messages show: 2^23 rows × 640
    // bytes = 5368709120.
    const std::vector<Case> cases{
        {"rows but no memory", {nullptr, 640, 480, 640, 0}, "gwavi and/or buffer argument cannot be NULL"},
        {"more padding than a word needs", {row.data(), 0, 480, 640, 4}, "gwavi_add_frame: rows padded by 4 bytes\n"},
        // Rows whose total size wraps around: refused before anything is read.
        {"a size past the address space", {row.data(), 0, size_t{1} << 62, size_t{1} << 3, 0},
         "gwavi_add_frame: frame of 4611686018427387904 rows does not fit in a 32-bit chunk size\n"},
        {"a size past 32 bits", {row.data(), 0, size_t{1} << 23, 640, 0},
         "gwavi_add_frame: frame of 5368709120 bytes does not fit in a 32-bit chunk size\n"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(gwavi_add_frame_rows(writer, c.rows), -1) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << c.name;
    }
    // None of the refused calls reached the frame count.
    EXPECT_EQ(writer->frameCount, 0u) << "nothing refused is counted";

    // The disk fills up under the writer.
    std::fclose(writer->file);
    writer->file = std::fopen("/dev/full", "wb+");
    ASSERT_NE(writer->file, nullptr);
    testing::internal::CaptureStderr();
    // A step of 0 lets one 640-byte row stand for all 480 rows.
    EXPECT_EQ(gwavi_add_frame_rows(writer, {row.data(), 0, 480, 640, 0}), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "gwavi_add_frame: fwrite() failed\n");
    testing::internal::CaptureStderr();
    // After the failed frame, close reports failure as well.
    EXPECT_EQ(gwavi_close(writer), -1);
    testing::internal::GetCapturedStderr();
}

TEST(AviWriterReaders, FfprobeAndFfmpegAcceptGreyAndColourFiles)
{
    const auto ffprobe = FileCheck::FindTool("ffprobe");
    const auto ffmpeg = FileCheck::FindTool("ffmpeg");
    // The test is skipped when either tool is missing.
    SKIP_WITHOUT(ffprobe && ffmpeg, "ffmpeg");

    struct Case {
        const char* name;
        uint32_t bpp;
        const char* fourcc;
        const char* codecTag;
        const char* pixelFormat;
    };
    FileCheck::TempDir dir;
    // Grey files must carry the GREY tag as gray pixels. Files with a zero fourcc show as
    // [0][0][0][0] with bgr24 pixels.
    for (const Case& c : {Case{"grey", 1, kGrey, "GREY", "gray"}, Case{"colour", 3, kUncompressed, "[0][0][0][0]", "bgr24"}}) {
        const std::string path = dir.Path(std::string(c.name) + ".avi");
        std::vector<std::vector<unsigned char>> frames;
        for (unsigned char i = 0; i < 5; ++i)
            frames.push_back(Frame(320 * 240 * c.bpp, i));
        Record(path, 320, 240, c.bpp, c.fourcc, 25, frames);

        // With -count_frames, ffprobe decodes the stream and reports nb_read_frames next to the
        // header's nb_frames, and both must be 5.
        const auto probe = FileCheck::Run({*ffprobe, "-v", "error", "-count_frames", "-select_streams", "v:0",
                                           "-show_entries",
                                           "stream=codec_name,codec_tag_string,width,height,pix_fmt,nb_frames,"
                                           "nb_read_frames",
                                           "-of", "default=noprint_wrappers=1", path});
        EXPECT_EQ(probe.exitCode, 0) << c.name << ": " << probe.err;
        EXPECT_EQ(probe.err, "") << c.name;
        EXPECT_EQ(probe.out, std::string("codec_name=rawvideo\ncodec_tag_string=") + c.codecTag +
                                 "\nwidth=320\nheight=240\npix_fmt=" + c.pixelFormat +
                                 "\nnb_frames=5\nnb_read_frames=5\n")
            << c.name;

        // Decoding to the null muxer at error level must print nothing, so any complaint about the
        // file fails the test.
        const auto decode = FileCheck::Run({*ffmpeg, "-nostdin", "-v", "error", "-i", path, "-f", "null", "-"});
        EXPECT_EQ(decode.exitCode, 0) << c.name;
        EXPECT_EQ(decode.out + decode.err, "") << c.name;
    }
}
