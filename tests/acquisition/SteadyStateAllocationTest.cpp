// A program of its own: it counts the process's allocations.
#include "AssemblyRig.h"
#include "QueueFrames.h"

#include "acquisition/FrameQueue.h"
#include "imaging/BufferFifo.h"
#include "imaging/BufferPtr.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>


using namespace CVynUSB3;
using namespace CVynUSB3::Testing;

// The road of one frame once acquisition runs: a buffer from the pool, into
// the FIFO, the latest slot and a user FIFO, to the consumer and a host
// reader, and back to the pool when the last of them lets go.
TEST(SteadyState, AFrameCostsNoAllocation)
{
    FrameQueue queue(L"VideoSource 0 RawFrameQueue");
    const uint64_t beforeStart = CountedAllocations();
    Start(queue, 4);
    // The count sees the pool being filled: it counts what it should.
    ASSERT_GT(CountedAllocations() - beforeStart, 0u);
    BufferFifo userFifo;
    userFifo.SetEnabled(true);
    userFifo.SetCapacity(2);

    auto oneFrame = [&](uint32_t number) {
        BufferSharedPtr frame = queue.GetFreeBuffer();
        frame->SetPartialCounter(number);
        userFifo.Push(BufferPtr(frame));
        queue.Push(frame);
        frame.Release();
        const BufferSharedPtr consumed = queue.WaitNext();
        const BufferPtr host(queue.WaitLatest(0));
        ASSERT_EQ(host.GetPartialCounter(), number);
        ASSERT_EQ(consumed, host.GetSharedPtr());
    };
    for (uint32_t n = 1; n <= 16; ++n)
        oneFrame(n);
    const uint64_t free = queue.GetFreeCount();

    const uint64_t before = CountedAllocations();
    for (uint32_t n = 17; n <= 1016; ++n)
        oneFrame(n);
    const uint64_t allocations = CountedAllocations() - before;
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(queue.GetFreeCount(), free);
    EXPECT_EQ(userFifo.Overruns(), 1014u);
}

// Assembly once acquisition runs: frames of two ports interleaved, each
// placed, completed and delivered, with frames of the pool and list nodes
// that are kept for the next frames. The frame event is off: its dispatcher
// is a thread of its own, whose timing would decide what this counts.
TEST(SteadyState, AssemblingAFrameCostsNoAllocation)
{
    AssemblyRig rig(2 * kPacketPayloadBytes);
    rig.fifo.SetEnabled(false);
    rig.assembler.record = false;
    rig.events.rawFrameAcquired.Disable();
    rig.assembler.SetMultiFrameAssembly(true);
    const Payload payload = Filled(7);
    auto twoFrames = [&](uint8_t first) {
        const auto second = static_cast<uint8_t>(first + 1);
        rig.SendNumbered(first, 0, payload, 0);
        rig.SendNumbered(second, 0, payload, 1);
        rig.SendNumbered(first, 1, payload, 1);
        rig.SendNumbered(second, 1, payload, 0);
        // The consumer downstream takes them, so the pool turns over.
        ASSERT_EQ(rig.queue.GetFifoSize(), 2u);
        rig.queue.WaitNext();
        rig.queue.WaitNext();
    };
    for (uint8_t id = 0; id < 64; id += 2)
        twoFrames(id);

    const uint64_t before = CountedAllocations();
    for (uint32_t n = 0; n < 1000; ++n)
        twoFrames(static_cast<uint8_t>(n * 2));
    EXPECT_EQ(CountedAllocations() - before, 0u);
    EXPECT_EQ(rig.assembler.GetNumOfAcquiredFrames(), 2064u);
    EXPECT_EQ(rig.assembler.GetNumOfLostFrames(), 0u);
}
