#include "core/SyncTestSupport.h"

#include "core/Exception.h"
#include "device/USBManager.h"
#include "sim/Camera.h"
#include "sim/SimBus.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

using namespace CVynUSB3;
using CVynUSB3::Testing::Eventually;

namespace {

class RefusingBackend final : public Platform::UsbBackend {
public:
    std::vector<Platform::UsbDeviceEntry> ListDevices() override { return {}; }
    std::unique_ptr<Platform::UsbPortConnection> Open(uint32_t, uint32_t& error) override
    {
        error = Platform::UsbError::DeviceNotConnected;
        return nullptr;
    }
    Platform::UsbHotplugSubscription SubscribeHotplug(Platform::UsbHotplugHandler) override
    {
        throw std::runtime_error("no notifications on this system");
    }
};

std::string CurrentThreadName()
{
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

} // namespace

// Arrivals and removals on the bus run the callback on the manager's own
// thread, one call each, also those that came before a callback was
// installed; other device changes run nothing; a failing callback does not
// stop the next notification; a cleared callback hears nothing more.
TEST(USBManager, ArrivalAndRemovalRunTheCallbackOnTheManagerThread)
{
    auto bus = std::make_shared<Sim::SimBus>();
    USBManager manager(bus);
    Sim::Camera camera(Sim::CameraModel::ForFamily(5, L"SIM00001", 2));
    camera.PlugInto(bus); // two ports: two arrivals, before the callback
    bus->FlushNotifications();

    std::mutex mutex;
    std::vector<std::string> threads;
    manager.SetCallback([&] {
        std::lock_guard lock(mutex);
        threads.push_back(CurrentThreadName());
        if (threads.size() == 1)
            throw InvalidOperationException(L"refresh failed");
    });
    camera.UnplugPort(1); // one removal
    manager.Post(USBManager::Message::OtherDeviceChange);
    bus->FlushNotifications();
    manager.Flush();
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(threads, (std::vector<std::string>(3, "Unnamed")));
    }

    manager.SetCallback(nullptr);
    camera.PlugPort(1);
    bus->FlushNotifications();
    manager.Flush();
    std::lock_guard lock(mutex);
    EXPECT_EQ(threads.size(), 3u);
}

TEST(USBManager, AFailedSetUpIsReported)
{
    try {
        USBManager manager(std::make_shared<RefusingBackend>());
        FAIL() << "the manager started without notifications";
    } catch (const Exception& error) {
        EXPECT_STREQ(error.GetMessage(), L"USBManager::CreateWindow failed");
    }
}
