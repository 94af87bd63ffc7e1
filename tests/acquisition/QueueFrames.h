#pragma once

#include "acquisition/FrameQueue.h"
#include "imaging/Buffer.h"

#include <cstdint>

namespace CVynUSB3::Testing {

inline ImageDescriptor SmallRawDescriptor()
{
    ImageDescriptor descriptor;
    descriptor.Init(16, 4, ColorCoding::Mono8, ImageFormat::Raw);
    return descriptor;
}

// A pool of `count` small raw frames and a FIFO of `fifo`, as a start does.
inline void Start(FrameQueue& queue, uint64_t count, uint64_t fifo = 3)
{
    queue.Reallocate(SmallRawDescriptor(), count, fifo, 0, Array<uint8_t>(), nullptr);
}

// A frame from the pool, told apart from the others by its partial counter.
inline BufferSharedPtr NextFrame(FrameQueue& queue, uint32_t number)
{
    BufferSharedPtr frame = queue.GetFreeBuffer();
    frame->SetPartialCounter(number);
    return frame;
}

inline uint32_t NumberOf(const BufferSharedPtr& frame)
{
    return frame ? frame->GetPartialCounter() : 0;
}

} // namespace CVynUSB3::Testing
