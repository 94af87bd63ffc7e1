/*
 * Tests an encoder that records frames of a fixed width, height and colour code into AVI files, by
 * building frames in memory and reading the resulting files back. Each frame comes from a Picture
 * whose bytes depend on row and seed, placed in a Buffer at the layout, line order and stride
 * under test. An encoder is constructed, Open names its file, AddFrame or WriteFrame appends, and
 * Close or the destructor completes it; an optional fifth constructor argument sets a byte limit
 * past which the recording goes on in numbered parts. The first group checks refusals, errors and
 * byte-exact output against the writer's own functions; the second decodes files with ffprobe and
 * ffmpeg and is skipped without them.
 */
#include "core/Exception.h"
#include "core/SharedPtr.h"
#include "imaging/Buffer.h"
#include "imaging/BufferPtr.h"
#include "imaging/BufferSharedPtr.h"
#include "imaging/BufferTracker.h"
#include "imaging/FileCheck.h"
#include "imaging/AviWriter.h"
#include "imaging/VideoEncoder.h"
#include "support/ErrorMessage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace CVynUSB3;
using FileCheck::U32;

namespace {

using Code = VideoEncoder::ColorCode;

// Pixels of one picture, packed, top row first.
struct Picture {
    // Width in pixels; one packed row holds width times channels bytes.
    uint32_t width;
    uint32_t height;
    uint32_t channels;
    std::vector<uint8_t> pixels;
};

// Every row and every frame differs, so a frame upside down or out of place shows.
Picture MakePicture(uint32_t width, uint32_t height, uint32_t channels, unsigned seed)
{
    // Widened to size_t before multiplying, so the product is not taken in 32 bits.
    Picture picture{width, height, channels, std::vector<uint8_t>(size_t{width} * height * channels)};
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        // Row of byte i: with width 32 and one channel, byte 70 lies in row 2.
        const size_t row = i / (size_t{width} * channels);
        // Mixes seed, row and position and wraps to 8 bits: seed 1, row 2, byte 70 gives 41 + 26 +
        // 210 = 277, stored as 21.
        picture.pixels[i] = static_cast<uint8_t>(seed * 41 + row * 13 + i * 3);
    }
    return picture;
}

// A frame holding the picture in the given layout: its rows in the order the
// line order says, each at the descriptor's stride.
BufferPtr FrameOf(const Picture& picture, ColorCoding coding, ImageFormat format = ImageFormat::Raw,
                  LineOrder order = LineOrder::TopToBottom, uint8_t unusedBytes = 0xEE)
{
    ImageDescriptor layout;
    layout.Init(picture.width, picture.height, coding, format);
    layout.BitmapLineOrder = order;
    auto* frame = new Buffer(layout);
    // Every byte starts as unusedBytes, so bytes between or after the rows keep a known fill: 0xEE
    // by default, 0 where a test needs zero padding.
    std::vector<uint8_t> body(layout.BodySize, unusedBytes);
    const size_t rowBytes = size_t{picture.width} * picture.channels;
    // A stride shorter than a packed row would let rows overwrite each other, so then no row is
    // copied and the body holds only fill bytes.
    for (size_t row = 0; row < picture.height && rowBytes <= layout.Stride; ++row) {
        // Bottom-up order stores picture row 0 in the last stored row, reversing the rows in
        // memory.
        const size_t stored = order == LineOrder::BottomToTop ? picture.height - 1 - row : row;
        std::memcpy(body.data() + stored * layout.Stride, picture.pixels.data() + row * rowBytes, rowBytes);
    }
    // The whole BodySize is appended, padding and fill included.
    frame->Append(body.data(), body.size());
    // The heap Buffer is handed to the shared pointer together with an empty tracker.
    return BufferPtr(BufferSharedPtr(frame, SharedPtr<BufferTracker>()));
}

BufferPtr FrameWithoutBody(uint32_t width, uint32_t height)
{
    ImageDescriptor layout;
    layout.Init(width, height, ColorCoding::Mono8, ImageFormat::Raw);
    // Zeroing both sizes keeps geometry and coding valid, so only the body check can refuse this
    // frame.
    layout.BodySize = 0;
    layout.TotalSize = 0;
    return BufferPtr(BufferSharedPtr(new Buffer(layout), SharedPtr<BufferTracker>()));
}

