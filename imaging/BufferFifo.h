#pragma once

#include "core/Mutex.h"
#include "imaging/BufferPtr.h"
#include "imaging/FrameRing.h"

#include <cstdint>

namespace CVynUSB3 {

// A user FIFO of frames (a video source has one for raw and one for
// converted frames): the video source pushes into it while it is enabled,
// the host reads it. A full FIFO drops its oldest frame and counts an
// overrun. Every operation holds the FIFO's mutex, so pushes from the
// streaming threads and reads from host threads interleave safely.
class BufferFifo {
public:
    BufferFifo() = default;
    BufferFifo(const BufferFifo&) = delete;
    BufferFifo& operator=(const BufferFifo&) = delete;

    bool GetEnabled() const;
    void SetEnabled(bool enabled);
    uint64_t GetCapacity() const;
    // Capacity n, no overruns, no frames. While the capacity is locked
    // (during acquisition) raises "Unable to change capacity." and changes
    // nothing. Capacity 0 makes the FIFO unbounded after one overrun.
    void SetCapacity(uint64_t n);
    void SetCapacityLocked(bool locked);

    uint64_t Size() const;
    // The overruns since the last read; reading clears them.
    uint32_t Overruns();
    // No frames, no overruns.
    void Clear();
    // Copies of the oldest and the newest frame, which stay; empty handles
    // when the FIFO is empty.
    BufferPtr Front() const;
    BufferPtr Back() const;
    // Lets the oldest frame go; nothing when empty.
    void Pop();
    void Push(const BufferPtr& frame);

private:
    FrameRing<BufferPtr> frames_;
    uint64_t capacity_ = 1;
    uint32_t overruns_ = 0;
    bool enabled_ = false;
    bool capacityLocked_ = false;
    mutable Mutex mutex_;
};

} // namespace CVynUSB3
