/*
 * Keeps recent frames from several video sources and picks out sets in which every source has a
 * frame of the same sequence number. Init registers each distinct source with its own deque. Store
 * appends a frame and makes its source the current one. HasCompleteSet then takes the current
 * source's newest frame as the reference, and TakeSet pulls the matching frames into matched_.
 */
#include "acquisition/FrameSyncStore.h"

#include "core/AllocationGuard.h"

#include <algorithm>

namespace CVynUSB3 {

void FrameSyncStore::Init(const std::vector<IVideoSource*>& sources)
{
    GuardAllocation([&] {
        sources_.clear();
        frames_.clear();
        current_ = -1;
        for (IVideoSource* source : sources)
            if (IndexOf(source) < 0)
                sources_.push_back(source);
        frames_.resize(sources_.size());
    });
}

ptrdiff_t FrameSyncStore::IndexOf(const IVideoSource* source) const
{
    const auto found = std::find(sources_.begin(), sources_.end(), source);
    return found == sources_.end() ? -1 : found - sources_.begin();
}

bool FrameSyncStore::Store(IVideoSource* source, const BufferPtr& frame)
{
    const ptrdiff_t index = IndexOf(source);
    if (index < 0 || !frame)
        return false;
    std::deque<BufferPtr>& frames = frames_[static_cast<size_t>(index)];
    // Once a deque holds kFramesPerSource frames, the oldest is dropped to make room.
    if (frames.size() >= kFramesPerSource)
        frames.pop_front();
    GuardAllocation([&] { frames.push_back(frame); });
    current_ = index;
    return true;
}

bool FrameSyncStore::HasCompleteSet()
{
    if (current_ < 0 || frames_[static_cast<size_t>(current_)].empty())
        return false;
    const uint32_t reference = frames_[static_cast<size_t>(current_)].back().GetFrameSequence();
    return GuardAllocation([&] { return TakeSet(reference); });
}

bool FrameSyncStore::TakeSet(uint32_t reference)
{
    // Per head, the position of the frame the set takes.
    std::vector<size_t> taken(frames_.size());
    for (size_t i = 0; i < frames_.size(); ++i) {
        const std::deque<BufferPtr>& frames = frames_[i];
        if (static_cast<ptrdiff_t>(i) == current_) {
            // The current source's newest frame supplies the reference, so it is taken without a
            // search.
            taken[i] = frames.size() - 1;
            continue;
        }
        const auto match = std::find_if(frames.begin(), frames.end(),
                                        [&](const BufferPtr& frame) { return frame.GetFrameSequence() == reference; });
        // If any source lacks the reference, the function returns before anything is erased, so
        // every deque is left as it was.
        if (match == frames.end())
            return false;
        taken[i] = static_cast<size_t>(match - frames.begin());
    }
    Array<BufferPtr> set(frames_.size());
    for (size_t i = 0; i < frames_.size(); ++i) {
        set[i] = frames_[i][taken[i]];
        // Erases the taken frame and every older one of that source: with taken at 2, positions 0
        // to 2 go.
        frames_[i].erase(frames_[i].begin(), frames_[i].begin() + static_cast<ptrdiff_t>(taken[i]) + 1);
    }
    matched_ = std::move(set);
    return true;
}

void FrameSyncStore::Clear()
{
    for (std::deque<BufferPtr>& frames : frames_)
        frames.clear();
    current_ = -1;
    matched_ = Array<BufferPtr>();
}

size_t FrameSyncStore::GetFrameCount(IVideoSource* source) const
{
    const ptrdiff_t index = IndexOf(source);
    return index < 0 ? 0 : frames_[static_cast<size_t>(index)].size();
}

} // namespace CVynUSB3