// A grey frame whose descriptor claims rows every `stride` bytes, over a
// body of packed rows.
BufferPtr FrameWithStride(uint32_t width, uint32_t height, uint64_t stride)
{
    ImageDescriptor layout;
    layout.Init(width, height, ColorCoding::Mono8, ImageFormat::Raw);
    layout.Stride = stride;
    auto* frame = new Buffer(layout);
    // The body is BodySize from Init, that is packed rows, not stride times height: stride 34 on
    // 32 x 16 needs 15 x 34 + 32 = 542 bytes of a 512-byte body, and stride 31 is below the
    // 32-byte row.
    const std::vector<uint8_t> body(layout.BodySize, 0x11);
    frame->Append(body.data(), body.size());
    return BufferPtr(BufferSharedPtr(frame, SharedPtr<BufferTracker>()));
}

using VynTestSupport::MessageOf;

// Reads the 32-bit value at byte 48 of the whole file; the tests compare it with the number of
// frames added, 0 after a refusal.
uint32_t FramesInHeader(const std::string& path) { return U32(FileCheck::ReadFile(path), 48); }

} // namespace

TEST(VideoEncoder, GeometryAndChannelsFollowTheColourCode)
{
    struct Case {
        Code code;
        uint32_t channels;
        bool mono;
    };
    // The third case is a code value outside the two named ones; the encoder is expected to treat
    // it like grey, with one channel and mono.
    for (const Case& c : {Case{Code::Color, 3, false}, Case{Code::Grey, 1, true}, Case{static_cast<Code>(2), 1, true}}) {
        const VideoEncoder encoder(640, 480, c.code, 25);
        EXPECT_EQ(encoder.GetWidth(), 640u);
        EXPECT_EQ(encoder.GetHeight(), 480u);
        EXPECT_EQ(encoder.GetFPS(), 25u);
        EXPECT_EQ(encoder.GetChannels(), c.channels) << static_cast<uint32_t>(c.code);
        EXPECT_EQ(encoder.IsMono(), c.mono) << static_cast<uint32_t>(c.code);
    }
}

TEST(VideoEncoder, AddFrameChecksSizeThenCodingThenBodyAndWritesNothingWhenRefused)
{
    // Messages are matched exactly, so a changed text in the encoder fails these cases.
    const std::wstring size = L"Buffer dimensions mismatch";
    const std::wstring coding = L"Buffer color coding is not compatible with VideoEncoder color coding";
    const std::wstring empty = L"Input buffer is an empty buffer";
    struct Case {
        const char* name;
        Code code;
        BufferPtr frame;
        std::wstring message;
    };
    // Each case passes the checks before the one it fails, except the first, which fails both size
    // and coding and must report size, showing size is checked first; an empty handle also reports
    // size.
    const std::vector<Case> cases{
        {"a row too many, in a wrong coding", Code::Grey, FrameOf(MakePicture(32, 17, 3, 0), ColorCoding::BGR24), size},
        {"an empty handle", Code::Grey, BufferPtr(), size},
        {"colour into grey", Code::Grey, FrameOf(MakePicture(32, 16, 3, 0), ColorCoding::BGR24), coding},
        {"another grey coding", Code::Grey, FrameOf(MakePicture(32, 16, 2, 0), ColorCoding::Mono16), coding},
        {"grey into colour", Code::Color, FrameOf(MakePicture(32, 16, 1, 0), ColorCoding::Mono8), coding},
        {"another colour coding", Code::Color, FrameOf(MakePicture(32, 16, 3, 0), ColorCoding::RGB24), coding},
        {"no body", Code::Grey, FrameWithoutBody(32, 16), empty},
        // 16 rows of this stride span 2^64 + 1 bytes: multiplied in 64 bits
        // they would seem to need 1 byte, and rows far outside the frame be read.
        {"a stride whose rows wrap around 64 bits", Code::Grey,
         FrameWithStride(32, 16, (~uint64_t{0} - 30) / 15), size},
        {"a stride that overlaps the rows", Code::Grey, FrameWithStride(32, 16, 31), size},
        {"a body one row short at its stride", Code::Grey, FrameWithStride(32, 16, 34), size},
    };
    FileCheck::TempDir dir;
    for (const Case& c : cases) {
        // Every case reuses this path; each Open replaces the previous case's file.
        const std::string path = dir.Path("refused.avi");
        VideoEncoder encoder(32, 16, c.code, 25);
        encoder.Open(path);
        try {
            encoder.AddFrame(c.frame);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const ArgumentException& error) {
            EXPECT_EQ(error.GetMessage(), c.message) << c.name;
            // No argument name is attached to these refusals.
            EXPECT_STREQ(error.GetArgumentName(), L"") << c.name;
        }
        // Close after a refused frame must still complete the file so its header can be read.
        encoder.Close();
        // Zero frames in the header shows a refused frame wrote nothing.
        EXPECT_EQ(FramesInHeader(path), 0u) << c.name;
    }
}

