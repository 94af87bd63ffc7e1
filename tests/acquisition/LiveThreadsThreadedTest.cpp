/*
 * Runs LiveThreads on real threads against a raw and a processed FrameQueue, an ImageProcessing
 * conversion, an image FIFO, events and a FramePainter drawing into an in-memory window. The
 * fixture builds every part as a member, and Prepare reallocates both pools as a start would.
 * Tests push raw frames for the image thread to convert, or processed frames for the display
 * thread to paint. Because the threads run on their own, tests poll with Eventually. The
 * destructor stops the threads before the members they use are destroyed.
 */
#include "PaintFrames.h"
#include "acquisition/FramePainter.h"
#include "acquisition/FrameQueue.h"
#include "acquisition/LiveThreads.h"
#include "acquisition/VideoSourceEvents.h"
#include "imaging/ImageProcessing.h"
#include "platform/paint/MemoryWindow.h"
#include "support/ThreadNames.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace CVynUSB3 {
namespace {

using Testing::ExpectedColor;
using Testing::FillPattern;
using Testing::PatternGrey;

// The window is filled with this colour, so pixels no frame covered stand apart from painted ones.
constexpr Platform::Color kBackground = 0x00123456;
// A rate whose pause (a million milliseconds) outlasts any test.
constexpr float kCrawlingRate = 0.001f;

// Polls until the condition holds; false only when it never does (a fault).
bool Eventually(const std::function<bool()>& condition)
{
    // Only a hung thread reaches the twenty-second limit; polling every 1 ms keeps passing tests
    // quick.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Counts the live threads that carry this name, to check that each worker runs exactly once.
size_t ThreadsNamed(const std::string& name)
{
    const std::vector<std::string> names = VynTestSupport::ThreadNames();
    return static_cast<size_t>(std::count(names.begin(), names.end(), name));
}

// 16 x 12 Mono8 raw frames are small enough to fill pixel by pixel and fit the 32 x 24 window with
// an 8 by 6 margin.
ImageDescriptor RawDescriptor()
{
    ImageDescriptor descriptor;
    descriptor.Init(16, 12, ColorCoding::Mono8, ImageFormat::Raw);
    return descriptor;
}

// An IVideoSource with nothing overridden, used only as the identity that events carry.
struct NoSource : IVideoSource {};

// Records, for each frame it is notified of, what had already received it.
class DeliveryRecorder final : public IVideoSource::Slot {
public:
    // InFifo and InQueue record whether the frame was already the FIFO's back and the queue's
    // latest at the moment of notification.
    struct Delivery {
        IVideoSource* Source;
        uint32_t Number;
        bool InFifo;
        bool InQueue;
    };

    DeliveryRecorder(BufferFifo& fifo, FrameQueue& queue) : fifo_(fifo), queue_(queue) {}

    void Notify(IVideoSource* source, BufferPtr frame) override
    {
        // The checks run before the lock, so they see the FIFO and queue as they were when the
        // slot was notified.
        const Delivery delivery{source, frame.GetPartialCounter(), fifo_.Back() == frame,
                                queue_.WaitLatest(0) == frame.GetSharedPtr()};
        std::lock_guard lock(mutex_);
        deliveries_.push_back(delivery);
        changed_.notify_all();
    }

    std::vector<Delivery> WaitFor(size_t count)
    {
        std::unique_lock lock(mutex_);
        // Gives up after 20 seconds and returns whatever arrived, so the caller's size check
        // reports a hang.
        changed_.wait_for(lock, std::chrono::seconds(20), [&] { return deliveries_.size() >= count; });
        return deliveries_;
    }

private:
    BufferFifo& fifo_;
    FrameQueue& queue_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Delivery> deliveries_;
};

class LiveThreadsTest : public ::testing::Test {
protected:
    LiveThreadsTest() { Prepare(); }
    ~LiveThreadsTest() override { StopThreads(); }

    // What a start prepares: fresh pools of raw and processed frames.
    void Prepare()
    {
        // Each queue gets a fresh pool of 4 buffers of its own descriptor.
        raw.Reallocate(RawDescriptor(), 4, 3, 0, Array<uint8_t>(), nullptr);
        processed.Reallocate(OutputDescriptor(), 4, 3, 0, Array<uint8_t>(), nullptr);
    }

    static ImageDescriptor OutputDescriptor()
    {
        // The output is the raw descriptor, unrotated, as a bitmap.
        return Bitmap::GetOutputDescriptor(RawDescriptor(), RotateMode::None, ImageFormat::Bitmap);
    }

    void ShowInWindow()
    {
        painter.SetLiveWindow(window);
        // A coding the painter cannot paint leaves it without display objects, as the ARGB32 test
        // checks.
        painter.PrepareDisplay(OutputDescriptor(), settings.BitmapColorCoding.load());
    }

    void StopThreads() { threads.Stop(); }

    void PushRaw(uint32_t number)
    {
        BufferSharedPtr frame = raw.GetFreeBuffer();
        frame->SetPartialCounter(number);
        // Each pixel gets PatternGrey, so converted and painted frames can be checked pixel by
        // pixel.
        for (int32_t y = 0; y < 12; ++y)
            for (int32_t x = 0; x < 16; ++x)
                frame->GetPayload()[y * 16 + x] = PatternGrey(x, y);
        raw.Push(frame);
    }

    void PushProcessed(uint32_t number)
    {
        BufferSharedPtr frame = processed.GetFreeBuffer();
        frame->SetPartialCounter(number);
        FillPattern(*frame);
        processed.Push(frame);
    }

    uint32_t LastDisplayed()
    {
        const BufferSharedPtr frame = painter.GetLastDisplayedFrame();
        // 0 means nothing has been painted yet; frame numbers in these tests start at 1.
        return frame ? frame->GetPartialCounter() : 0;
    }

    LiveDisplaySettings settings;
    FrameQueue raw{FrameQueue::RawQueueName(0)};
    FrameQueue processed{FrameQueue::ProcessedQueueName(0)};
    ImageProcessing conversion{L"VynImgProc_0", 2};
    BufferFifo imageFifo;
    NoSource source;
    VideoSourceEvents events{&source};
    std::shared_ptr<Platform::MemoryWindow> window = std::make_shared<Platform::MemoryWindow>(32, 24, kBackground);
    FramePainter painter{settings};
    FrequencyMeter displayedRate;
    // Declared after every part it references, so all of them are built before LiveThreads.
    LiveThreads threads{
        0, settings,
        LiveThreads::Parts{raw, processed, conversion, imageFifo, events, &source, painter, displayedRate}};
    ImageThread& image = threads.GetImageThread();
    DisplayThread& display = threads.GetDisplayThread();
};

TEST_F(LiveThreadsTest, ImageThreadConvertsInOrderAndDeliversToFifoQueueEventThenSlots)
{
    // A FIFO of 3 holds every frame of the test, so the later size check finds all three.
    imageFifo.SetCapacity(3);
    imageFifo.SetEnabled(true);
    DeliveryRecorder slot(imageFifo, processed);
    events.frameAcquiredSignal.Connect(&slot);
    std::mutex eventMutex;
    std::vector<uint32_t> raised;
    events.frameAcquired.SetFrameHandler([&](IVideoSource*, BufferPtr frame) {
        std::lock_guard lock(eventMutex);
        raised.push_back(frame.GetPartialCounter());
    });

    // No window is set, so Start runs only the image thread.
    threads.Start(); // no window: no display thread
    EXPECT_FALSE(display.IsRunning());
    for (uint32_t number = 1; number <= 3; ++number)
        PushRaw(number);

    const std::vector<DeliveryRecorder::Delivery> deliveries = slot.WaitFor(3);
    ASSERT_EQ(deliveries.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(deliveries[i].Source, &source);
        EXPECT_EQ(deliveries[i].Number, i + 1);
        // Each slot sees its frame already in the FIFO and as the queue's latest, so delivery to
        // those comes before the slots.
        EXPECT_TRUE(deliveries[i].InFifo) << i;
        EXPECT_TRUE(deliveries[i].InQueue) << i;
    }
    for (uint32_t number = 1; number <= 3; ++number) {
        const BufferSharedPtr frame = processed.WaitNext();
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->GetPartialCounter(), number);
        // Pixel (5, 2) of the converted frame, reached through the output stride, keeps the raw
        // pattern value.
        EXPECT_EQ(frame->GetPayload()[frame->GetDescriptor().Stride * 2 + 5], PatternGrey(5, 2));
    }
    EXPECT_EQ(imageFifo.Size(), 3u);
    // Raises collapse: the handler sees the last frame in any case.
    EXPECT_TRUE(Eventually([&] {
        std::lock_guard lock(eventMutex);
        return !raised.empty() && raised.back() == 3;
    }));
    // The handler and slot are detached before the locals they capture go out of scope.
    events.frameAcquired.SetFrameHandler({});
    events.frameAcquiredSignal.Disconnect(&slot);
}

TEST_F(LiveThreadsTest, DisplayOffTakesFramesWithoutPaintingThem)
{
    ShowInWindow();
    settings.Display = false;
    display.Start();
    // Every frame taken from the queue, and all but the latest (which the
    // queue keeps, and the thread may still hold) back in the pool of 4.
    const auto drained = [&] { return processed.GetFifoSize() == 0 && processed.GetFreeCount() == 3; };
    PushProcessed(1);
    PushProcessed(2);
    ASSERT_TRUE(Eventually(drained));
    PushProcessed(3); // frame 2 is done with once frame 3 is taken
    ASSERT_TRUE(Eventually(drained));
    // Nothing was painted: the window has nothing to pump and LastDisplayed stays 0.
    EXPECT_TRUE(window->Pump().empty());
    EXPECT_EQ(LastDisplayed(), 0u);

    settings.Display = true;
    PushProcessed(4);
    ASSERT_TRUE(Eventually([&] { return LastDisplayed() == 4; }));
    window->Pump();
    // 16 x 12 centred in 32 x 24.
    EXPECT_EQ(window->Snapshot().At(8 + 5, 6 + 2), ExpectedColor(*painter.GetLastDisplayedFrame(), 5, 2));
}

TEST_F(LiveThreadsTest, DisplayThreadEndsAtOnceForCodingsItDoesNotPaint)
{
    ShowInWindow();
    settings.AutoBitmapColorCoding = false;
    settings.BitmapColorCoding = ColorCoding::RGB24;
    display.Start();
    // Waiting for frames, it would never end.
    ASSERT_TRUE(Eventually([&] { return !display.IsRunning(); }));
    PushProcessed(1);
    // With the thread gone, the pushed frame stays in the FIFO.
    EXPECT_EQ(processed.GetFifoSize(), 1u);
}

TEST_F(LiveThreadsTest, ABitmapCodingThatIsNotPaintedGetsNoDisplayButFramesAreStillDelivered)
{
    settings.AutoBitmapColorCoding = false;
    settings.BitmapColorCoding = ColorCoding::ARGB32;
    ShowInWindow();
    // ARGB32 gets no display objects, so Start leaves the display thread off, yet conversion still
    // delivers.
    EXPECT_FALSE(painter.HasDisplayObjects());
    threads.Start();
    EXPECT_FALSE(display.IsRunning());
    PushRaw(1);
    const BufferSharedPtr frame = processed.WaitNext();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->GetPartialCounter(), 1u);
}

