// A video source started and stopped on its own, without a camera streaming:
// its refusals, its pools and the frame fetches.

#include "acquisition/VideoSource.h"

#include "core/Exception.h"
#include "core/Mutex.h"
#include "core/XmlNode.h"
#include "device/IMessenger.h"
#include "support/ErrorMessage.h"
#include "support/ThreadNames.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

using namespace CVynUSB3;
using VynTestSupport::ThreadsNamedLike;
using VynTestSupport::Utf8MessageOf;
using VynTestSupport::WaitUntil;

namespace {

// A camera that is never talked to: only the device lock works.
class LockOnlyMessenger final : public IMessenger {
public:
    // Both locks ignore their flag and lock one of two separate mutexes, so start and stop can
    // take the device and transaction locks with no camera behind them.
    CVynUSB3::Lock Lock(bool) override { return CVynUSB3::Lock(mutex_); }
    CVynUSB3::Lock LockTransactions(bool) override { return CVynUSB3::Lock(transactions_); }
    bool IsOpen() override { return true; }
    uint64_t GetBootStatus() override { return 0; }
    String GetVersion() override { return L""; }
    uint16_t GetRevision() override { return 0; }
    uint32_t GetMaxReadBlockBytes() override { return 0; }
    uint32_t GetMaxWriteBlockBytes() override { return 0; }
    // A register access records a test failure instead of throwing, so a source that touches the
    // camera fails the test but the case still runs to its end.
    void WriteQuadlet(uint32_t, uint32_t) override { ADD_FAILURE() << "register write"; }
    void WriteBlock(uint32_t, const uint8_t*, size_t) override { ADD_FAILURE() << "register write"; }
    uint32_t ReadQuadlet(uint32_t) override
    {
        ADD_FAILURE() << "register read";
        return 0;
    }
    void ReadBlock(uint8_t*, uint32_t, size_t) override { ADD_FAILURE() << "register read"; }

private:
    Mutex mutex_;
    Mutex transactions_;
};

// Describes a 16 x 8 Mono 8 raw frame with no chunk layout or header, and a partial counter
// starting at 1.
class Mono8Format final : public IAcquisitionFormat {
public:
    ImageDescriptor GetRawFrameDescriptor() override
    {
        ImageDescriptor raw;
        raw.Init(16, 8, ColorCoding::Mono8, ImageFormat::Raw);
        return raw;
    }
    uint32_t GetInitialPartialCounter() override { return 1; }
    ChunkLayout GetChunkLayout() override { return {}; }
    Array<uint8_t> GetChunkHeader() override { return {}; }
};

class VideoSourceTest : public ::testing::Test {
protected:
    // A raw frame pushed as the collector delivers one.
    BufferSharedPtr PushRawFrame(uint32_t number)
    {
        // Takes a buffer from the raw queue's free pool, stamps it with the number and pushes it
        // as delivered. The pool must hold a buffer, so it is called only after Start.
        BufferSharedPtr frame = source.GetRawQueue().GetFreeBuffer();
        frame->SetPartialCounter(number);
        source.GetRawQueue().Push(frame);
        return frame;
    }

    // The source is built from the device and the format, so both are declared above it: members
    // are built in declaration order and destroyed in reverse, so the source goes first.
    LockOnlyMessenger device;
    Mono8Format format;
    VideoSource source{&device, 0, format};
};

// A source whose start fails once its threads run.
class FailingAfterThreads final : public VideoSource {
public:
    using VideoSource::VideoSource;
    // Public so a test can let a later Start on the same object succeed.
    bool fail = true;

protected:
    void StartThreads() override
    {
        // The base threads start before the throw, so Start has to stop threads that really run,
        // not just skip starting them.
        VideoSource::StartThreads();
        if (fail)
            throw Exception(L"injected start failure");
    }
};

} // namespace