TEST(VideoEncoder, FileFailuresAreInvalidOperationsWithTheEncodersTexts)
{
    FileCheck::TempDir dir;
    const auto frame = FrameOf(MakePicture(32, 16, 1, 0), ColorCoding::Mono8);
    struct Case {
        const char* name;
        uint32_t fps;
        // A plain function pointer; the captureless lambdas below convert to it.
        void (*action)(VideoEncoder&, const std::string& folder, const BufferPtr& frame);
        std::wstring message;
    };
    const std::vector<Case> cases{
        {"a file that cannot be created", 25,
         [](VideoEncoder& e, const std::string& folder, const BufferPtr&) { e.Open(folder + "/missing/f.avi"); },
         L"VideoEncoder: Error opening output file"},
        {"a folder of that name", 25,
         [](VideoEncoder& e, const std::string& folder, const BufferPtr&) {
             // A directory at the target name makes opening fail; the last check of the test
             // confirms Open left it in place.
             std::filesystem::create_directory(folder + "/folder.avi");
             e.Open(folder + "/folder.avi");
         },
         L"VideoEncoder: Error opening output file"},
        {"fps 0", 0, [](VideoEncoder& e, const std::string& folder, const BufferPtr&) { e.Open(folder + "/f.avi"); },
         L"VideoEncoder: Error opening output file"},
        {"close without a file", 25, [](VideoEncoder& e, const std::string&, const BufferPtr&) { e.Close(); },
         L"VideoEncoder: Error closing output file"},
        {"a frame without a file", 25,
         [](VideoEncoder& e, const std::string&, const BufferPtr& f) { e.AddFrame(f); },
         L"VideoEncoder: Error adding frame"},
    };
    for (const Case& c : cases) {
        VideoEncoder encoder(32, 16, Code::Grey, c.fps);
        // Anything the encoder prints to stderr while failing is captured and discarded.
        testing::internal::CaptureStderr();
        try {
            // dir.Path("") yields the folder itself, to which each action appends its own name.
            c.action(encoder, dir.Path(""), frame);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const InvalidOperationException& error) {
            EXPECT_EQ(error.GetMessage(), c.message) << c.name;
        }
        testing::internal::GetCapturedStderr();
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path("folder.avi"))) << "a folder is not replaced";
}

TEST(VideoEncoder, ARecordingWithoutPixelsIsRefusedWhenOpened)
{
    FileCheck::TempDir dir;
    struct Case {
        uint32_t width, height;
        Code code;
    };
    // The constructor accepts a zero width, height or both; only Open refuses them.
    for (const Case& c : {Case{0, 16, Code::Color}, Case{32, 0, Code::Grey}, Case{0, 0, Code::Grey}}) {
        const std::string path = dir.Path("empty.avi");
        VideoEncoder encoder(c.width, c.height, c.code, 25);
        testing::internal::CaptureStderr();
        EXPECT_EQ(MessageOf([&] { encoder.Open(path); }), L"VideoEncoder: Error opening output file")
            << c.width << " x " << c.height;
        // The stderr text explains the refusal, and the next check shows no file is left on disk.
        EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot be recorded"), std::string::npos);
        EXPECT_FALSE(FileCheck::FileExists(path)) << c.width << " x " << c.height;
    }
}

