#pragma once

#include "acquisition/FramePainter.h"
#include "acquisition/FrameQueue.h"
#include "acquisition/LiveDisplaySettings.h"
#include "core/FrequencyMeter.h"
#include "core/Thread.h"

#include <cstdint>

namespace CVynUSB3 {

// A video source's display thread ("VynDisplay_<head>", idle priority): takes
// every processed frame from the processed queue, in order, and has the
// painter show it, at most MaxDisplayedFPS times a second (read after each
// frame, so a change counts from the next one), ticking the displayed-frame
// rate meter. With Display off frames are taken and let go unpainted,
// without tick or pause. When the processed frames come in a coding the
// painter does not draw, the thread ends at once.
class DisplayThread {
public:
    DisplayThread(uint32_t head, const LiveDisplaySettings& settings, FrameQueue& processed, FramePainter& painter,
                  FrequencyMeter& displayedRate);
    DisplayThread(const DisplayThread&) = delete;
    DisplayThread& operator=(const DisplayThread&) = delete;
    ~DisplayThread();

    // Does nothing while it runs.
    void Start();
    // Wakes the thread from its pause and joins it without limit. The
    // processed queue must be flushed first, so that a wait for a frame ends.
    void Stop();
    bool IsRunning() { return thread_.IsRunning(); }
    const Thread& GetThread() const noexcept { return thread_; }

private:
    void Loop();

    const LiveDisplaySettings& settings_;
    FrameQueue& processed_;
    FramePainter& painter_;
    FrequencyMeter& displayedRate_;
    // Last, so that it ends before what its loop uses.
    Thread thread_;
};

} // namespace CVynUSB3
