/*
 * Tests that FrameEvent delivers raised frames to its frame, source and plain handlers, in that
 * order, on a thread other than the one that calls Raise. The test thread watches the handlers
 * through a Recorder, which guards its state with one mutex and condition variable. The Recorder
 * can park the handler thread inside the first frame callback, so the test can raise frames while
 * the dispatcher is busy and then check what stays pending and which buffers still have a second
 * owner. Frames come from a FrameQueue set up by Start and drawn with NextFrame, and its free
 * count shows when dropped frames have returned. Further tests let a handler destroy its own event
 * or its VideoSourceEvents, and check the six named events.
 */
#include "QueueFrames.h"

#include "acquisition/FrameEvent.h"
#include "acquisition/FrameQueue.h"
#include "acquisition/VideoSourceEvents.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace CVynUSB3;
using namespace CVynUSB3::Testing;

namespace {

// Upper bound on every wait, so a stuck dispatcher fails the test instead of hanging it.
constexpr auto kPatience = std::chrono::seconds(10);

// Stands for the video source the callbacks receive.
class Source : public IVideoSource {};

// What the callbacks saw, in order, and a way to hold the dispatcher inside
// the first frame callback.
struct Recorder {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> calls;
    std::vector<uint32_t> frames;
    // When set, the first "frame" call blocks on the handler's thread until Release sets released.
    bool holdFirstFrame = false;
    bool released = false;

    // Appends and notifies before any hold, so WaitForCalls sees the first frame while its handler
    // is still parked; the condition wait gives up the mutex so Release can take it. frame is only
    // stored for "frame" calls.
    void Record(const std::string& call, uint32_t frame = 0)
    {
        std::unique_lock lock(mutex);
        calls.push_back(call);
        if (call == "frame")
            frames.push_back(frame);
        changed.notify_all();
        if (call == "frame" && holdFirstFrame && frames.size() == 1)
            changed.wait(lock, [&] { return released; });
    }
    // Returns false if fewer than n calls arrive within kPatience; the predicate also counts calls
    // recorded before the wait began.
    bool WaitForCalls(size_t n)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, kPatience, [&] { return calls.size() >= n; });
    }
    void Release()
    {
        std::lock_guard lock(mutex);
        // Set under the mutex, so the predicate in Record cannot miss the change between its check
        // and its wait.
        released = true;
        changed.notify_all();
    }
};

// Recorder is captured by reference, so it must outlive the event's handlers; each test declares
// it before the event. The frame handler records GetPartialCounter, which carries the number
// passed to NextFrame.
void Subscribe(FrameEvent& event, Recorder& recorder, IVideoSource* expectedSource)
{
    event.SetFrameHandler([&recorder, expectedSource](IVideoSource* source, BufferPtr frame) {
        EXPECT_EQ(source, expectedSource);
        recorder.Record("frame", frame.GetPartialCounter());
    });
    event.SetSourceHandler([&recorder](IVideoSource*) { recorder.Record("source"); });
    event.SetHandler([&recorder] { recorder.Record("plain"); });
}

} // namespace

// Frame 100 parks the dispatcher, then frames 1 to 5 are raised. The test expects 3 pending and
// only frame 3 to have a second owner. After release it expects one more round of all three
// handlers, carrying frame 3, so frames 1, 2, 4 and 5 never reach a handler.
TEST(FrameEvent, FiveRaisesWhileTheDispatcherIsBusyHandTheHandlerTheThirdFrame)
{
    Source source;
    FrameQueue queue(L"VideoSource 0 FrameQueue");
    Start(queue, 8);
    Recorder recorder;
    recorder.holdFirstFrame = true;
    FrameEvent event(L"FrameAcquired", &source);
    Subscribe(event, recorder, &source);
    event.Enable();

    event.Raise(BufferPtr(NextFrame(queue, 100)));
    // One call means the dispatcher is now held in the first frame callback, so every later raise
    // finds it busy.
    ASSERT_TRUE(recorder.WaitForCalls(1));
    std::vector<BufferPtr> raised;
    for (uint32_t n = 1; n <= 5; ++n) {
        raised.emplace_back(NextFrame(queue, n));
        event.Raise(raised.back());
    }
    EXPECT_EQ(event.GetPendingCount(), 3u);
    // The fourth and fifth were let go at once; the first three wait.
    EXPECT_EQ(raised[2].GetSharedPtr().UseCount(), 2u);
    // A use count of 1 means only the test's vector still holds the buffer.
    EXPECT_EQ(raised[3].GetSharedPtr().UseCount(), 1u);
    EXPECT_EQ(raised[4].GetSharedPtr().UseCount(), 1u);

    recorder.Release();
    // Six calls: a frame, source and plain round for frame 100 and another for frame 3.
    ASSERT_TRUE(recorder.WaitForCalls(6));
    EXPECT_EQ(recorder.frames, (std::vector<uint32_t>{100, 3}));
    EXPECT_EQ(recorder.calls,
              (std::vector<std::string>{"frame", "source", "plain", "frame", "source", "plain"}));
    event.Disable();
    // After Disable, the first raised frame has no owner but the vector, so the event keeps none
    // of the five.
    EXPECT_EQ(raised[0].GetSharedPtr().UseCount(), 1u);
}