TEST(VideoSourceStart, AFailureAfterTheThreadsStartedStopsThemAndTheSourceStartsLater)
{
    LockOnlyMessenger device;
    Mono8Format format;
    FailingAfterThreads source(&device, 0, format);
    // Raw frames are asked for before the failing start, so the free count afterwards shows
    // whether the pools were released.
    source.AllocRawFrames(2);
    EXPECT_THROW(source.Start(), Exception);
    EXPECT_FALSE(source.IsRunning());
    EXPECT_FALSE(source.GetAssembler().IsPacketInputEnabled());
    // A count of zero shows that no image-processing thread of this source is left after the
    // failed start.
    EXPECT_EQ(ThreadsNamedLike("VynImgProc_0"), 0u) << "image thread or conversion workers left running";
    EXPECT_EQ(source.GetRawQueue().GetFreeCount(), 0u) << "the pools are let go";

    // Clearing the flag shows that the failed start left nothing behind that would block a second
    // start on the same object.
    source.fail = false;
    source.Start();
    EXPECT_TRUE(source.IsRunning());
    EXPECT_GT(ThreadsNamedLike("VynImgProc_0"), 0u);
    source.Stop();
    EXPECT_FALSE(source.IsRunning());
    EXPECT_EQ(ThreadsNamedLike("VynImgProc_0"), 0u);
}

TEST_F(VideoSourceTest, EveryGetImageFormAnswersEmptyWithoutAFrameAndTheFrameWithOne)
{
    using Fetch = std::function<bool(VideoSource&)>; // whether a frame came
    struct Form {
        const char* name;
        Fetch fetch;
    };
    ChunkData chunk;
    const Form forms[] = {
        {"image pointer", [](VideoSource& s) { return static_cast<bool>(s.GetImagePtr(true)); }},
        {"raw pointer", [](VideoSource& s) { return static_cast<bool>(s.GetRawDataPtr(true)); }},
        {"image into memory",
         [](VideoSource& s) {
             // The buffer is sized from the source's own length query, so the fetch gets exactly
             // the room it needs.
             std::vector<uint8_t> memory(s.GetImageLength());
             return s.GetImage(memory.data(), memory.size(), true);
         }},
        {"image data into memory",
         [](VideoSource& s) {
             std::vector<uint8_t> memory(s.GetImageDataLength());
             return s.GetImageData(memory.data(), memory.size(), true);
         }},
        {"raw data into memory",
         [](VideoSource& s) {
             std::vector<uint8_t> memory(s.GetRawDataLength());
             return s.GetRawData(memory.data(), memory.size(), true);
         }},
        {"BMP bytes", [](VideoSource& s) { return s.GetImage(true).Count() == s.GetImageLength(); }},
        {"pixel rows", [](VideoSource& s) { return s.GetImageData(true).Count() == s.GetImageDataLength(); }},
        {"raw bytes", [](VideoSource& s) { return s.GetRawData(true).Count() == s.GetRawDataLength(); }},
        {"bitmap object",
         [](VideoSource& s) {
             std::optional<Bitmap> bitmap;
             const bool came = s.GetImage(bitmap, true);
             // The optional must be filled exactly when the call reports a frame.
             EXPECT_EQ(came, bitmap.has_value());
             // Width 16 comes from Mono8Format's raw descriptor.
             return came && bitmap->GetFrame().GetDescriptor().Width == 16;
         }},
        {"bitmap object and chunk",
         [&](VideoSource& s) {
             std::optional<Bitmap> bitmap;
             const bool came = s.GetImageChunk(bitmap, chunk, true);
             EXPECT_EQ(came, bitmap.has_value());
             return came;
         }},
        {"BMP bytes and chunk",
         [&](VideoSource& s) {
             Array<uint8_t> bmp;
             return s.GetImageChunk(bmp, chunk, true) && bmp.Count() == s.GetImageLength();
         }},
        {"pixel rows and chunk",
         [&](VideoSource& s) {
             Array<uint8_t> rows;
             return s.GetImageDataChunk(rows, chunk, true) && rows.Count() == s.GetImageDataLength();
         }},
        {"raw bytes and chunk",
         [&](VideoSource& s) {
             Array<uint8_t> raw;
             return s.GetRawDataChunk(raw, chunk, true) && raw.Count() == s.GetRawDataLength();
         }},
        {"saved BMP",
         [](VideoSource& s) {
             const std::filesystem::path path =
                 std::filesystem::temp_directory_path() / ("vyn-save-" + std::to_string(::getpid()) + ".bmp");
             const bool came = s.SaveImage(String(path.wstring().c_str()), true);
             // The file must exist exactly when the save reported a frame. It is removed either
             // way.
             EXPECT_EQ(came, std::filesystem::exists(path));
             std::filesystem::remove(path);
             return came;
         }},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        // Each form gets a fresh device and source, so no frame pushed for an earlier form is
        // still waiting.
        LockOnlyMessenger formDevice;
        VideoSource formSource(&formDevice, 0, format);
        // Raw frames stand for converted ones with the image thread off.
        formSource.SetEnableImageThread(false);
        // A zero timeout makes a fetch with no frame answer at once instead of blocking the loop.
        formSource.SetImageTimeout(0);
        EXPECT_FALSE(form.fetch(formSource)) << "never started";
        formSource.Start();
        EXPECT_FALSE(form.fetch(formSource)) << "no frame yet, no time to wait";
        // With the image thread off, this one raw frame must satisfy every form, image forms
        // included.
        const BufferSharedPtr frame = formSource.GetRawQueue().GetFreeBuffer();
        formSource.GetRawQueue().Push(frame);
        EXPECT_TRUE(form.fetch(formSource));
        formSource.Stop();
    }
}