// Every layout of one picture gives the same file, byte for byte: the one
// the writer makes of the rows gathered bottom up (colour) or top down (grey).
TEST(VideoEncoder, EveryRowLayoutOfAPictureRecordsTheSameBytes)
{
    FileCheck::TempDir dir;
    struct Layout {
        ImageFormat format;
        LineOrder order;
    };
    const std::vector<Layout> layouts{{ImageFormat::Raw, LineOrder::TopToBottom},
                                      {ImageFormat::Bitmap, LineOrder::BottomToTop},
                                      {ImageFormat::Bitmap, LineOrder::TopToBottom}};
    for (const bool colour : {true, false}) {
        const uint32_t width = 30;
        const uint32_t height = 7;
        const uint32_t channels = colour ? 3 : 1;
        const size_t rowBytes = size_t{width} * channels;
        // Colour rows are padded to a multiple of 4 bytes: 30 pixels x 3 = 90 bytes, plus 2 zero
        // bytes gives 92; grey rows get none.
        const size_t padding = colour ? (4 - rowBytes % 4) % 4 : 0;
        const std::vector<Picture> pictures{MakePicture(width, height, channels, 1), MakePicture(width, height, channels, 2)};

        const std::string expectedPath = dir.Path("gathered.avi");
        // The reference file is written directly through the writer, with the geometry, channel
        // count and rate the encoder gets.
        AviWriter* writer = gwavi_open(expectedPath.c_str(), width, height, channels,
                                       colour ? "\0\0\0\0" : "GREY", 25);
        ASSERT_NE(writer, nullptr);
        for (const Picture& picture : pictures) {
            std::vector<uint8_t> gathered;
            for (size_t i = 0; i < height; ++i) {
                // With height 7, colour takes rows 6 down to 0 and grey rows 0 up to 6.
                const size_t row = colour ? height - 1 - i : i;
                const auto begin = picture.pixels.begin() + static_cast<ptrdiff_t>(row * rowBytes);
                gathered.insert(gathered.end(), begin, begin + static_cast<ptrdiff_t>(rowBytes));
                gathered.insert(gathered.end(), padding, 0);
            }
            testing::internal::CaptureStderr();
            // Each gathered frame is 7 x 92 = 644 bytes in colour and 7 x 30 = 210 in grey.
            ASSERT_EQ(gwavi_add_frame(writer, gathered.data(), gathered.size()), 0);
            testing::internal::GetCapturedStderr();
        }
        ASSERT_EQ(gwavi_close(writer), 0);
        const auto expected = FileCheck::ReadFile(expectedPath);

        for (const Layout& layout : layouts) {
            // Every layout writes to this one path, replaced by each Open.
            const std::string path = dir.Path("layout.avi");
            VideoEncoder encoder(width, height, colour ? Code::Color : Code::Grey, 25);
            encoder.Open(path);
            testing::internal::CaptureStderr();
            for (const Picture& picture : pictures)
                // Zero row padding, as a converted frame has it: a frame already in
                // the file's layout is written as it is, padding included.
                encoder.AddFrame(FrameOf(picture, colour ? ColorCoding::BGR24 : ColorCoding::Mono8, layout.format,
                                         layout.order, 0));
            testing::internal::GetCapturedStderr();
            encoder.Close();
            // Byte equality covers headers, index and frames together, so any difference in how a
            // layout is converted shows.
            EXPECT_TRUE(FileCheck::ReadFile(path) == expected)
                << (colour ? "colour, " : "grey, ") << (layout.format == ImageFormat::Raw ? "raw" : "bitmap")
                << (layout.order == LineOrder::BottomToTop ? ", bottom up" : ", top down");
        }
    }
}

