/*
 * Runs the display loop on a thread of its own, built in the constructor. The destructor calls
 * Stop, so the loop ends before the references it holds, and it swallows a failed join.
 */
#include "acquisition/DisplayThread.h"

#include "acquisition/FramePeriod.h"
#include "core/HRTimer.h"
#include "core/StringUtils.h"

namespace CVynUSB3 {

DisplayThread::DisplayThread(uint32_t head, const LiveDisplaySettings& settings, FrameQueue& processed,
                             FramePainter& painter, FrequencyMeter& displayedRate)
    : settings_(settings), processed_(processed), painter_(painter), displayedRate_(displayedRate),
      thread_(Delegate<DisplayThread>(this, &DisplayThread::Loop), kThreadPriorityIdle,
              StringUtils::Format(L"VynDisplay_%d", static_cast<int32_t>(head)))
{
}

DisplayThread::~DisplayThread()
{
    try {
        Stop();
    } catch (...) {
        // A failed join: the thread's own destructor lets it go.
    }
}

void DisplayThread::Start()
{
    thread_.Start();
}

void DisplayThread::Stop()
{
    thread_.RequestStop();
    thread_.Join(kInfiniteWait);
}

void DisplayThread::Loop()
{
    if (!settings_.PaintsBitmaps())
        return;
    painter_.ResetLayout();
    // The stopwatch runs from the end of each pause, so the time spent waiting for the next frame
    // and the time spent painting it both count toward the period.
    HRTimer stopwatch;
    stopwatch.Restart();
    for (;;) {
        BufferSharedPtr frame = processed_.WaitNext();
        if (!frame)
            return;
        if (!settings_.Display.load())
            continue;
        painter_.Show(frame);
        displayedRate_.Tick();
        const uint32_t period = FramePeriodMs(settings_.MaxDisplayedFPS.load());
        const uint32_t elapsed = stopwatch.Now();
        // Example: with a 40 ms period and 15 ms elapsed, the thread waits 25 ms. A zero period,
        // or a frame that already took longer, skips the wait. A stop request during the wait ends
        // the loop.
        if (period != 0 && elapsed < period && Thread::WaitForStopRequest(period - elapsed))
            return;
        stopwatch.Restart();
    }
}

} // namespace CVynUSB3