TEST_F(VideoSourceTest, RefusesWithItsMessages)
{
    // Every setter refused while running shares this message.
    const std::string stoppedOnly = "Cannot change this property while acquisition thread is running.";
    struct Row {
        const char* name;
        bool running;
        std::function<void(VideoSource&)> action;
        std::string message; // contained in the error's message
    };
    const Row rows[] = {
        // The value as given, not as the signed number it would overflow into.
        {"timeout beyond 31 bits", false, [](VideoSource& s) { s.SetImageTimeout(0x80000000u); },
         "ImageTimeout out of range: Invalid value 2147483648: ImageTimeout must not exceed 2147483647."},
        {"largest timeout", false, [](VideoSource& s) { s.SetImageTimeout(0xFFFFFFFFu); },
         "ImageTimeout out of range: Invalid value 4294967295: ImageTimeout must not exceed 2147483647."},
        {"Mono 16 bitmaps", false, [](VideoSource& s) { s.SetBitmapColorCoding(ColorCoding::Mono16); },
         "Invalid value for argument BitmapColorCoding: BitmapColorCoding Mono 16 bit not supported."},
        {"no conversion threads", false, [](VideoSource& s) { s.SetNumOfImageConversionThreads(0); },
         "Argument NumOfImageConversionThreads out of range."},
        {"burst before start", false, [](VideoSource& s) { s.PrepareBurst(2); },
         "Cannot preapare burst if live has not been started."},
        {"raw burst before start", false, [](VideoSource& s) { s.PrepareRawBurst(2); },
         "Cannot preapare burst if live has not been started."},
        {"processed pool without image thread", false,
         [](VideoSource& s) {
             // The processed pool is refused once the image thread is disabled.
             s.SetEnableImageThread(false);
             s.AllocFrames(1);
         },
         "Cannot call this method if image thread is disabled."},
        {"rotate while running", true, [](VideoSource& s) { s.SetRotate(RotateMode::R90); },
         "Cannot set Rotate during acquisition."},
        {"image thread while running", true, [](VideoSource& s) { s.SetEnableImageThread(false); }, stoppedOnly},
        {"line order while running", true, [](VideoSource& s) { s.SetBitmapLineOrder(LineOrder::BottomToTop); },
         stoppedOnly},
        {"auto coding while running", true, [](VideoSource& s) { s.SetAutoBitmapColorCoding(false); }, stoppedOnly},
        {"coding while running", true, [](VideoSource& s) { s.SetBitmapColorCoding(ColorCoding::Mono8); },
         stoppedOnly},
        {"conversion threads while running", true, [](VideoSource& s) { s.SetNumOfImageConversionThreads(2); },
         stoppedOnly},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LockOnlyMessenger rowDevice;
        VideoSource rowSource(&rowDevice, 0, format);
        // Running rows are started first, since those setters refuse only during acquisition.
        if (row.running)
            rowSource.Start();
        // The action runs a second time in the failure note, so a mismatch prints the message
        // actually raised.
        EXPECT_NE(Utf8MessageOf([&] { row.action(rowSource); }).find(row.message), std::string::npos)
            << Utf8MessageOf([&] { row.action(rowSource); });
        // Stop is called on never-started sources too and must do nothing there.
        rowSource.Stop();
    }
    // What is refused while running is taken once stopped; a same value is no change.
    source.Start();
    // Rotate is refused while running, yet the current value None is accepted, since it is no
    // change.
    source.SetRotate(RotateMode::None);
    source.Stop();
    source.SetRotate(RotateMode::R90);
    source.SetBitmapColorCoding(ColorCoding::RGB24Planar);
    // 0x7FFFFFFF is the largest accepted timeout, one below the first value the rows above refuse.
    source.SetImageTimeout(0x7FFFFFFFu);
    EXPECT_EQ(source.GetRotate(), RotateMode::R90);
    EXPECT_EQ(source.GetBitmapColorCoding(), ColorCoding::RGB24Planar);
}

