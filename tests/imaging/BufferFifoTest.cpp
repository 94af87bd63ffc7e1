/*
 * Checks the bounded frame queue. Frames from Frame differ only by their partial counter, are
 * pushed in order and are read back oldest first by Drain, which empties the queue. The tests fix
 * the default capacity of one and the dropping of the oldest frame when the queue is full. They
 * also fix an overrun count that resets when read, the refusal of capacity changes while locked,
 * and capacity zero, which holds every frame.
 */
#include "core/Exception.h"
#include "imaging/Buffer.h"
#include "imaging/BufferFifo.h"

#include <gtest/gtest.h>

#include <vector>

using namespace CVynUSB3;

namespace {

// Frames told apart by their partial counter.
BufferPtr Frame(uint32_t number)
{
    ImageDescriptor descriptor;
    descriptor.Init(4, 1, ColorCoding::Mono8, ImageFormat::Raw);
    // Four Mono8 pixels keep each frame tiny, since only the partial counter matters here.
    auto* frame = new Buffer(descriptor);
    frame->SetPartialCounter(number);
    // The frame is wrapped with an empty tracker pointer.
    return BufferPtr(BufferSharedPtr(frame, SharedPtr<BufferTracker>()));
}

std::vector<uint32_t> Drain(BufferFifo& fifo)
{
    std::vector<uint32_t> numbers;
    // Front is read before each Pop, so the numbers come out in push order.
    while (fifo.Size() > 0) {
        numbers.push_back(fifo.Front().GetPartialCounter());
        fifo.Pop();
    }
    return numbers;
}

} // namespace

TEST(BufferFifo, AFullFifoDropsItsOldestFrameAndCountsTheOverrunUntilRead)
{
    BufferFifo fifo;
    EXPECT_EQ(fifo.GetCapacity(), 1u);
    EXPECT_FALSE(fifo.GetEnabled());
    fifo.SetCapacity(2);
    // With capacity 2, the third push drops frame 1 and counts one overrun.
    for (uint32_t n : {1u, 2u, 3u})
        fifo.Push(Frame(n));
    EXPECT_EQ(fifo.Back().GetPartialCounter(), 3u);
    EXPECT_EQ(fifo.Overruns(), 1u);
    // The first read of Overruns cleared the count, so the second read answers zero.
    EXPECT_EQ(fifo.Overruns(), 0u);
    EXPECT_EQ(Drain(fifo), (std::vector<uint32_t>{2, 3}));
}

TEST(BufferFifo, FrontStaysUntilPopAndAnEmptyFifoAnswersEmptyHandles)
{
    BufferFifo fifo;
    fifo.SetCapacity(3);
    EXPECT_FALSE(fifo.Front());
    EXPECT_FALSE(fifo.Back());
    // Popping an empty queue must not throw, because the test carries on after it.
    fifo.Pop();
    fifo.Push(Frame(1));
    fifo.Push(Frame(2));
    // Front leaves the frame in place, so two calls return equal handles.
    EXPECT_EQ(fifo.Front(), fifo.Front());
    EXPECT_EQ(fifo.Front().GetPartialCounter(), 1u);
    fifo.Pop();
    EXPECT_EQ(fifo.Front().GetPartialCounter(), 2u);
    EXPECT_EQ(fifo.Size(), 1u);
}

TEST(BufferFifo, TheCapacityIsRefusedWhileLockedAndOtherwiseEmptiesTheFifo)
{
    BufferFifo fifo;
    fifo.SetCapacity(1);
    fifo.Push(Frame(1));
    // At capacity 1 this push drops frame 1, and one overrun stays unread.
    fifo.Push(Frame(2));
    fifo.SetCapacityLocked(true);
    try {
        fifo.SetCapacity(5);
        ADD_FAILURE() << "no error";
    } catch (const Exception& error) {
        EXPECT_STREQ(error.GetMessage(), L"Unable to change capacity.");
    }
    // The refused change leaves both capacity and contents as they were.
    EXPECT_EQ(fifo.GetCapacity(), 1u);
    EXPECT_EQ(fifo.Size(), 1u);

    fifo.SetCapacityLocked(false);
    fifo.SetCapacity(5);
    EXPECT_EQ(fifo.Size(), 0u);
    // The unread overrun from frame 2 is cleared by the accepted capacity change as well.
    EXPECT_EQ(fifo.Overruns(), 0u);
}

TEST(BufferFifo, CapacityZeroCountsOneOverrunAndThenHoldsEveryFrame)
{
    BufferFifo fifo;
    fifo.SetCapacity(0);
    for (uint32_t n = 1; n <= 10; ++n)
        fifo.Push(Frame(n));
    // Ten pushes into capacity zero count a single overrun, and no frame is dropped.
    EXPECT_EQ(fifo.Overruns(), 1u);
    EXPECT_EQ(Drain(fifo), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    fifo.Push(Frame(11));
    fifo.Clear();
    EXPECT_EQ(fifo.Size(), 0u);
}
