#include "core/FrequencyMeter.h"

namespace CVynUSB3 {

FrequencyMeter::FrequencyMeter(MillisecondClock& clock)
    : stopSignal_(true, false),
      clock_(clock),
      timer_(clock),
      statistics_(4, 4),
      thread_(Delegate<FrequencyMeter>(this, &FrequencyMeter::Measure), kThreadPriorityIdle, String(L"FrequencyMeter"))
{
}

FrequencyMeter::~FrequencyMeter()
{
    try {
        Stop();
    } catch (...) {
        // The thread is let go by its own destructor if it cannot be joined.
    }
}

void FrequencyMeter::Start()
{
    if (!stopped_.load(std::memory_order_relaxed))
        return;
    count_.store(0, std::memory_order_relaxed);
    stopped_.store(false, std::memory_order_relaxed);
    stopSignal_.Reset();
    try {
        thread_.Start();
    } catch (...) {
        // Still stopped, so that the owner can start it again.
        stopped_.store(true, std::memory_order_relaxed);
        throw;
    }
}

void FrequencyMeter::Stop()
{
    if (stopped_.exchange(true, std::memory_order_relaxed))
        return;
    stopSignal_.Set();
    thread_.Join(kInfiniteWait);
    statistics_.Reset(0.0);
}

uint32_t FrequencyMeter::Reset(double value)
{
    statistics_.Reset(value);
    return count_.exchange(0, std::memory_order_relaxed);
}

double FrequencyMeter::GetFrequency()
{
    return statistics_.GetMean();
}

void FrequencyMeter::Measure()
{
    try {
        timer_.EnsureStarted();
        while (!stopped_.load(std::memory_order_relaxed) && !Thread::CurrentStopRequested()) {
            if (clock_.WaitFor(stopSignal_, kPollMs))
                break;
            if (timer_.Now() > kRecordAfterMs) {
                const uint32_t elapsed = timer_.Restart();
                const uint32_t count = count_.exchange(0, std::memory_order_relaxed);
                statistics_.Add(count * 1000.0 / elapsed);
            }
        }
    } catch (...) {
        // A failing timer ends the measurement; the last rates stay.
    }
    timer_.Stop();
}

} // namespace CVynUSB3