TEST_F(VideoSourceTest, PoolsHoldThreeMoreThanAskedUntilStop)
{
    // Asking for 2 raw and 5 processed frames gives targets of 5 and 8 after start: three more
    // than asked.
    source.AllocRawFrames(2);
    source.AllocFrames(5);
    source.Start();
    EXPECT_EQ(source.GetRawQueue().GetTargetCount(), 5u);
    EXPECT_EQ(source.GetProcessedQueue().GetTargetCount(), 8u);
    source.Stop();
    // A second start with no new request gives 3 in each pool, so the request from before the stop
    // no longer counts.
    source.Start();
    EXPECT_EQ(source.GetRawQueue().GetTargetCount(), 3u);
    EXPECT_EQ(source.GetProcessedQueue().GetTargetCount(), 3u);
    source.Stop();
}

TEST_F(VideoSourceTest, ImageThreadOffGivesRawFramesAndTimeoutZeroTheLatestAtOnce)
{
    source.SetEnableImageThread(false);
    source.SetImageTimeout(0);
    source.Start();
    EXPECT_FALSE(source.GetImagePtr(true)) << "no frame yet";
    // With the image thread off, the image fetch answers with the raw frame itself; counter 7
    // identifies it.
    PushRawFrame(7);
    const BufferPtr frame = source.GetImagePtr(true);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame.GetSharedPtr()->GetPartialCounter(), 7u);
    EXPECT_EQ(frame.GetSharedPtr()->GetDescriptor().Format, ImageFormat::Raw);
    // A raw fetch that does not wait returns the same buffer, so both fetches see one latest
    // frame.
    EXPECT_EQ(source.GetRawDataPtr(false).GetSharedPtr(), frame.GetSharedPtr());
    source.Stop();
}

TEST_F(VideoSourceTest, StopWakesWaitingFetchesEmptyAndAStartAfterwardsWorks)
{
    source.Start();
    // This fetch blocks under the default timeout until a frame comes or the source stops.
    auto image = std::async(std::launch::async, [&] { return source.GetImage(true); });
    source.PrepareRawBurst(2);
    auto burst = std::async(std::launch::async, [&] { return source.GetRawBurst(); });
    // No frame ever comes, so this only gives the burst fetch up to 50 ms to begin waiting before
    // Stop.
    burst.wait_for(std::chrono::milliseconds(50));
    // Stop must wake both waiters and have them answer empty, well before their time-outs.
    source.Stop();
    EXPECT_EQ(image.get().Count(), 0u);
    EXPECT_EQ(burst.get().Count(), 0u);
    // Waiters woken by Stop must not keep the next Start from working.
    source.Start();
    EXPECT_TRUE(source.IsRunning());
    source.Stop();
    EXPECT_FALSE(source.IsRunning());
}

// A host fetching in a loop while acquisition is switched off and on again:
// a fetch begun while stopped is answered by the first frame of the new
// acquisition, converted or raw, long before its time-out.
TEST(VideoSourceRestart, AFetchBegunWhileStoppedGetsTheFirstFrameOfTheNextStart)
{
    struct Row {
        const char* name;
        bool imageThread;
        // Pointers to members let one loop run the converted fetch and the raw fetch against the
        // queue each waits on.
        BufferPtr (VideoSource::*fetch)(bool);
        FrameQueue& (VideoSource::*queue)(); // where the fetch waits
        ImageFormat answer;
    };
    const Row rows[] = {
        {"converted", true, &VideoSource::GetImagePtr, &VideoSource::GetProcessedQueue, ImageFormat::Bitmap},
        {"raw", true, &VideoSource::GetRawDataPtr, &VideoSource::GetRawQueue, ImageFormat::Raw},
        {"converted with the image thread off", false, &VideoSource::GetImagePtr, &VideoSource::GetRawQueue,
         ImageFormat::Raw},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LockOnlyMessenger device;
        Mono8Format format;
        VideoSource source(&device, 0, format);
        source.SetEnableImageThread(row.imageThread);
        // Starting and stopping once makes the fetch begin on a source that has already run and
        // stopped.
        source.Start();
        source.Stop();
        auto fetch = std::async(std::launch::async, [&] { return (source.*row.fetch)(true); });
        // The source restarts only once the fetch is really waiting on its queue; otherwise the
        // fetch could begin after the frame and miss the case under test.
        ASSERT_TRUE(WaitUntil([&] { return (source.*row.queue)().GetWaiterCount() == 1; }, std::chrono::seconds(20)));
        source.Start();
        const BufferSharedPtr raw = source.GetRawQueue().GetFreeBuffer();
        raw->SetPartialCounter(5);
        // In the converted row the image thread turns this raw frame into a bitmap on the
        // processed queue; with the thread off, the image fetch takes the raw frame itself.
        source.GetRawQueue().Push(raw);
        // The time-out (10 s) would answer empty.
        const BufferPtr frame = fetch.get();
        ASSERT_TRUE(frame);
        // The answer's format shows which path delivered it: Bitmap from the image thread, Raw
        // from the raw queue.
        EXPECT_EQ(frame.GetSharedPtr()->GetDescriptor().Format, row.answer);
        source.Stop();
    }
}

