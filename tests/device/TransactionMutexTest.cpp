#include "HelperProcess.h"
#include "SimCameraSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

using namespace VynDeviceTest;
using namespace std::chrono_literals;

// Two processes, each with its own simulated camera of the same USB strings:
// while one holds the transaction mutex the other's transaction waits, and
// it goes through once the mutex is released.
TEST(TransactionMutex, ASecondProcessWaitsForTheFirst)
{
    HelperProcess first;
    HelperProcess second;
    ASSERT_EQ(first.Ask("attach"), "ok");
    ASSERT_EQ(second.Ask("attach"), "ok");
    ASSERT_EQ(second.Ask("read"), "read 3020001") << "the second process works on its own";

    ASSERT_EQ(first.Ask("lock"), "locked");
    second.Send("read");
    EXPECT_EQ(second.Reply(300ms), std::nullopt) << "a transaction ran while another process held the mutex";
    ASSERT_EQ(first.Ask("unlock"), "unlocked");
    EXPECT_EQ(second.Reply(), "read 3020001");

    // This process's device of the same strings shares the mutex too.
    SimCameras cameras;
    cameras.Add(CameraModel::ForFamily(5));
    TestDevice device;
    device->SetCamera(0);
    {
        CVynUSB3::Lock lock = device->Lock(true);
        CVynUSB3::Lock transactions = device->LockTransactions(true);
        second.Send("read");
        EXPECT_EQ(second.Reply(300ms), std::nullopt);
    }
    EXPECT_EQ(second.Reply(), "read 3020001");

    // A holder that dies frees it.
    ASSERT_EQ(first.Ask("lock"), "locked");
    first.Kill();
    EXPECT_EQ(second.Ask("read"), "read 3020001");
}

// The transaction mutex is had without the device lock: a thread that holds
// the device lock may wait for one that needs the transaction mutex (as a
// starting acquisition waits for its transfer threads).
TEST(TransactionMutex, IsTakenWithoutTheDeviceLock)
{
    SimCameras cameras;
    cameras.Add(CameraModel::ForFamily(5));
    TestDevice device;
    device->SetCamera(0);

    std::promise<void> taken;
    std::future<void> done = taken.get_future();
    CVynUSB3::Lock lock = device->Lock(true);
    std::thread other([&] {
        CVynUSB3::Lock transactions = device->LockTransactions(true);
        taken.set_value();
    });
    const bool finished = done.wait_for(10s) == std::future_status::ready;
    lock.Release();
    other.join();
    EXPECT_TRUE(finished) << "the transaction mutex waited for the device lock";
}
