#include "QueueFrames.h"

#include "acquisition/FrameQueue.h"
#include "imaging/LockedMemory.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>

using namespace CVynUSB3;
using namespace CVynUSB3::Testing;

namespace {

using Clock = std::chrono::steady_clock;
using VynTestSupport::WaitUntil;

constexpr uint32_t kLongWaitMs = 10000;

} // namespace

TEST(FrameQueueThreaded, WaitLatestAnswersAFramePushedAfterTheCallNeverTheOneBefore)
{
    FrameQueue queue(L"VideoSource 0 FrameQueue");
    Start(queue, 8);
    queue.Push(NextFrame(queue, 1));
    auto waiter = std::async(std::launch::async, [&] { return NumberOf(queue.WaitLatest(kLongWaitMs)); });
    // Pushed until the waiter answers, whenever it registered.
    uint32_t number = 2;
    while (waiter.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        queue.Push(NextFrame(queue, number++));
    const uint32_t answered = waiter.get();
    EXPECT_GE(answered, 2u);
    EXPECT_LT(answered, number);
}

TEST(FrameQueueThreaded, OnePushWakesEveryRegisteredWaiter)
{
    FrameQueue queue(L"VideoSource 0 FrameQueue");
    Start(queue, 8);
    // A waiter that registers only after the push times out: tried again. A
    // push that wakes only one waiter fails every try.
    bool bothWoken = false;
    for (uint32_t attempt = 1; attempt <= 5 && !bothWoken; ++attempt) {
        std::atomic<int> entered{0};
        auto wait = [&] {
            ++entered;
            return NumberOf(queue.WaitLatest(500));
        };
        auto first = std::async(std::launch::async, wait);
        auto second = std::async(std::launch::async, wait);
        while (entered.load() < 2)
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        queue.Push(NextFrame(queue, attempt));
        bothWoken = first.get() == attempt && second.get() == attempt;
    }
    EXPECT_TRUE(bothWoken);
}

TEST(FrameQueueThreaded, WaitersTimingOutAsFramesArriveAndTheConsumerSeeEveryPushThrough)
{
    FrameQueue queue(L"VideoSource 0 RawFrameQueue");
    Start(queue, 8, 1024);
    std::atomic<bool> stop{false};
    std::atomic<int> answers{0};
    // Waits of 1 ms time out as often as pushes wake them: a timed-out
    // waiter whose registration a push has just taken still gets its wake,
    // and no wake is left over for a later call.
    auto host = [&] {
        while (!stop.load())
            if (queue.WaitLatest(1))
                ++answers;
    };
    std::vector<std::thread> hosts;
    for (int i = 0; i < 4; ++i)
        hosts.emplace_back(host);
    std::atomic<uint32_t> consumed{0};
    std::atomic<bool> inOrder{true};
    std::thread consumer([&] {
        uint32_t last = 0;
        while (const BufferSharedPtr frame = queue.WaitNext()) {
            if (NumberOf(frame) <= last)
                inOrder = false;
            last = NumberOf(frame);
            ++consumed;
        }
    });

    const auto until = Clock::now() + std::chrono::milliseconds(300);
    uint32_t number = 0;
    uint32_t queued = 0;
    while (Clock::now() < until) {
        if (queue.Push(NextFrame(queue, ++number)))
            ++queued;
        if (number % 64 == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const auto drained = Clock::now() + std::chrono::seconds(10);
    while (consumed.load() < queued && Clock::now() < drained)
        std::this_thread::yield();
    stop = true;
    for (std::thread& thread : hosts)
        thread.join();
    // No wake outlives its push: a wait on a quiet queue times out empty.
    const bool leftOverWake = static_cast<bool>(queue.WaitLatest(20));
    queue.Flush();
    consumer.join();

    EXPECT_FALSE(leftOverWake);
    EXPECT_GT(answers.load(), 0);
    EXPECT_EQ(consumed.load(), queued) << "every queued frame reaches the FIFO's reader";
    EXPECT_TRUE(inOrder.load());
}

TEST(FrameQueueThreaded, WaitLatestWithoutAPushAnswersEmptyAfterItsTimeOut)
{
    FrameQueue queue(L"VideoSource 0 FrameQueue");
    Start(queue, 2);
    queue.Push(NextFrame(queue, 1));
    const auto start = Clock::now();
    EXPECT_FALSE(queue.WaitLatest(100));
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(100));
    // The timed-out registration was taken back: the next push wakes nobody
    // stale, and a new waiter still gets a frame pushed after it.
    auto waiter = std::async(std::launch::async, [&] { return NumberOf(queue.WaitLatest(kLongWaitMs)); });
    uint32_t number = 2;
    while (waiter.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        queue.Push(NextFrame(queue, number++));
    EXPECT_GE(waiter.get(), 2u);
}

TEST(FrameQueueThreaded, FlushWakesEveryWaiterWithNothing)
{
    FrameQueue queue(L"VideoSource 0 FrameQueue");
    Start(queue, 2);
    queue.PrepareBurst(3);
    std::atomic<int> entered{0};
    auto latest = [&] {
        ++entered;
        return static_cast<bool>(queue.WaitLatest(kLongWaitMs));
    };
    auto firstLatest = std::async(std::launch::async, latest);
    auto secondLatest = std::async(std::launch::async, latest);
    auto burst = std::async(std::launch::async, [&] {
        ++entered;
        return queue.GetBurst(kLongWaitMs).Count() > 0;
    });
    auto next = std::async(std::launch::async, [&] {
        ++entered;
        return static_cast<bool>(queue.WaitNext());
    });
    while (entered.load() < 4)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto start = Clock::now();
    queue.Flush();
    EXPECT_FALSE(firstLatest.get());
    EXPECT_FALSE(secondLatest.get());
    EXPECT_FALSE(burst.get());
    EXPECT_FALSE(next.get());
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(kLongWaitMs / 2));
}

// A host that fetches on while acquisition stops and starts again (as a
// settings save does): its wait begins after the stop, and the restart must
// not lose it. Late frames of the stopped stream answer nobody.
TEST(FrameQueueThreaded, AWaitBegunWhileFlushedGetsTheFirstFrameAfterTheNextReallocate)
{
    FrameQueue queue(L"VideoSource 0 FrameQueue");
    Start(queue, 4);
    queue.Push(NextFrame(queue, 1));
    queue.Flush();
    auto waiter = std::async(std::launch::async, [&] { return NumberOf(queue.WaitLatest(kLongWaitMs)); });
    ASSERT_TRUE(WaitUntil([&] { return queue.GetWaiterCount() == 1; }, std::chrono::seconds(20)));
    queue.Push(NextFrame(queue, 2)); // the stopping producer's last frame
    Start(queue, 4);
    queue.Push(NextFrame(queue, 3));
    // The time-out would answer empty.
    EXPECT_EQ(waiter.get(), 3u);
    EXPECT_EQ(queue.GetWaiterCount(), 0u);
}

// Waits under way when acquisition stops return empty at once, even when
// the next start and its first frame follow before they look: a restart
// neither swallows the stop's wake nor leaves them waiting for a burst that
// the stop disarmed. Many waiters and a start without buffers to allocate
// give the start every chance to come first.
TEST(FrameQueueThreaded, WaitsUnderWayAtAFlushReturnEmptyAtOnceThoughAStartFollowsAtOnce)
{
    constexpr uint32_t kWaitersOfEachKind = 8;
    FrameQueue queue(L"VideoSource 0 FrameQueue");
    for (uint32_t round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        Start(queue, 0);
        queue.PrepareBurst(2);
        const auto start = Clock::now();
        std::vector<std::future<bool>> latest;
        std::vector<std::future<size_t>> bursts;
        for (uint32_t i = 0; i < kWaitersOfEachKind; ++i) {
            latest.push_back(
                std::async(std::launch::async, [&] { return static_cast<bool>(queue.WaitLatest(kLongWaitMs)); }));
            bursts.push_back(std::async(std::launch::async, [&] { return queue.GetBurst(kLongWaitMs).Count(); }));
        }
        ASSERT_TRUE(
            WaitUntil([&] { return queue.GetWaiterCount() == 2 * kWaitersOfEachKind; }, std::chrono::seconds(20)));
        queue.Flush();
        Start(queue, 0);
        queue.Push(NextFrame(queue, round));
        for (std::future<bool>& waiter : latest)
            EXPECT_FALSE(waiter.get());
        for (std::future<size_t>& reader : bursts)
            EXPECT_EQ(reader.get(), 0u);
        // Generous: only a wait of the whole time-out is the fault.
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(kLongWaitMs / 2));
        queue.Flush();
    }
}

// Frames are copied and let go on several threads while the owner starts,
// grows and flushes the pool: every buffer is destroyed exactly once in the
// end, and none is used after it went.
TEST(FrameQueueThreaded, HandlesMoveBetweenThreadsWhileThePoolIsReallocatedAndFlushed)
{
    const uint64_t allocatedBefore = LockedMemory::GetAllocatedBytes();
    {
        FrameQueue queue(L"VideoSource 0 RawFrameQueue");
        Start(queue, 4);
        std::atomic<bool> stop{false};
        std::vector<std::thread> threads;
        threads.emplace_back([&] {
            for (uint32_t n = 1; !stop.load(); ++n)
                queue.Push(NextFrame(queue, n));
        });
        threads.emplace_back([&] {
            while (!stop.load()) {
                BufferSharedPtr frame = queue.WaitNext();
                BufferSharedPtr copy = frame;
                frame.Release();
            }
        });
        for (int reader = 0; reader < 2; ++reader)
            threads.emplace_back([&] {
                std::vector<BufferSharedPtr> kept;
                while (!stop.load()) {
                    kept.push_back(queue.WaitLatest(1));
                    if (kept.size() > 5)
                        kept.erase(kept.begin());
                }
            });
        threads.emplace_back([&] {
            while (!stop.load()) {
                queue.PrepareBurst(2);
                const Array<BufferSharedPtr> burst = queue.GetBurst(5);
                BufferSharedPtr any = burst.Count() > 0 ? burst[0] : BufferSharedPtr();
            }
        });
        for (int round = 0; round < 200; ++round) {
            if (round % 3 == 0)
                queue.Flush();
            Start(queue, 1 + round % 4);
            queue.Allocate(round % 3);
        }
        stop = true;
        queue.Flush();
        for (std::thread& thread : threads)
            thread.join();
    }
    EXPECT_EQ(LockedMemory::GetAllocatedBytes(), allocatedBefore);
}

namespace {

// Holds the first Allocate that grows the queue's pool until Release; later
// ones go through.
class HeldAllocation {
public:
    explicit HeldAllocation(FrameQueue& queue)
    {
        queue.SetAllocationHook([this] {
            if (calls_.fetch_add(1) == 0) {
                entered_.set_value();
                released_.wait();
            }
        });
    }
    ~HeldAllocation() { Release(); }

    bool WaitEntered() { return entered_.get_future().wait_for(std::chrono::seconds(20)) == std::future_status::ready; }
    void Release()
    {
        if (!releasedOnce_.exchange(true))
            release_.set_value();
    }

private:
    std::atomic<int> calls_{0};
    std::promise<void> entered_;
    std::promise<void> release_;
    std::shared_future<void> released_ = release_.get_future().share();
    std::atomic<bool> releasedOnce_{false};
};

} // namespace

// While a host grows the pool, the producer still takes buffers, pushes and
// gets its frames back, and the consumer takes them: nothing waits for the
// allocation.
TEST(FrameQueueThreaded, FramesFlowWhileAnAllocationIsInProgress)
{
    FrameQueue queue(L"VideoSource 0 FrameQueue");
    Start(queue, 2);
    HeldAllocation held(queue);
    auto growing = std::async(std::launch::async, [&] { queue.Allocate(50); });
    ASSERT_TRUE(held.WaitEntered());

    auto flowing = std::async(std::launch::async, [&] {
        for (uint32_t n = 1; n <= 10; ++n) {
            queue.Push(NextFrame(queue, n));
            if (NumberOf(queue.WaitNext()) != n)
                return false;
        }
        return true;
    });
    const bool flowed = flowing.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    held.Release();
    growing.get();
    EXPECT_TRUE(flowed) << "the producer waited for the allocation";
    EXPECT_TRUE(flowing.get());
    // The pool took the new buffers and the ones returned meanwhile; the
    // latest frame keeps one.
    EXPECT_EQ(queue.GetTargetCount(), 52u);
    EXPECT_EQ(queue.GetFreeCount(), 51u);
}

// A stop or a new start while the buffers are being made: they belong to a
// pool that is gone and are destroyed; the growth applies to what is there.
TEST(FrameQueueThreaded, AnAllocationOvertakenByAStopOrAStartGrowsWhatIsThereThen)
{
    struct Case {
        const char* name;
        std::function<void(FrameQueue&)> meanwhile;
        uint64_t target;
        uint64_t free;
    };
    const Case cases[] = {
        {"stop", [](FrameQueue& q) { q.Flush(); }, 7, 0},
        {"new start", [](FrameQueue& q) { Start(q, 3); }, 8, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t allocatedBefore = LockedMemory::GetAllocatedBytes();
        {
            FrameQueue queue(L"VideoSource 0 FrameQueue");
            Start(queue, 2);
            const uint64_t bufferBytes = (LockedMemory::GetAllocatedBytes() - allocatedBefore) / 2;
            HeldAllocation held(queue);
            auto growing = std::async(std::launch::async, [&] { queue.Allocate(5); });
            ASSERT_TRUE(held.WaitEntered());
            auto overtaking = std::async(std::launch::async, [&] { c.meanwhile(queue); });
            const bool overtook = overtaking.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
            held.Release();
            growing.get();
            overtaking.get();
            ASSERT_TRUE(overtook) << "the " << c.name << " waited for the allocation";
            EXPECT_EQ(queue.GetTargetCount(), c.target);
            EXPECT_EQ(queue.GetFreeCount(), c.free);
            EXPECT_EQ(LockedMemory::GetAllocatedBytes() - allocatedBefore, c.free * bufferBytes)
                << "buffers made for the pool that went are not kept";
        }
        EXPECT_EQ(LockedMemory::GetAllocatedBytes(), allocatedBefore);
    }
}