TEST_F(VideoSourceTest, SoftwareTakesTheWholeFlipWithoutACameraFlipControl)
{
    // The bottom-to-top line order and the horizontal flip are both done in software here, so the
    // software flip comes out Diagonal, while GetFlip still reports the flip as set.
    source.SetBitmapLineOrder(LineOrder::BottomToTop);
    source.SetFlip(FlipMode::Horizontal);
    EXPECT_EQ(source.GetFlip(), FlipMode::Horizontal);
    EXPECT_EQ(source.GetSoftwareFlip(), FlipMode::Diagonal);
    source.SetRotate(RotateMode::R90);
    source.Start();
    // After a quarter turn and a start, the software flip is None.
    EXPECT_EQ(source.GetSoftwareFlip(), FlipMode::None) << "the split is recomputed at start";
    source.Stop();
}

TEST_F(VideoSourceTest, AsAVideoHeadItStartsOnceStopsAndResetsItsOutput)
{
    IVideoHead& head = source;
    source.SetAutoBitmapColorCoding(false);
    source.SetBitmapColorCoding(ColorCoding::Mono8);
    source.SetFlip(FlipMode::Vertical);
    source.SetRotate(RotateMode::R270);
    // Resetting through the head interface restores automatic coding with BGR24, and also clears
    // flip and rotation.
    head.ResetBitmapColorCoding();
    EXPECT_TRUE(source.GetAutoBitmapColorCoding());
    EXPECT_EQ(source.GetBitmapColorCoding(), ColorCoding::BGR24);
    EXPECT_EQ(source.GetFlip(), FlipMode::None);
    EXPECT_EQ(source.GetRotate(), RotateMode::None);

    head.Start();
    PushRawFrame(1);
    // The frame pushed before this second start must still be there, which shows the pools were
    // not rebuilt.
    head.Start(); // already running: the pools are not made again
    EXPECT_TRUE(source.GetRawDataPtr(false)) << "a second start reallocated the raw queue";
    EXPECT_TRUE(head.IsAcquisitionRunning());
    EXPECT_TRUE(source.GetAssembler().IsPacketInputEnabled());
    head.DisablePacketInput();
    EXPECT_FALSE(source.GetAssembler().IsPacketInputEnabled());
    head.Stop();
    EXPECT_FALSE(head.IsAcquisitionRunning());
    // A second Stop on a stopped head must do nothing.
    head.Stop();
}