TEST(VideoEncoder, ARefusedWriteDoesNotCountTowardThePartLimit)
{
    FileCheck::TempDir dir;
    const std::string path = dir.Path("rec.avi");
    // A 1500-byte part limit: two 512-byte frames fit in one file.
    VideoEncoder encoder(32, 16, Code::Grey, 25, 1500);
    encoder.Open(path);
    // The writer refuses a frame its 32-bit sizes cannot describe before it reads a byte.
    const uint8_t byte = 0;
    testing::internal::CaptureStderr();
    // 0x100000000 is 2^32, one past what 32 bits hold; the call must fail before reading past the
    // single byte it points at.
    EXPECT_EQ(MessageOf([&] { encoder.WriteFrame(&byte, 0x100000000ull); }), L"VideoEncoder: Error adding frame");
    testing::internal::GetCapturedStderr();
    encoder.AddFrame(FrameOf(MakePicture(32, 16, 1, 1), ColorCoding::Mono8));
    encoder.AddFrame(FrameOf(MakePicture(32, 16, 1, 2), ColorCoding::Mono8));
    encoder.Close();

    // Only the two accepted frames count; had the refused size counted toward the limit, the
    // recording would have gone on in numbered parts, which the next checks exclude.
    EXPECT_EQ(FramesInHeader(path), 2u);
    EXPECT_FALSE(FileCheck::FileExists(dir.Path("rec-0000.avi")));
    EXPECT_FALSE(FileCheck::FileExists(dir.Path("rec-0001.avi")));
}

