#include "core/Exception.h"
#include "core/FrequencyMeter.h"
#include "core/HRTimer.h"
#include "core/MillisecondClock.h"
#include "core/SampleStatistics.h"
#include "core/Signal.h"
#include "core/SystemError.h"
#include "SyncTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <vector>

using namespace CVynUSB3;

namespace {

// A clock that moves only when the test says so. Advance hands the time to a
// thread waiting in WaitFor and returns once that thread is waiting again,
// so every step of a measuring loop is taken exactly once.
class ManualClock final : public MillisecondClock {
public:
    explicit ManualClock(uint32_t start) : now_(start) {}

    uint32_t Now() noexcept override { return now_.load(); }

    bool WaitFor(Signal& signal, uint32_t ms) override
    {
        const uint32_t until = now_.load() + ms;
        {
            std::lock_guard lock(mutex_);
            ++waits_;
        }
        changed_.notify_all();
        for (;;) {
            if (signal.Wait(1))
                return true;
            if (static_cast<int32_t>(now_.load() - until) >= 0)
                return false;
        }
    }

    // Moves the time without waiting for anybody.
    void Set(uint32_t now) { now_ = now; }

    // Starts the meter and returns once its thread waits on this clock.
    bool Start(FrequencyMeter& meter)
    {
        uint64_t seen;
        {
            std::lock_guard lock(mutex_);
            seen = waits_;
        }
        meter.Start();
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return waits_ > seen; });
    }

    bool Advance(uint32_t ms)
    {
        std::unique_lock lock(mutex_);
        const uint64_t seen = waits_;
        now_ += ms;
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return waits_ > seen; });
    }

private:
    std::atomic<uint32_t> now_;
    std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t waits_ = 0;
};

// Ticks the meter and advances the clock in polls of the meter's period.
void RunPolls(ManualClock& clock, FrequencyMeter& meter, int polls, int ticksPerPoll)
{
    for (int poll = 0; poll < polls; ++poll) {
        for (int tick = 0; tick < ticksPerPoll; ++tick)
            meter.Tick();
        ASSERT_TRUE(clock.Advance(FrequencyMeter::kPollMs));
    }
}

} // namespace

TEST(HRTimer, MeasuresAcrossTheClockWrap)
{
    ManualClock clock(0xFFFFFF00u);
    HRTimer timer(clock);
    EXPECT_FALSE(timer.IsStarted());
    timer.EnsureStarted();
    EXPECT_TRUE(timer.IsStarted());
    EXPECT_EQ(timer.GetPeriod(), 1u);
    EXPECT_EQ(timer.Now(), 0u);

    clock.Set(0x100); // 0x200 ms later, past the wrap
    EXPECT_EQ(timer.Now(), 0x200u);
    EXPECT_EQ(timer.Restart(), 0x200u);
    EXPECT_EQ(timer.Now(), 0u);

    clock.Set(0x150);
    timer.EnsureStarted(); // already started: the count goes on
    EXPECT_EQ(timer.Now(), 0x50u);
    timer.Stop();
    clock.Set(0x900);
    EXPECT_EQ(timer.Now(), 0x50u); // stopped: the last reading stays
}

TEST(HRTimer, RunsOnTheSystemClock)
{
    HRTimer timer;
    timer.Restart();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GE(timer.Now(), 20u);
    EXPECT_LT(timer.Now(), 60000u);
}