TEST_F(VideoSourceTest, SettingsElementSavesDefaultsAndLoadsThroughTheSetters)
{
    Xml::XmlNode element;
    source.SaveXml(element);
    // The saved children must come in exactly this order with these default texts.
    const std::pair<const wchar_t*, const wchar_t*> expected[] = {
        {L"Flip", L"None"}, {L"Rotate", L"None"}, {L"ImageTimeout", L"10000"},
        {L"AutoBitmapColorCoding", L"true"}, {L"BitmapColorCoding", L"BGR 24 bit"}, {L"Display", L"true"},
        {L"MaxDisplayedFPS", L"60"}};
    size_t index = 0;
    // The first seven children are compared by position; every child is counted.
    for (const Xml::XmlNode& child : element.children) {
        if (index < std::size(expected)) {
            EXPECT_EQ(child.name, expected[index].first);
            EXPECT_EQ(child.text, expected[index].second) << "in " << index;
        }
        ++index;
    }
    // An eighth child follows the seven compared.
    EXPECT_EQ(index, 8u) << "MaxProcessedFPS closes the element";

    Xml::XmlNode changed;
    Xml::XmlNode::AddChild(changed.children, L"Flip").text = L"Diagonal";
    Xml::XmlNode::AddChild(changed.children, L"Rotate").text = L"R270";
    Xml::XmlNode::AddChild(changed.children, L"BitmapColorCoding").text = L"Mono 8 bit";
    // The rate is read from text as a float, so 12.5 must come back exactly.
    Xml::XmlNode::AddChild(changed.children, L"MaxDisplayedFPS").text = L"12.5";
    source.LoadXml(&changed);
    EXPECT_EQ(source.GetFlip(), FlipMode::Diagonal);
    EXPECT_EQ(source.GetRotate(), RotateMode::R270);
    EXPECT_EQ(source.GetBitmapColorCoding(), ColorCoding::Mono8);
    EXPECT_EQ(source.GetMaxDisplayedFPS(), 12.5f);
    // The loaded element has no ImageTimeout child, so the default of 10000 stays.
    EXPECT_EQ(source.GetImageTimeout(), 10000u) << "absent children leave their setting";

    const std::pair<const wchar_t*, std::string> refused[] = {
        {L"Flip", "Invalid FlipMode id."},
        {L"Rotate", "Invalid RotateMode id."},
        {L"BitmapColorCoding", "Invalid ColorCoding id."},
    };
    for (const auto& [name, message] : refused) {
        Xml::XmlNode bad;
        Xml::XmlNode::AddChild(bad.children, name).text = L"Sideways";
        // An unknown name must raise exactly this message, not just contain it.
        EXPECT_EQ(Utf8MessageOf([&] { source.LoadXml(&bad); }), message);
    }
    Xml::XmlNode unsupported;
    Xml::XmlNode::AddChild(unsupported.children, L"BitmapColorCoding").text = L"Mono 16 bit";
    // A known but unsupported coding is refused by the setter, whose message only has to contain
    // the text.
    EXPECT_NE(Utf8MessageOf([&] { source.LoadXml(&unsupported); }).find("BitmapColorCoding Mono 16 bit not supported."),
              std::string::npos);
}

TEST_F(VideoSourceTest, TheLastDisplayedFrameFollowsAFlipOrRotation)
{
    // 2 x 1 Mono 8 bitmap: pixels 1, 2.
    ImageDescriptor layout;
    layout.Init(2, 1, ColorCoding::Mono8, ImageFormat::Bitmap);
    // A 2 x 1 bitmap buffer with an empty tracker, built outside any pool.
    const BufferSharedPtr shown(new Buffer(layout), SharedPtr<BufferTracker>());
    shown->GetPayload()[0] = 1;
    shown->GetPayload()[1] = 2;
    source.GetPainter().SetLastDisplayedFrame(shown);
    // Reads the last displayed frame row by row through its stride, so padding bytes at row ends
    // are skipped.
    const auto pixels = [&] {
        const BufferSharedPtr last = source.GetPainter().GetLastDisplayedFrame();
        const ImageDescriptor& d = last->GetDescriptor();
        std::vector<int> values;
        for (uint64_t y = 0; y < d.Height; ++y)
            for (uint64_t x = 0; x < d.Width; ++x)
                values.push_back(last->GetPayload()[y * d.Stride + x]);
        return values;
    };

    source.SetFlip(FlipMode::Horizontal);
    EXPECT_EQ(pixels(), (std::vector<int>{2, 1}));
    // The last displayed frame is replaced by a flipped copy; the buffer that was shown is not
    // changed.
    EXPECT_EQ(shown->GetPayload()[0], 1) << "the shown frame itself is left as it was";
    source.SetRotate(RotateMode::R90);
    // A quarter turn makes the 2 x 1 frame 1 wide and 2 high.
    EXPECT_EQ(source.GetPainter().GetLastDisplayedFrame()->GetDescriptor().Height, 2u);
    // After a quarter turn the flip's axes swap on screen: a vertical change
    // mirrors the 1-pixel-wide picture's rows (nothing to see), a horizontal
    // one reverses its column.
    const std::vector<int> turned = pixels();
    source.SetFlip(FlipMode::Diagonal);
    EXPECT_EQ(pixels(), turned);
    source.SetFlip(FlipMode::Vertical);
    EXPECT_EQ(pixels(), (std::vector<int>{turned[1], turned[0]}));
}
