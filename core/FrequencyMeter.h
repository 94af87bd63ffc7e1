#pragma once

#include "core/HRTimer.h"
#include "core/MillisecondClock.h"
#include "core/SampleStatistics.h"
#include "core/Signal.h"
#include "core/Thread.h"

#include <atomic>
#include <cstdint>

namespace CVynUSB3 {

// Counts events on any thread and turns them into a rate, in events per
// second, on a thread of its own: about once a second it records the count
// over the time that truly passed, and reports the mean of the last four
// rates (missing ones count as the value of the last reset).
class FrequencyMeter {
public:
    explicit FrequencyMeter(MillisecondClock& clock = MillisecondClock::System());
    FrequencyMeter(const FrequencyMeter&) = delete;
    FrequencyMeter& operator=(const FrequencyMeter&) = delete;
    ~FrequencyMeter();

    // One event; lock-free and allocation-free. Ignored while stopped.
    void Tick() noexcept
    {
        if (!stopped_.load(std::memory_order_relaxed))
            count_.fetch_add(1, std::memory_order_relaxed);
    }
    void Start();
    // Ends the measuring thread and resets the rates to 0.0.
    void Stop();
    // Resets the rates to value and the count to 0; returns the old count.
    uint32_t Reset(double value);
    double GetFrequency();

    bool IsRunning() const noexcept { return !stopped_.load(std::memory_order_relaxed); }

    static constexpr uint32_t kPollMs = 131;
    static constexpr uint32_t kRecordAfterMs = 1000;

private:
    void Measure();

    std::atomic<bool> stopped_{true};
    Signal stopSignal_;
    std::atomic<uint32_t> count_{0};
    MillisecondClock& clock_;
    HRTimer timer_;
    SampleStatistics statistics_;
    // Last, so that it is gone before anything its loop uses.
    Thread thread_;
};

} // namespace CVynUSB3