TEST(SampleStatistics, MeanOfTheMiddleWindow)
{
    struct Case {
        size_t capacity;
        size_t window;
        std::vector<double> samples;
        double mean;
    };
    const Case cases[] = {
        {4, 4, {1, 2, 3, 4}, 2.5},
        {4, 2, {9, 1, 3, 2}, 2.5},              // middle two of 1 2 3 9
        {5, 3, {10, 1, 100, 5, 7}, 22.0 / 3.0}, // middle three of 1 5 7 10 100
        {3, 5, {1, 2, 3}, 2.0},                 // a window wider than the ring
        {2, 2, {1, 2, 3}, 2.5},                 // the ring keeps the last two
        {4, 4, {8}, 2.0},                       // unrecorded samples count as 0.0
        {3, 0, {1, 2, 3}, 0.0},                 // an empty window
    };
    for (const Case& c : cases) {
        SampleStatistics statistics(c.capacity, c.window);
        for (double sample : c.samples)
            statistics.Add(sample);
        EXPECT_DOUBLE_EQ(statistics.GetMean(), c.mean) << c.capacity << "/" << c.window;
    }

    SampleStatistics statistics(4, 4);
    statistics.Add(100);
    statistics.Reset(7.5);
    EXPECT_DOUBLE_EQ(statistics.GetMean(), 7.5);

    SampleStatistics empty(0, 0);
    EXPECT_DOUBLE_EQ(empty.GetMean(), 0.0);
    try {
        empty.Add(1.0);
        FAIL() << "a sample went into an empty ring";
    } catch (const InvalidOperationException& error) {
        EXPECT_STREQ(error.GetMessage(), L"Array bound exceeded.");
    }
}

TEST(FrequencyMeter, AveragesTheLastFourRatesOverTheTrueElapsedTime)
{
    ManualClock clock(0xFFFFF000u); // the first seconds cross the clock's wrap
    FrequencyMeter meter(clock);
    ASSERT_TRUE(clock.Start(meter));

    // Eight polls of 131 ms are the first to pass 1000 ms: one rate of
    // 32 ticks over 1048 ms; the three missing rates count as 0.0.
    RunPolls(clock, meter, 8, 4);
    const double first = 32 * 1000.0 / 1048;
    EXPECT_DOUBLE_EQ(meter.GetFrequency(), first / 4);

    RunPolls(clock, meter, 8, 4);
    RunPolls(clock, meter, 8, 4);
    RunPolls(clock, meter, 8, 4);
    EXPECT_DOUBLE_EQ(meter.GetFrequency(), first);

    // One long poll: the rate is taken over the 2000 ms that really passed,
    // and the oldest of the four rates drops out.
    for (int tick = 0; tick < 10; ++tick)
        meter.Tick();
    ASSERT_TRUE(clock.Advance(2000));
    EXPECT_DOUBLE_EQ(meter.GetFrequency(), (3 * first + 10 * 1000.0 / 2000) / 4);

    meter.Stop();
    EXPECT_FALSE(meter.IsRunning());
    EXPECT_DOUBLE_EQ(meter.GetFrequency(), 0.0);
}

TEST(FrequencyMeter, TicksCountOnlyWhileRunning)
{
    ManualClock clock(0);
    FrequencyMeter meter(clock);
    meter.Tick();
    EXPECT_EQ(meter.Reset(0.0), 0u);

    ASSERT_TRUE(clock.Start(meter));
    meter.Tick();
    meter.Tick();
    meter.Tick();
    EXPECT_EQ(meter.Reset(12.0), 3u);
    EXPECT_DOUBLE_EQ(meter.GetFrequency(), 12.0);
    meter.Stop();
    meter.Tick();
    EXPECT_EQ(meter.Reset(0.0), 0u);

    // It can be started again.
    ASSERT_TRUE(clock.Start(meter));
    RunPolls(clock, meter, 8, 1);
    EXPECT_DOUBLE_EQ(meter.GetFrequency(), 8 * 1000.0 / 1048 / 4);
}

TEST(FrequencyMeter, AStartWhoseThreadCannotBeMadeCanBeTriedAgain)
{
    ManualClock clock(0);
    FrequencyMeter meter(clock);
    {
        CVynUSB3::Testing::ThreadCreationRefused refused;
        EXPECT_THROW(meter.Start(), SystemErrorException);
    }
    EXPECT_FALSE(meter.IsRunning());
    ASSERT_TRUE(clock.Start(meter));
    RunPolls(clock, meter, 8, 1);
    EXPECT_DOUBLE_EQ(meter.GetFrequency(), 8 * 1000.0 / 1048 / 4);
}

TEST(FrequencyMeter, MeasuresOnTheSystemClock)
{
    FrequencyMeter meter;
    meter.Start();
    meter.Tick();
    meter.Stop(); // ends the 131 ms poll at once
    EXPECT_DOUBLE_EQ(meter.GetFrequency(), 0.0);
}
