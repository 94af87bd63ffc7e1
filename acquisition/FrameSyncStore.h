#pragma once

#include "acquisition/IVideoSource.h"
#include "core/Array.h"
#include "imaging/BufferPtr.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace CVynUSB3 {

// The last few frames of each camera head, and the last set of frames, one
// per head, that carried the same frame id. Not synchronised: its owner (a
// VideoSourceAggregator slot) guards it.
class FrameSyncStore {
public:
    // Frames kept per head, oldest dropped first.
    static constexpr size_t kFramesPerSource = 5;

    // The heads in the order of a set; later duplicates are ignored. No
    // frame, no current head; the matched set stays until Clear.
    void Init(const std::vector<IVideoSource*>& sources);
    // Appends the frame to its head's frames and makes that head the
    // current one; false (nothing stored) for a head not given to Init.
    bool Store(IVideoSource* source, const BufferPtr& frame);
    // Whether every head holds a frame with the id of the current head's
    // newest frame (the id as frame assembly widened it, so that frames 256
    // apart never pair): then the set is the current head's newest frame and
    // each other head's oldest frame of that id, and those frames and
    // every older one leave the heads' lists. Otherwise nothing changes.
    bool HasCompleteSet();
    // No frames and no set; the heads stay.
    void Clear();

    // The last completed set, in head order; empty before the first one.
    const Array<BufferPtr>& GetMatchedSet() const noexcept { return matched_; }
    size_t GetFrameCount(IVideoSource* source) const;

private:
    // -1 when the source was not given to Init.
    ptrdiff_t IndexOf(const IVideoSource* source) const;
    bool TakeSet(uint32_t reference);

    std::vector<IVideoSource*> sources_;
    std::vector<std::deque<BufferPtr>> frames_;
    ptrdiff_t current_ = -1;
    Array<BufferPtr> matched_;
};

} // namespace CVynUSB3
