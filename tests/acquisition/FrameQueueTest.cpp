/*
 * Exercises FrameQueue on one thread: the pool of buffers it hands out and takes back, the bounded
 * FIFO that Push feeds and WaitNext drains, the latest-frame slot read by WaitLatest, and bursts
 * armed by PrepareBurst. Start, NextFrame and NumberOf come from QueueFrames.h. Each test calls
 * Start before pushing. Flush stops the queue, so Push and every wait answer empty until the next
 * Start.
 */
#include "QueueFrames.h"

#include "acquisition/FrameQueue.h"
#include "imaging/BmpHeader.h"
#include "imaging/Buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace CVynUSB3;
using namespace CVynUSB3::Testing;

namespace {

// Turns a burst into the numbers its frames carry, so a whole burst compares against one vector.
std::vector<uint32_t> Numbers(const Array<BufferSharedPtr>& frames)
{
    std::vector<uint32_t> numbers;
    for (const BufferSharedPtr& frame : frames)
        numbers.push_back(NumberOf(frame));
    return numbers;
}

} // namespace

TEST(FrameQueue, EachHeadNamesItsTwoQueues)
{
    EXPECT_EQ(FrameQueue::RawQueueName(1), String(L"VideoSource 1 RawFrameQueue"));
    EXPECT_EQ(FrameQueue::ProcessedQueueName(0), String(L"VideoSource 0 FrameQueue"));
    EXPECT_EQ(FrameQueue(FrameQueue::RawQueueName(2)).GetName(), String(L"VideoSource 2 RawFrameQueue"));
}

TEST(FrameQueue, WaitLatestAtZeroAnswersTheLatestFrameAtOnce)
{
    FrameQueue queue(L"VideoSource 0 FrameQueue");
    Start(queue, 4);
    // Before any push there is no latest frame, so a zero wait answers empty instead of blocking.
    EXPECT_FALSE(queue.WaitLatest(0));
    for (uint32_t n = 1; n <= 3; ++n)
        queue.Push(NextFrame(queue, n));
    EXPECT_EQ(NumberOf(queue.WaitLatest(0)), 3u);
    // The same frame again: reading does not consume it.
    EXPECT_EQ(NumberOf(queue.WaitLatest(0)), 3u);
}

TEST(FrameQueue, AFullFifoRefusesTheFrameThatStillBecomesTheLatest)
{
    FrameQueue queue(L"VideoSource 0 RawFrameQueue");
    Start(queue, 4, 3);
    for (uint32_t n = 1; n <= 3; ++n)
        EXPECT_TRUE(queue.Push(NextFrame(queue, n)));
    // The FIFO is full after three frames, so the fourth push is refused, yet that frame still
    // becomes the latest, as the next line shows.
    EXPECT_FALSE(queue.Push(NextFrame(queue, 4)));
    EXPECT_EQ(NumberOf(queue.WaitLatest(0)), 4u);
    for (uint32_t n = 1; n <= 3; ++n)
        EXPECT_EQ(NumberOf(queue.WaitNext()), n);
    EXPECT_EQ(queue.GetFifoSize(), 0u);
}