TEST(VideoEncoder, DestroyingAnOpenEncoderCompletesTheFileAndOneWithoutFileSaysNothing)
{
    FileCheck::TempDir dir;
    const std::string path = dir.Path("left-open.avi");
    {
        VideoEncoder encoder(32, 16, Code::Grey, 25);
        encoder.Open(path);
        encoder.AddFrame(FrameOf(MakePicture(32, 16, 1, 1), ColorCoding::Mono8));
        encoder.AddFrame(FrameOf(MakePicture(32, 16, 1, 2), ColorCoding::Mono8));
    }
    // Read after the encoder went out of scope without Close.
    const auto file = FileCheck::ReadFile(path);
    EXPECT_EQ(U32(file, 48), 2u);
    // The value at byte 4 equals the file length less 8 only once the file has been completed.
    EXPECT_EQ(U32(file, 4), file.size() - 8);

    testing::internal::CaptureStderr();
    {
        VideoEncoder closed(32, 16, Code::Grey, 25);
        closed.Open(dir.Path("closed.avi"));
        closed.Close();
        VideoEncoder neverOpened(32, 16, Code::Color, 25);
    }
    // Destroying a closed or a never-opened encoder prints nothing.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

namespace {

// Paths of the two tools found on the system.
struct Readers {
    std::string ffprobe;
    std::string ffmpeg;
};

uint32_t CountedFrames(const Readers& readers, const std::string& path)
{
    const auto probe = FileCheck::Run({readers.ffprobe, "-v", "error", "-count_frames", "-select_streams", "v:0",
                                       "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", path});
    EXPECT_EQ(probe.exitCode, 0) << path << ": " << probe.err;
    EXPECT_EQ(probe.err, "") << path;
    // Empty output counts as 0 frames instead of making std::stoul throw.
    return static_cast<uint32_t>(std::stoul(probe.out.empty() ? "0" : probe.out));
}

// Every frame of the file as ffmpeg decodes it: packed rows, top row first.
std::string Decoded(const Readers& readers, const std::string& path, const char* pixelFormat)
{
    const auto decode = FileCheck::Run(
        {readers.ffmpeg, "-nostdin", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", pixelFormat, "-"});
    EXPECT_EQ(decode.exitCode, 0) << path << ": " << decode.err;
    EXPECT_EQ(decode.err, "") << path;
    return decode.out;
}

// The expected decode: each picture's packed top-down bytes, in the order the frames were added.
std::string Concatenated(const std::vector<Picture>& pictures)
{
    std::string bytes;
    for (const Picture& picture : pictures)
        bytes.append(picture.pixels.begin(), picture.pixels.end());
    return bytes;
}

} // namespace

// Skips the test when either tool is missing; it declares locals, so it is used once, at the start
// of a test body.
#define REQUIRE_READERS(readers)                                                                               \
    const auto ffprobePath = FileCheck::FindTool("ffprobe");                                                   \
    const auto ffmpegPath = FileCheck::FindTool("ffmpeg");                                                     \
    SKIP_WITHOUT(ffprobePath && ffmpegPath, "ffmpeg");                                                         \
    const Readers readers{*ffprobePath, *ffmpegPath}

TEST(VideoEncoderReaders, FfmpegDecodesGreyAndColourRecordingsRightSideUp)
{
    REQUIRE_READERS(readers);
    struct Case {
        const char* name;
        uint32_t width;
        ColorCoding coding;
        ImageFormat format;
        LineOrder order;
    };
    // Odd widths give rows that are padded in a BMP frame and in a 24-bit DIB.
    const std::vector<Case> cases{
        {"grey raw frames", 32, ColorCoding::Mono8, ImageFormat::Raw, LineOrder::TopToBottom},
        {"grey bitmap frames stored bottom up", 30, ColorCoding::Mono8, ImageFormat::Bitmap, LineOrder::BottomToTop},
        {"grey bitmap frames stored top down", 30, ColorCoding::Mono8, ImageFormat::Bitmap, LineOrder::TopToBottom},
        {"colour raw frames", 30, ColorCoding::BGR24, ImageFormat::Raw, LineOrder::TopToBottom},
        {"colour bitmap frames stored bottom up", 32, ColorCoding::BGR24, ImageFormat::Bitmap, LineOrder::BottomToTop},
        {"colour bitmap frames stored top down", 30, ColorCoding::BGR24, ImageFormat::Bitmap, LineOrder::TopToBottom},
    };
    FileCheck::TempDir dir;
    for (const Case& c : cases) {
        // BGR24 is the only colour coding here; it is recorded with the colour code and decoded as
        // bgr24.
        const bool colour = c.coding == ColorCoding::BGR24;
        const uint32_t height = 20;
        const std::string path = dir.Path(std::string(c.name) + ".avi");
        std::vector<Picture> pictures;
        VideoEncoder encoder(c.width, height, colour ? Code::Color : Code::Grey, 25);
        encoder.Open(path);
        for (unsigned i = 0; i < 3; ++i) {
            pictures.push_back(MakePicture(c.width, height, colour ? 3 : 1, i));
            // Each picture is kept so the expected decode can be built from the same bytes.
            encoder.AddFrame(FrameOf(pictures.back(), c.coding, c.format, c.order));
        }
        encoder.Close();

        EXPECT_EQ(CountedFrames(readers, path), 3u) << c.name;
        // Decoding to packed top-down rows and comparing with the pictures shows the rows came out
        // right side up in both codings.
        EXPECT_TRUE(Decoded(readers, path, colour ? "bgr24" : "gray") == Concatenated(pictures)) << c.name;
    }
}

TEST(VideoEncoderReaders, ALongRecordingGoesOnInNumberedPartsThatFfprobeCounts)
{
    REQUIRE_READERS(readers);
    struct Case {
        const char* name;
        std::string opened;
        std::vector<std::string> parts;
    };
    // A dot in a folder name does not start an extension.
    const std::vector<Case> cases{
        {"with an extension", "run.d/rec.avi",
         {"run.d/rec-0000.avi", "run.d/rec-0001.avi", "run.d/rec-0002.avi", "run.d/rec-0003.avi"}},
        {"without one", "run.d/rec", {"run.d/rec-0000", "run.d/rec-0001", "run.d/rec-0002", "run.d/rec-0003"}},
    };
    // Seven frames at two per part leave the seventh alone in the fourth part.
    const std::vector<uint32_t> framesPerPart{2, 2, 2, 1};
    for (const Case& c : cases) {
        // A fresh folder per case, so one case's parts cannot satisfy the other's checks.
        FileCheck::TempDir dir;
        ASSERT_TRUE(std::filesystem::create_directory(dir.Path("run.d")));
        // 512-byte frames: the third passes a 1500-byte limit and starts the next part.
        VideoEncoder encoder(32, 16, Code::Grey, 25, 1500);
        encoder.Open(dir.Path(c.opened));
        std::vector<Picture> pictures;
        for (unsigned i = 0; i < 7; ++i) {
            pictures.push_back(MakePicture(32, 16, 1, i));
            encoder.AddFrame(FrameOf(pictures.back(), ColorCoding::Mono8));
        }
        encoder.Close();

        // Once the recording splits, the opened name is no longer used; its first part carries
        // number 0000.
        EXPECT_FALSE(FileCheck::FileExists(dir.Path(c.opened))) << c.name << ": the first part is renamed";
        std::string decoded;
        for (size_t part = 0; part < c.parts.size(); ++part) {
            const std::string path = dir.Path(c.parts[part]);
            ASSERT_TRUE(FileCheck::FileExists(path)) << c.name << ": " << c.parts[part];
            EXPECT_EQ(CountedFrames(readers, path), framesPerPart[part]) << c.name << ": " << c.parts[part];
            decoded += Decoded(readers, path, "gray");
        }
        // The parts decoded in turn must give every picture once, in order, so no frame is lost or
        // repeated at a split.
        EXPECT_TRUE(decoded == Concatenated(pictures)) << c.name << ": every frame once, in order";
    }
}

TEST(VideoEncoderReaders, OpenStartsTheNumberingAndTheCountAgainAndReplacesAnExistingFile)
{
    REQUIRE_READERS(readers);
    FileCheck::TempDir dir;
    VideoEncoder encoder(32, 16, Code::Grey, 25, 1500);
    // The first recording ends in its third part, which holds 1024 bytes.
    encoder.Open(dir.Path("first.avi"));
    for (unsigned i = 0; i < 6; ++i)
        encoder.AddFrame(FrameOf(MakePicture(32, 16, 1, i), ColorCoding::Mono8));
    // The third part exists already, before any Close.
    ASSERT_TRUE(FileCheck::FileExists(dir.Path("first-0002.avi")));

    // A file far larger than any recording here, so a leftover of it would show in frame counts or
    // size.
    const std::vector<uint8_t> stale(100000, 0x5A);
    FileCheck::WriteFile(dir.Path("second.avi"), stale.data(), stale.size());
    // Opened again while the first recording is still open; its last part must still read as
    // complete, with 2 frames.
    encoder.Open(dir.Path("second.avi"));
    for (unsigned i = 0; i < 3; ++i)
        encoder.AddFrame(FrameOf(MakePicture(32, 16, 1, i), ColorCoding::Mono8));
    encoder.Close();

    EXPECT_EQ(CountedFrames(readers, dir.Path("first-0002.avi")), 2u);
    EXPECT_FALSE(FileCheck::FileExists(dir.Path("second.avi")));
    // Numbering restarts at 0000 for the new name and the count with it: 3 frames split 2 + 1.
    EXPECT_EQ(CountedFrames(readers, dir.Path("second-0000.avi")), 2u);
    EXPECT_EQ(CountedFrames(readers, dir.Path("second-0001.avi")), 1u);
    EXPECT_FALSE(FileCheck::FileExists(dir.Path("second-0003.avi")));

    // A recording that never splits keeps its own name; the stale bytes are gone.
    FileCheck::WriteFile(dir.Path("third.avi"), stale.data(), stale.size());
    encoder.Open(dir.Path("third.avi"));
    encoder.AddFrame(FrameOf(MakePicture(32, 16, 1, 9), ColorCoding::Mono8));
    encoder.Close();
    // The exact size of a one-frame file shows the stale 100000 bytes were replaced, not
    // overwritten in place.
    EXPECT_EQ(FileCheck::ReadFile(dir.Path("third.avi")).size(), 224u + 8 + 512 + 8 + 16);
    EXPECT_EQ(CountedFrames(readers, dir.Path("third.avi")), 1u);
}