TEST_F(LiveThreadsTest, StopEndsBothThreadsWhileTheyPauseAtACrawlingRateAndTheyStartAgain)
{
    // Both threads throttle after each frame; at 0.001 fps the pause is 1000000 ms, so Stop must
    // cut it short.
    settings.MaxProcessedFPS = kCrawlingRate;
    settings.MaxDisplayedFPS = kCrawlingRate;
    ShowInWindow();
    threads.Start();
    PushRaw(1);
    // Converted and painted upright; both threads now pause for a million milliseconds.
    ASSERT_TRUE(Eventually([&] { return LastDisplayed() == 1; }));
    window->Pump();
    const Platform::Surface shown = window->Snapshot();
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 16; ++x)
            ASSERT_EQ(shown.At(8 + x, 6 + y), 0x010101u * PatternGrey(x, y)) << x << ", " << y;
    EXPECT_EQ(ThreadsNamed("VynImgProc_0"), 1u);
    EXPECT_EQ(ThreadsNamed("VynDisplay_0"), 1u);
    // Frame 2 arrives while both threads pause, and Stop must not wait for it.
    PushRaw(2);

    StopThreads();
    EXPECT_FALSE(image.IsRunning());
    EXPECT_FALSE(display.IsRunning());

    // The pools are reallocated before the restart, as the constructor does.
    Prepare();
    threads.Start();
    PushRaw(3);
    ASSERT_TRUE(Eventually([&] { return LastDisplayed() == 3; }));
}

} // namespace
} // namespace CVynUSB3