TEST(FrameQueue, ABurstCollectsTheNextFramesAndAnswersThemUntilTheNextPrepare)
{
    FrameQueue queue(L"VideoSource 0 FrameQueue");
    Start(queue, 2);
    queue.Push(NextFrame(queue, 100));
    queue.PrepareBurst(4);
    // The target is the base pool of 2 plus the 4 burst frames: 6.
    EXPECT_EQ(queue.GetTargetCount(), 6u);
    for (uint32_t n = 1; n <= 6; ++n)
        queue.Push(NextFrame(queue, n));
    // The burst holds the four frames pushed after PrepareBurst. Frame 100, pushed before it, and
    // frames 5 and 6, pushed after it filled, are left out.
    EXPECT_EQ(Numbers(queue.GetBurst(0)), (std::vector<uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(Numbers(queue.GetBurst(0)), (std::vector<uint32_t>{1, 2, 3, 4}));

    queue.PrepareBurst(0);
    // PrepareBurst(0) disarms the burst and brings the target back to the base 2, so GetBurst
    // times out after 20 ms with no frames.
    EXPECT_EQ(queue.GetTargetCount(), 2u);
    queue.Push(NextFrame(queue, 7));
    EXPECT_EQ(queue.GetBurst(20).Count(), 0u);
}

TEST(FrameQueue, ThePoolHandsOutTheBufferReturnedLastRestarted)
{
    FrameQueue queue(L"VideoSource 0 RawFrameQueue");
    Start(queue, 3);
    EXPECT_EQ(queue.GetFreeCount(), 3u);
    BufferSharedPtr first = NextFrame(queue, 1);
    BufferSharedPtr second = NextFrame(queue, 2);
    // first goes back after second, so it is the last one returned; the pool hands it out next
    // with its partial counter reset.
    const Buffer* returnedLast = first.Get();
    second.Release();
    first.Release();
    EXPECT_EQ(queue.GetFreeCount(), 3u);
    const BufferSharedPtr again = queue.GetFreeBuffer();
    EXPECT_EQ(again.Get(), returnedLast);
    EXPECT_EQ(again->GetPartialCounter(), 0u);
}

TEST(FrameQueue, AnEmptyPoolStillHandsOutBuffersAndSurplusReturnsAreDestroyed)
{
    FrameQueue queue(L"VideoSource 0 RawFrameQueue");
    Start(queue, 2);
    std::vector<BufferSharedPtr> held;
    for (uint32_t n = 1; n <= 3; ++n)
        held.push_back(NextFrame(queue, n));
    // Three frames come from a pool of two, so the third is made outside the pool and the free
    // count stays at 0.
    EXPECT_EQ(queue.GetFreeCount(), 0u);
    ASSERT_TRUE(held[2]);
    held.clear();
    // Only two go back on return; the surplus buffer is destroyed, so the pool keeps its base of
    // 2.
    EXPECT_EQ(queue.GetFreeCount(), 2u);

    // The target is the base count plus the last n, filled at once.
    queue.Allocate(3);
    // Allocate(3) sets the target to 2 + 3 = 5 and fills it at once. Allocate(1) then sets it to 2
    // + 1 = 3, not 5 + 1, and the free count shrinks to match.
    EXPECT_EQ(queue.GetFreeCount(), 5u);
    queue.Allocate(1);
    EXPECT_EQ(queue.GetTargetCount(), 3u);
    EXPECT_EQ(queue.GetFreeCount(), 3u);
}

TEST(FrameQueue, FramesOfAnEarlierPoolAreNeverReused)
{
    // Runs once with an explicit Flush before the second Start and once with only the restart,
    // which reallocates.
    for (const bool flush : {false, true}) {
        SCOPED_TRACE(flush ? "flush" : "reallocate");
        FrameQueue queue(L"VideoSource 0 RawFrameQueue");
        Start(queue, 2);
        BufferSharedPtr old = NextFrame(queue, 1);
        const Buffer* oldBuffer = old.Get();
        if (flush)
            queue.Flush();
        Start(queue, 2);
        old.Release();
        // The old frame, returned after the restart, is not taken into the new pool, which stays
        // at 2.
        EXPECT_EQ(queue.GetFreeCount(), 2u);
        std::vector<BufferSharedPtr> handedOut;
        // The pool's buffers were made while the old one was alive: no address is shared.
        for (int i = 0; i < 2; ++i) {
            handedOut.push_back(queue.GetFreeBuffer());
            EXPECT_NE(handedOut.back().Get(), oldBuffer);
        }
    }
}

TEST(FrameQueue, AFramePushedWhileStoppedIsNotTheFirstOfTheNextAcquisition)
{
    FrameQueue queue(L"VideoSource 0 RawFrameQueue");
    Start(queue, 4);
    queue.Flush();
    // A push after Flush is refused and the FIFO stays empty, so frame 1 never reaches the next
    // acquisition's WaitNext.
    EXPECT_FALSE(queue.Push(NextFrame(queue, 1)));
    EXPECT_EQ(queue.GetFifoSize(), 0u);
    Start(queue, 4);
    EXPECT_TRUE(queue.Push(NextFrame(queue, 2)));
    EXPECT_EQ(NumberOf(queue.WaitNext()), 2u);
}

TEST(FrameQueue, AfterAFlushTheProducerGetsBuffersOfNoPool)
{
    FrameQueue neverStarted(L"VideoSource 0 FrameQueue");
    // A queue that was never started still hands out a buffer, not null.
    EXPECT_TRUE(neverStarted.GetFreeBuffer());

    FrameQueue queue(L"VideoSource 0 FrameQueue");
    Start(queue, 2);
    queue.Flush();
    BufferSharedPtr frame = queue.GetFreeBuffer();
    ASSERT_TRUE(frame);
    // The buffer has no tracker, so it belongs to no pool; it is sized by the last Start's
    // descriptor, and releasing it leaves the free count at 0.
    EXPECT_FALSE(frame.GetTracker());
    EXPECT_EQ(frame->GetPayloadSize(), SmallRawDescriptor().BodySize);
    frame.Release();
    EXPECT_EQ(queue.GetFreeCount(), 0u);
}

TEST(FrameQueue, AfterAFlushEveryWaitAnswersEmpty)
{
    FrameQueue queue(L"VideoSource 0 FrameQueue");
    Start(queue, 2);
    queue.PrepareBurst(1);
    queue.Push(NextFrame(queue, 1));
    queue.Flush();
    // WaitNext, a timed WaitLatest and GetBurst all answer empty at once after Flush, with no
    // time-out and with the armed burst dropped.
    EXPECT_FALSE(queue.WaitNext());
    EXPECT_FALSE(queue.WaitLatest(20));
    EXPECT_EQ(queue.GetBurst(0).Count(), 0u);
    // The latest frame stays in its slot until the next start.
    EXPECT_EQ(NumberOf(queue.WaitLatest(0)), 1u);
    Start(queue, 2);
    // Start clears the latest slot, so a zero wait answers empty again.
    EXPECT_FALSE(queue.WaitLatest(0));
}

TEST(FrameQueue, ConvertedFramesCarryTheirBmpHeader)
{
    ImageDescriptor descriptor;
    descriptor.Init(6, 2, ColorCoding::Mono8, ImageFormat::Bitmap);
    const Array<uint32_t> palette(256);
    FrameQueue queue(L"VideoSource 0 FrameQueue");
    // Reallocate is called directly with a 6 x 2 Mono8 bitmap descriptor and a 256-entry palette,
    // so each buffer begins with a BMP header built from both.
    queue.Reallocate(descriptor, 1, 3, 0, Array<uint8_t>(), &palette);
    const BufferSharedPtr frame = queue.GetFreeBuffer();
    const Array<uint8_t> expected = BuildBmpHeader(descriptor, &palette);
    ASSERT_EQ(frame->GetHeaderSize(), expected.Count());
    // The header bytes must sit at the buffer's base and equal BuildBmpHeader's output byte for
    // byte.
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), frame->GetBase()));
}
