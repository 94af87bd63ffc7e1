#pragma once

#include "sim/FrameStartGate.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace CVynUSB3::Sim {

// A frame-start gate that counts the triggers not used yet: a trigger model
// fires it, the streamer takes one trigger per frame. The model keeps its
// own state (control word, input levels) under the same mutex and says,
// through NeedsTrigger, whether frames wait for triggers at all.
class PendingTriggerGate : public FrameStartGate {
public:
    // Triggers that came before a stop are not kept for the next start.
    void Drop()
    {
        std::lock_guard lock(mutex_);
        pending_ = 0;
    }

    uint64_t GetTaken() const
    {
        std::lock_guard lock(mutex_);
        return taken_;
    }

    Answer Await(std::chrono::milliseconds slice) override
    {
        std::unique_lock lock(mutex_);
        if (!NeedsTrigger())
            return Answer::FreeRunning;
        changed_.wait_for(lock, slice, [this] { return pending_ != 0 || !NeedsTrigger(); });
        if (!NeedsTrigger())
            return Answer::FreeRunning;
        if (pending_ == 0)
            return Answer::Waiting;
        --pending_;
        ++taken_;
        return Answer::Fired;
    }

protected:
    // Whether frames wait for a trigger; called with mutex_ held.
    virtual bool NeedsTrigger() const noexcept = 0;

    // A trigger came; with mutex_ held.
    void Fire()
    {
        ++pending_;
        changed_.notify_all();
    }

    // The model's state changed, so a waiting streamer looks again; with
    // mutex_ held.
    void Changed() { changed_.notify_all(); }

    mutable std::mutex mutex_;

private:
    std::condition_variable changed_;
    uint64_t pending_ = 0;
    uint64_t taken_ = 0;
};

} // namespace CVynUSB3::Sim
