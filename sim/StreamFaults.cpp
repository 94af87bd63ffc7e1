/*
 * Keeps the fault list and the random-loss setting under one mutex. The streamer takes a frame's
 * faults, which removes them so each acts once, and asks about random loss per packet; that answer
 * comes from hashing the seed with the packet's position.
 */
#include "sim/StreamFaults.h"

#include "sim/SeededMix.h"

#include <algorithm>
#include <cmath>

namespace CVynUSB3::Sim {

void StreamFaults::Add(const StreamFault& fault)
{
    std::lock_guard lock(mutex_);
    faults_.push_back(fault);
}

void StreamFaults::SetRandomLoss(double probability, uint64_t seed)
{
    const double clamped = std::clamp(probability, 0.0, 1.0);
    std::lock_guard lock(mutex_);
    // The probability becomes a threshold out of 2^32, e.g. 0.25 gives 1073741824; 1.0 is capped
    // at 2^32 - 1 to fit 32 bits.
    lossThreshold_ = static_cast<uint32_t>(std::min(clamped * 4294967296.0, 4294967295.0));
    lossSeed_ = seed;
}

void StreamFaults::Clear()
{
    std::lock_guard lock(mutex_);
    faults_.clear();
    lossThreshold_ = 0;
    randomLosses_.clear();
}

std::vector<StreamPacketPosition> StreamFaults::GetRandomLosses() const
{
    std::lock_guard lock(mutex_);
    return randomLosses_;
}

std::vector<StreamFault> StreamFaults::TakeFrame(uint32_t head, uint32_t frame)
{
    std::lock_guard lock(mutex_);
    std::vector<StreamFault> taken;
    auto mine = [&](const StreamFault& fault) {
        // SkipFrames faults are left in place here; TakeSkippedFrames takes them by frame number
        // for all heads.
        return fault.head == head && fault.frame == frame && fault.kind != StreamFault::Kind::SkipFrames;
    };
    std::copy_if(faults_.begin(), faults_.end(), std::back_inserter(taken), mine);
    faults_.erase(std::remove_if(faults_.begin(), faults_.end(), mine), faults_.end());
    return taken;
}

bool StreamFaults::TakesRandomly(const StreamPacketPosition& position)
{
    // With random loss off, this returns without taking the lock.
    if (lossThreshold_.load(std::memory_order_relaxed) == 0)
        return false;
    std::lock_guard lock(mutex_);
    // The head, frame and packet are packed into one word and mixed, then mixed again with the
    // seed; the top 32 bits are compared with the threshold, so the same seed and position always
    // give the same answer.
    const uint64_t key = Mix64(lossSeed_ ^ Mix64((uint64_t{position.head} << 56) ^ (uint64_t{position.frame} << 24) ^
                                                 position.packet));
    if (static_cast<uint32_t>(key >> 32) >= lossThreshold_)
        return false;
    randomLosses_.push_back(position);
    return true;
}

uint32_t StreamFaults::TakeSkippedFrames(uint32_t frame)
{
    std::lock_guard lock(mutex_);
    // Only the first SkipFrames fault for this frame is taken; any others stay for later calls.
    auto found = std::find_if(faults_.begin(), faults_.end(), [&](const StreamFault& fault) {
        return fault.kind == StreamFault::Kind::SkipFrames && fault.frame == frame;
    });
    if (found == faults_.end())
        return 0;
    const uint32_t count = found->value;
    faults_.erase(found);
    return count;
}

} // namespace CVynUSB3::Sim
