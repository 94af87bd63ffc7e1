#pragma once

#include "VynUSB3/BufferPtr.h"
#include "VynUSB3/Export.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace VynUSB3 {

namespace Detail {
struct FifoTarget;
}

// A video source's FIFO of raw or converted frames, as the host reads it:
// while enabled, the video source adds each frame; when full, the oldest goes
// and an overrun is counted. The converted frames are those the image thread
// had time for: a raw frame it dropped because conversion could not keep up
// never reaches this FIFO, counts no overrun and raises no FrameLost (see
// PrepareBurst). Each read of RawBufferFifo/ImageBufferFifo gives a new
// object over the same FIFO; it is valid while its camera is.
class VYNUSB3_API BufferFifo {
public:
    explicit BufferFifo(std::shared_ptr<Detail::FifoTarget> target);
    ~BufferFifo();

    bool GetEnabled() const;
    void SetEnabled(bool enabled);
    // The frames it holds at most; 1 until set. Setting it empties the FIFO
    // and clears the overruns; 0 lets it grow without a limit after one
    // overrun. While the video source acquires the capacity is fixed:
    // VynException "Unable to change capacity." (the library's own kind, not
    // InvalidOperationException), and nothing changes.
    uint32_t GetCapacity() const;
    void SetCapacity(uint32_t capacity);
    // The frames it holds now.
    uint32_t GetSize() const;
    // The overruns since the last read; reading clears them.
    uint32_t GetOverruns();
    // The oldest and the newest frame, which stay in the FIFO;
    // InvalidOperationException "Empty buffer received." when it is empty.
    BufferPtr Front() const;
    BufferPtr Back() const;
    void Pop();
    void Clear();

private:
    std::shared_ptr<Detail::FifoTarget> target_;
};

} // namespace VynUSB3