// Source and plain handlers run whether or not a frame is raised, and a frame raise with no frame
// handler runs only those two.
TEST(FrameEvent, ARaiseWithoutAFrameOrFrameHandlerStillCallsTheSourceAndPlainHandlers)
{
    Source source;
    Recorder recorder;
    FrameEvent event(L"RawFrameAcquired", &source);
    Subscribe(event, recorder, &source);
    event.Enable();
    event.Raise();
    ASSERT_TRUE(recorder.WaitForCalls(2));
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"source", "plain"}));

    // Clearing the frame handler after Enable must take effect for the next raise.
    event.SetFrameHandler(nullptr);
    FrameQueue queue(L"VideoSource 0 FrameQueue");
    Start(queue, 1);
    event.Raise(BufferPtr(NextFrame(queue, 1)));
    ASSERT_TRUE(recorder.WaitForCalls(4));
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"source", "plain", "source", "plain"}));
}

// Frame 1 parks the dispatcher, and frames 2 and 3 then wait in the event.
TEST(FrameEvent, DisablingLetsThePendingFramesReturnToTheirPool)
{
    Source source;
    FrameQueue queue(L"VideoSource 0 FrameQueue");
    Start(queue, 4);
    Recorder recorder;
    recorder.holdFirstFrame = true;
    FrameEvent event(L"FrameAcquired", &source);
    Subscribe(event, recorder, &source);
    event.Enable();
    event.Raise(BufferPtr(NextFrame(queue, 1)));
    ASSERT_TRUE(recorder.WaitForCalls(1));
    event.Raise(BufferPtr(NextFrame(queue, 2)));
    event.Raise(BufferPtr(NextFrame(queue, 3)));
    // One of four free: all three raised frames are still out of the pool, although the test's
    // BufferPtr temporaries are gone.
    EXPECT_EQ(queue.GetFreeCount(), 1u);

    // Disable runs on another thread because the test lets it wait for the parked handler, which
    // only Release lets go; kPatience bounds that wait.
    auto disabled = std::async(std::launch::async, [&] { event.Disable(); });
    recorder.Release();
    ASSERT_EQ(disabled.wait_for(kPatience), std::future_status::ready);
    EXPECT_EQ(event.GetPendingCount(), 0u);
    // All four buffers are back, including the one the parked handler held.
    EXPECT_EQ(queue.GetFreeCount(), 4u);
    // A disabled event keeps no frame that is raised.
    event.Raise(BufferPtr(NextFrame(queue, 4)));
    // The frame raised after Disable returns as soon as its temporary BufferPtr is destroyed.
    EXPECT_EQ(queue.GetFreeCount(), 4u);
}

TEST(FrameEvent, AnEventWithoutAFrameHandlerKeepsNoFrame)
{
    Source source;
    FrameQueue queue(L"VideoSource 0 FrameQueue");
    Start(queue, 2);
    Recorder recorder;
    FrameEvent event(L"FrameAcquired", &source);
    event.Enable();
    event.Raise(BufferPtr(NextFrame(queue, 1)));
    // With no handler set, the raise leaves nothing pending, and both buffers are free once the
    // temporary is gone.
    EXPECT_EQ(event.GetPendingCount(), 0u);
    EXPECT_EQ(queue.GetFreeCount(), 2u);

    // A source handler alone is called, without a frame held for nobody.
    event.SetSourceHandler([&recorder](IVideoSource*) { recorder.Record("source"); });
    event.Raise(BufferPtr(NextFrame(queue, 2)));
    EXPECT_EQ(event.GetPendingCount(), 0u);
    EXPECT_EQ(queue.GetFreeCount(), 2u);
    // The source handler still runs, even though the frame was not kept.
    ASSERT_TRUE(recorder.WaitForCalls(1));
    event.Disable();
}

