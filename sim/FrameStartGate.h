#pragma once

#include <chrono>

namespace CVynUSB3::Sim {

// What the streamer asks before each frame: whether frames wait for a
// frame-start trigger, and whether one came.
class FrameStartGate {
public:
    enum class Answer {
        FreeRunning, // no trigger is needed: the frame goes at the camera's pace
        Fired,       // a trigger came (and is used up): the frame goes now
        Waiting,     // none came within the slice
    };

    virtual ~FrameStartGate() = default;
    // Waits at most `slice` for a trigger when frames need one.
    virtual Answer Await(std::chrono::milliseconds slice) = 0;
};

} // namespace CVynUSB3::Sim
