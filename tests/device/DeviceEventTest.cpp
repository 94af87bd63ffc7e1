/*
 * Tests the device events: how an over-temperature register value maps to a status, and how events
 * deliver to their callbacks. Each event runs its callbacks on its own dispatcher thread, so the
 * tests record calls under a lock or in atomics. They wait with Eventually for calls that must
 * come, and sleep with Settle before checking that no further call came. A test must set its
 * handlers and call Enable before Raise.
 */
#include "core/SyncTestSupport.h"

#include "core/Signal.h"
#include "device/DeviceEvent.h"
#include "device/OverTemperatureStatus.h"
#include "device/OverTemperatureStatusChangedEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace CVynUSB3;
using CVynUSB3::Testing::Eventually;

namespace {

// A made-up pointer that is only compared, never dereferenced here; it shows which device the
// event handed to a callback.
IDevice* const kSomeDevice = reinterpret_cast<IDevice*>(0x1000);

// Callbacks run on the dispatcher thread while the test thread reads, so every access takes the
// mutex.
class Journal {
public:
    void Add(const std::string& entry)
    {
        std::lock_guard lock(mutex_);
        entries_.push_back(entry);
    }
    // Returns a copy taken under the lock, so callers can compare it while callbacks keep adding.
    std::vector<std::string> Entries()
    {
        std::lock_guard lock(mutex_);
        return entries_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> entries_;
};

// A fixed pause that gives a wrong late callback time to show before a test checks that nothing
// more arrived.
void Settle()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
}

} // namespace

// Bit 0 means Fault whatever bit 1 holds, bit 1 alone means Warning, and higher bits are ignored;
// for example, 0xFFFFFFFE has bit 0 clear and bit 1 set, so it is Warning.
TEST(OverTemperatureStatus, RegisterBitsMapFaultBeforeWarning)
{
    const struct {
        uint32_t value;
        OverTemperatureStatus::Id status;
    } cases[] = {
        {0, OverTemperatureStatus::Normal},      {1, OverTemperatureStatus::Fault},
        {2, OverTemperatureStatus::Warning},     {3, OverTemperatureStatus::Fault},
        {4, OverTemperatureStatus::Normal},      {0xFFFFFFFC, OverTemperatureStatus::Normal},
        {0xFFFFFFFE, OverTemperatureStatus::Warning},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OverTemperatureStatus::FromRegister(c.value), c.status) << std::hex << c.value;
}

// Status, device and plain callbacks run in that order on the event's own
// dispatcher, each handed what it expects; Detach removes all of them.
TEST(OverTemperatureStatusChangedEvent, CallbacksInOrderThenDetachClearsThemAll)
{
    OverTemperatureStatusChangedEvent event(kSomeDevice);
    Journal journal;
    std::atomic<IDevice*> seenByStatus{nullptr};
    std::atomic<IDevice*> seenByDevice{nullptr};
    event.SetStatusHandler([&](IDevice* device, OverTemperatureStatus::Id status) {
        seenByStatus = device;
        journal.Add("status " + std::to_string(status));
    });
    event.SetDeviceHandler([&](IDevice* device) {
        seenByDevice = device;
        journal.Add("device");
    });
    event.SetHandler([&] { journal.Add("plain"); });
    event.Enable();
    event.Raise(OverTemperatureStatus::Warning);
    ASSERT_TRUE(Eventually([&] { return journal.Entries().size() == 3; }));
    // "status 1" is Warning converted by std::to_string.
    EXPECT_EQ(journal.Entries(), (std::vector<std::string>{"status 1", "device", "plain"}));
    EXPECT_EQ(seenByStatus.load(), kSomeDevice);
    EXPECT_EQ(seenByDevice.load(), kSomeDevice);
    EXPECT_STREQ(event.GetName().CStr(), L"OverTemperatureStatusChanged");

    // Enable and Raise after Detach show that the handlers are removed, not merely switched off.
    event.Detach();
    event.Enable();
    event.Raise(OverTemperatureStatus::Fault);
    Settle();
    EXPECT_EQ(journal.Entries().size(), 3u);
}

// Raises while a callback runs collapse into one call that sees the latest
// status; the raising thread never waits for the callback.
TEST(OverTemperatureStatusChangedEvent, CollapsedRaisesDeliverTheLatestStatus)
{
    Signal entered(true, false);
    Signal proceed(false, false);
    std::mutex mutex;
    std::vector<OverTemperatureStatus::Id> seen;
    OverTemperatureStatusChangedEvent event(kSomeDevice); // goes first: its callback uses the above
    event.SetStatusHandler([&](IDevice*, OverTemperatureStatus::Id status) {
        {
            std::lock_guard lock(mutex);
            seen.push_back(status);
        }
        entered.Set();
        // Blocks the dispatcher, so the two later raises arrive while this call still runs.
        proceed.Wait(kInfiniteWait);
    });
    event.Enable();
    event.Raise(OverTemperatureStatus::Warning);
    ASSERT_TRUE(entered.Wait(10000));
    event.Raise(OverTemperatureStatus::Fault);
    event.Raise(OverTemperatureStatus::Normal);
    proceed.Set();
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard lock(mutex);
        return seen.size() == 2;
    }));
    // Gives a wrong third call time to arrive before the list is checked.
    Settle();
    std::lock_guard lock(mutex);
    EXPECT_EQ(seen, (std::vector<OverTemperatureStatus::Id>{OverTemperatureStatus::Warning,
                                                             OverTemperatureStatus::Normal}));
}

// A device callback that fails does not stop the plain one of later raises,
// and one that is cleared is not called again.
TEST(DeviceEvent, DeviceCallbackFailureIsSwallowedAndClearingStopsIt)
{
    DeviceEvent event(String(L"Plugged"), kSomeDevice);
    std::atomic<int> deviceCalls{0};
    std::atomic<int> plainCalls{0};
    event.SetDeviceHandler([&](IDevice*) {
        // Only the first call throws; the second raise must still reach the handlers, so the
        // dispatcher outlives the exception.
        if (++deviceCalls == 1)
            throw std::runtime_error("host handler failed");
    });
    event.SetHandler([&] { ++plainCalls; });
    event.Enable();
    event.Raise();
    ASSERT_TRUE(Eventually([&] { return deviceCalls.load() == 1; }));
    event.Raise();
    ASSERT_TRUE(Eventually([&] { return plainCalls.load() == 1; }));
    EXPECT_EQ(deviceCalls.load(), 2);

    // Clearing only the device handler leaves the plain one in place, so the third raise still
    // counts.
    event.SetDeviceHandler(nullptr);
    event.Raise();
    ASSERT_TRUE(Eventually([&] { return plainCalls.load() == 2; }));
    EXPECT_EQ(deviceCalls.load(), 2);
}
