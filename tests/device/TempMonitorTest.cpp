#include "core/SyncTestSupport.h"

#include "core/Exception.h"
#include "core/Lock.h"
#include "core/Mutex.h"
#include "device/TempMonitor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace CVynUSB3;
using CVynUSB3::Testing::Eventually;
using Status = OverTemperatureStatus;

namespace {

// A device stand-in: a real device lock, and statuses handed out one read
// at a time as the test releases them.
class ScriptedSensor final : public IOverTemperatureSensor {
public:
    std::optional<CVynUSB3::Lock> TryLockDevice(uint32_t ms) override
    {
        ++lockAttempts;
        if (!deviceLock.Wait(ms))
            return std::nullopt;
        CVynUSB3::Lock lock(deviceLock);
        deviceLock.Release();
        return lock;
    }

    Status::Id GetOverTemperatureStatus() override
    {
        std::unique_lock lock(mutex_);
        ++waitingReads_;
        threads_.insert(std::this_thread::get_id());
        changed_.notify_all();
        changed_.wait(lock, [&] { return !script_.empty() || closed_ || freeRunning_; });
        --waitingReads_;
        if (script_.empty() && freeRunning_)
            return Status::Normal;
        if (script_.empty())
            throw XFerException(L"Camera not connected.", 255);
        const Status::Id status = script_.front();
        script_.pop_front();
        ++reads_;
        changed_.notify_all();
        if (status == kFail)
            throw XFerException(L"Camera not connected.", 255);
        return status;
    }

    // Hands out one status and waits until the read that takes it is done
    // and the monitor asks for the next one.
    void Answer(Status::Id status, bool waitForNext = true)
    {
        std::unique_lock lock(mutex_);
        const uint64_t target = reads_ + 1;
        script_.push_back(status);
        changed_.notify_all();
        changed_.wait(lock, [&] { return reads_ >= target && (!waitForNext || waitingReads_ > 0); });
    }

    // Reads answer Normal at once instead of waiting for the script.
    void RunFree()
    {
        std::lock_guard lock(mutex_);
        freeRunning_ = true;
        changed_.notify_all();
    }

    // Every read from now on fails, as after an unplug.
    void Close()
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        changed_.notify_all();
    }

    size_t ThreadsSeen()
    {
        std::lock_guard lock(mutex_);
        return threads_.size();
    }

    static constexpr auto kFail = static_cast<Status::Id>(99);
    Mutex deviceLock;
    std::atomic<int> lockAttempts{0};

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Status::Id> script_;
    uint64_t reads_ = 0;
    int waitingReads_ = 0;
    bool closed_ = false;
    bool freeRunning_ = false;
    std::set<std::thread::id> threads_;
};

struct MonitorFixture {
    MonitorFixture()
    {
        monitor.SetPollPeriod(std::chrono::milliseconds(1));
        monitor.GetEvent().SetStatusHandler([this](IDevice*, Status::Id status) {
            std::lock_guard lock(mutex);
            raised.push_back(status);
        });
    }
    ~MonitorFixture() { sensor.Close(); }
    MonitorFixture(const MonitorFixture&) = delete;
    MonitorFixture& operator=(const MonitorFixture&) = delete;

    std::vector<Status::Id> Raised()
    {
        std::lock_guard lock(mutex);
        return raised;
    }

    std::mutex mutex;
    std::vector<Status::Id> raised;
    ScriptedSensor sensor;
    TempMonitor monitor{nullptr, sensor};
};

void Settle()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
}

} // namespace

// The first read only sets the baseline; afterwards each change is raised
// once and a status that stays is not raised again.
TEST(TempMonitor, RaisesEachChangeOnce)
{
    MonitorFixture f;
    f.monitor.Start();
    f.monitor.Start(); // a second start changes nothing
    for (Status::Id status : {Status::Normal, Status::Warning})
        f.sensor.Answer(status);
    ASSERT_TRUE(Eventually([&] { return f.Raised().size() == 1; }));
    f.sensor.Answer(Status::Warning);
    Settle();
    EXPECT_EQ(f.Raised().size(), 1u);
    f.sensor.Answer(Status::Normal);
    ASSERT_TRUE(Eventually([&] { return f.Raised().size() == 2; }));
    Settle();
    EXPECT_EQ(f.Raised(), (std::vector<Status::Id>{Status::Warning, Status::Normal}));
    EXPECT_EQ(f.sensor.ThreadsSeen(), 1u);
    EXPECT_TRUE(f.monitor.IsRunning());
    f.sensor.Close(); // the read in progress ends
    f.monitor.Stop();
    EXPECT_FALSE(f.monitor.IsRunning());
    f.monitor.Stop(); // stopping a stopped monitor does nothing
}

// A caller that holds the device lock stops the monitor while its poll waits
// for that lock: the stop returns instead of waiting for the poll forever.
TEST(TempMonitor, StopUnderTheDeviceLockReturns)
{
    MonitorFixture f;
    f.sensor.RunFree();
    f.monitor.Start();
    CVynUSB3::Lock held(f.sensor.deviceLock);
    const int attempts = f.sensor.lockAttempts.load();
    ASSERT_TRUE(Eventually([&] { return f.sensor.lockAttempts.load() > attempts + 1; }));
    f.monitor.Stop();
    EXPECT_FALSE(f.monitor.IsRunning());
    EXPECT_FALSE(f.monitor.GetEvent().IsEnabled());
}

// A read that fails (the camera went) ends the thread without an event; the
// monitor can be started again afterwards.
TEST(TempMonitor, AFailedReadEndsTheThreadQuietly)
{
    MonitorFixture f;
    f.monitor.Start();
    f.sensor.Answer(Status::Normal);
    f.sensor.Answer(ScriptedSensor::kFail, false);
    ASSERT_TRUE(Eventually([&] { return !f.monitor.IsRunning(); }));
    EXPECT_TRUE(f.Raised().empty());

    f.monitor.Start();
    f.sensor.Answer(Status::Fault);
    f.sensor.Answer(Status::Warning);
    ASSERT_TRUE(Eventually([&] { return f.Raised().size() == 1; }));
    EXPECT_EQ(f.Raised().front(), Status::Warning);
}
