#include "SimCameraSupport.h"

#include "core/Exception.h"
#include "core/SyncTestSupport.h"
#include "device/DeviceRegistry.h"
#include "device/OverTemperatureStatusChangedEvent.h"
#include "device/USBManager.h"
#include "sim/DeviceRegisters.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace VynDeviceTest;
using CVynUSB3::Testing::Eventually;
using Status = OverTemperatureStatus;
namespace CameraRegister = Sim::CameraRegister;

namespace {

size_t StatusReads(Sim::Camera& camera)
{
    size_t reads = 0;
    for (const Sim::Transaction& t : camera.GetLog().GetEntries())
        reads += t.IsRead() && t.address == CameraRegister::OverTemperatureStatus ? 1 : 0;
    return reads;
}

// Sets the camera's status and waits until the monitor has surely read it:
// two further reads, as one may have been under way.
void SetStatusAndWaitForPolls(Sim::Camera& camera, uint32_t value)
{
    camera.GetRegisters().Poke(CameraRegister::OverTemperatureStatus, value);
    const size_t reads = StatusReads(camera);
    ASSERT_TRUE(Eventually([&] { return StatusReads(camera) >= reads + 2; }));
}

std::wstring InvalidOperationOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const InvalidOperationException& error) {
        return error.GetMessage();
    }
    return L"no error";
}

void WaitForRefresh(SimCameras& cameras, TestDevice& device)
{
    cameras.bus->FlushNotifications();
    device->GetRegistry().GetHotplugManager().Flush();
}

struct MonitoredCamera {
    explicit MonitoredCamera(CameraModel model = CameraModel::ForFamily(5)) : camera(cameras.Add(std::move(model)))
    {
        device->SetCamera(0);
        device->GetTemperatureMonitor().SetPollPeriod(std::chrono::milliseconds(2));
        device->GetOverTemperatureStatusChangedEvent().SetStatusHandler([this](IDevice*, Status::Id status) {
            std::lock_guard lock(mutex);
            raised.push_back(status);
        });
    }
    std::vector<Status::Id> Raised()
    {
        std::lock_guard lock(mutex);
        return raised;
    }

    std::mutex mutex;
    std::vector<Status::Id> raised;
    SimCameras cameras;
    Sim::Camera& camera;
    TestDevice device{5};
};

} // namespace

// The camera's status goes Normal, Warning, Warning, Normal: the monitor
// raises Warning once and Normal once, on the event's own thread.
TEST(OverTemperature, EachChangeOfTheCamerasStatusIsRaisedOnce)
{
    MonitoredCamera m;
    EXPECT_TRUE(m.device->GetOverTemperatureMonitorAvailable());
    EXPECT_FALSE(m.device->GetOverTemperatureMonitorEnable());
    m.device->SetOverTemperatureMonitorEnable(true);
    EXPECT_TRUE(m.device->GetOverTemperatureMonitorEnable());

    SetStatusAndWaitForPolls(m.camera, 0);
    SetStatusAndWaitForPolls(m.camera, 2);
    ASSERT_TRUE(Eventually([&] { return m.Raised().size() == 1; }));
    SetStatusAndWaitForPolls(m.camera, 2 | 4); // still a warning
    SetStatusAndWaitForPolls(m.camera, 0);
    ASSERT_TRUE(Eventually([&] { return m.Raised().size() == 2; }));
    SetStatusAndWaitForPolls(m.camera, 8); // still normal
    EXPECT_EQ(m.Raised(), (std::vector<Status::Id>{Status::Warning, Status::Normal}));
    EXPECT_EQ(m.device->GetOverTemperatureStatus(), Status::Normal);
    m.camera.GetRegisters().Poke(CameraRegister::OverTemperatureStatus, 3);
    EXPECT_EQ(m.device->GetOverTemperatureStatus(), Status::Fault);

    m.device->SetOverTemperatureMonitorEnable(false);
    EXPECT_FALSE(m.device->GetOverTemperatureMonitorEnable());
}

// A host thread holds the device lock long enough for the monitor's poll to
// wait for it, then disables the monitor: the call returns.
TEST(OverTemperature, StoppingUnderTheDeviceLockReturns)
{
    MonitoredCamera m;
    m.device->SetOverTemperatureMonitorEnable(true);
    SetStatusAndWaitForPolls(m.camera, 0);
    {
        CVynUSB3::Lock held = m.device->Lock(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // several poll periods
        m.device->SetOverTemperatureMonitorEnable(false);
        EXPECT_FALSE(m.device->GetOverTemperatureMonitorEnable());
    }
}

// Without the capability bit every monitor operation refuses; on a closed
// camera every one says so.
TEST(OverTemperature, UnavailableAndClosedCamerasRefuse)
{
    CameraModel model = CameraModel::ForFamily(5);
    model.capabilityWord &= ~Device::kOverTemperatureMonitorCapability;
    MonitoredCamera m(model);
    EXPECT_FALSE(m.device->GetOverTemperatureMonitorAvailable());
    const std::function<void()> guarded[] = {
        [&] { m.device->GetOverTemperatureStatus(); },
        [&] { m.device->SetOverTemperatureMonitorEnable(true); },
        [&] { m.device->SetOverTemperatureMonitorEnable(false); },
        [&] { m.device->GetOverTemperatureMonitorEnable(); },
    };
    for (const auto& action : guarded)
        EXPECT_EQ(InvalidOperationOf(action), L"OverTemperature monitor not available.");

    m.device->Close();
    for (const auto& action : guarded)
        EXPECT_EQ(InvalidOperationOf(action), L"Camera not connected.");
    EXPECT_EQ(InvalidOperationOf([&] { m.device->GetOverTemperatureMonitorAvailable(); }),
              L"Camera not connected.");
}

// A monitor ends by itself when its camera goes, and does not come back
// with the camera; opening a camera without the monitor stops a running one.
TEST(OverTemperature, TheMonitorEndsWithItsCamera)
{
    MonitoredCamera m;
    m.device->SetOverTemperatureMonitorEnable(true);
    m.camera.Unplug();
    ASSERT_TRUE(Eventually([&] { return !m.device->GetTemperatureMonitor().IsRunning(); }));
    m.camera.PlugInto(m.cameras.bus);
    WaitForRefresh(m.cameras, m.device);
    m.device->SetCamera(0);
    EXPECT_FALSE(m.device->GetOverTemperatureMonitorEnable());

    CameraModel plain = CameraModel::ForFamily(5, L"PLAIN");
    plain.capabilityWord = 0;
    m.cameras.Add(plain);
    WaitForRefresh(m.cameras, m.device);
    m.device->SetOverTemperatureMonitorEnable(true);
    m.device->SetCamera(1);
    EXPECT_FALSE(m.device->GetTemperatureMonitor().IsRunning());
    EXPECT_TRUE(m.Raised().empty());
}