// A handler that destroys its own event: the dispatcher does not join
// itself, and the running handler (with what it carries) lives until it
// returns.
TEST(FrameEvent, AHandlerMayDestroyItsOwnEvent)
{
    Source source;
    FrameQueue queue(L"VideoSource 0 FrameQueue");
    Start(queue, 2);
    // Sets the flag when the last shared_ptr to it, held by the handler's capture, is destroyed.
    struct Probe {
        std::atomic<bool>* gone = nullptr;
        ~Probe()
        {
            if (gone != nullptr)
                *gone = true;
        }
    };
    std::atomic<bool> captureGone{false};
    std::promise<bool> captureAliveAfterDestruction;
    auto event = std::make_unique<FrameEvent>(L"FrameAcquired", &source);
    auto probe = std::make_shared<Probe>();
    probe->gone = &captureGone;
    // The handler resets the unique_ptr on the dispatcher's own thread. The value set afterwards
    // is true only if the capture, and the probe inside it, still exists after its own event was
    // destroyed.
    event->SetFrameHandler([&event, &captureGone, &captureAliveAfterDestruction, probe](IVideoSource*, BufferPtr) {
        event.reset();
        captureAliveAfterDestruction.set_value(!captureGone.load() && probe->gone != nullptr);
    });
    // This leaves the handler's capture as the probe's only owner, so captureGone follows the
    // capture's lifetime.
    probe.reset();
    event->Enable();
    event->Raise(BufferPtr(NextFrame(queue, 1)));

    auto result = captureAliveAfterDestruction.get_future();
    ASSERT_EQ(result.wait_for(kPatience), std::future_status::ready);
    EXPECT_TRUE(result.get());
    // Once the handler has returned, what it carried goes, and so does the frame.
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    // Polling is used because the capture and the frame are released after the handler returns,
    // with nothing to wait on.
    while ((!captureGone.load() || queue.GetFreeCount() < 2) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(captureGone.load());
    EXPECT_EQ(queue.GetFreeCount(), 2u);
}

// Resetting VideoSourceEvents destroys all of its events, including the one whose handler is
// running. No Enable is needed, because these events are enabled from construction.
TEST(FrameEvent, AHandlerMayDestroyEveryEventOfItsVideoSource)
{
    Source source;
    auto events = std::make_unique<VideoSourceEvents>(&source);
    std::promise<void> destroyed;
    events->frameAcquired.SetFrameHandler([&](IVideoSource*, BufferPtr) {
        events.reset();
        destroyed.set_value();
    });
    FrameQueue queue(L"VideoSource 0 FrameQueue");
    Start(queue, 1);
    events->frameAcquired.Raise(BufferPtr(NextFrame(queue, 1)));
    EXPECT_EQ(destroyed.get_future().wait_for(kPatience), std::future_status::ready);
}

// Each of the six events carries its name and is enabled when constructed. A raise without a frame
// reaches the source handler with the source given to the constructor.
TEST(VideoSourceEvents, SixNamedEventsDeliverFromConstruction)
{
    Source source;
    VideoSourceEvents events(&source);
    const std::pair<Event*, const wchar_t*> named[] = {
        {&events.rawFrameAcquired, L"RawFrameAcquired"},     {&events.frameLost, L"FrameLost"},
        {&events.frameAcquired, L"FrameAcquired"},           {&events.acquisitionStarted, L"AcquisitionStarted"},
        {&events.acquisitionStopped, L"AcquisitionStopped"}, {&events.formatChanged, L"FormatChanged"},
    };
    for (const auto& [event, name] : named) {
        EXPECT_EQ(event->GetName(), String(name));
        EXPECT_TRUE(event->IsEnabled());
    }
    Recorder recorder;
    events.acquisitionStopped.SetSourceHandler([&](IVideoSource* from) {
        EXPECT_EQ(from, &source);
        recorder.Record("source");
    });
    events.acquisitionStopped.Raise();
    EXPECT_TRUE(recorder.WaitForCalls(1));
}
