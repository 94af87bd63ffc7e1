#include "SimCameraSupport.h"

#include "core/Exception.h"
#include "core/SyncTestSupport.h"
#include "device/DeviceRegistry.h"
#include "device/USBManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace VynDeviceTest;
using CVynUSB3::Testing::Eventually;

namespace {

std::vector<std::wstring> Texts(const Array<String>& list)
{
    std::vector<std::wstring> texts;
    for (const String& text : list)
        texts.emplace_back(text.CStr());
    return texts;
}

// A bus with its own cameras, for devices that name it as their backend.
struct OwnBus {
    explicit OwnBus(const wchar_t* serial) : camera(CameraModel::ForFamily(5, serial)) { camera.PlugInto(bus); }
    std::shared_ptr<Sim::SimBus> bus = std::make_shared<Sim::SimBus>();
    Sim::Camera camera;
};

} // namespace

// Two backends in one process, each with its own camera: a device lists and
// opens only its own backend's cameras, and a camera coming or going on one
// bus is news to none of the other bus's devices.
TEST(UsbBackend, TwoBackendsLiveSideBySide)
{
    OwnBus left(L"LEFT");
    OwnBus right(L"RIGHT");
    std::atomic<int> leftChanges{0};
    std::atomic<int> rightChanges{0};
    std::atomic<int> rightUnplugs{0};
    TestDevice onLeft(5, left.bus);
    TestDevice onRight(5, right.bus);
    onLeft->GetCameraListChangedEvent().SetHandler([&] { ++leftChanges; });
    onRight->GetCameraListChangedEvent().SetHandler([&] { ++rightChanges; });
    onRight->GetUnpluggedEvent().SetHandler([&] { ++rightUnplugs; });

    EXPECT_EQ(Texts(onLeft->GetCameraList()), std::vector<std::wstring>{L"SIM-F5 s/n LEFT"});
    EXPECT_EQ(Texts(onRight->GetCameraList()), std::vector<std::wstring>{L"SIM-F5 s/n RIGHT"});
    EXPECT_NE(&onLeft->GetRegistry(), &onRight->GetRegistry());
    onLeft->SetCamera(0);
    onRight->SetCamera(0);
    EXPECT_STREQ(onLeft->GetSerialNumber().CStr(), L"LEFT");
    EXPECT_STREQ(onRight->GetSerialNumber().CStr(), L"RIGHT");

    left.camera.Unplug();
    left.bus->FlushNotifications();
    onLeft->GetRegistry().GetHotplugManager().Flush();
    EXPECT_FALSE(onLeft->IsOpen());
    EXPECT_TRUE(onRight->IsOpen());
    EXPECT_EQ(onRight->ReadQuadlet(Device::kFirmwareVersionRegister), 0x03020001u);
    ASSERT_TRUE(Eventually([&] { return leftChanges.load() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // what the other dispatchers might still deliver
    EXPECT_EQ(rightChanges.load(), 0);
    EXPECT_EQ(rightUnplugs.load(), 0);
    EXPECT_EQ(onRight->GetCameraList().Count(), 1u);
}

// The default backend is what a device takes when it names none; it cannot
// change under live devices, which would keep the old one.
TEST(UsbBackend, TheDefaultCannotChangeWhileDevicesExist)
{
    EXPECT_TRUE(GetCurrentUsbBackend()->ListDevices().empty()) << "until one is set: a backend without devices";
    OwnBus own(L"OWN");
    SetCurrentUsbBackend(own.bus);
    EXPECT_EQ(GetCurrentUsbBackend(), own.bus);
    {
        TestDevice device; // the default
        EXPECT_EQ(device->GetCameraList().Count(), 1u);
        try {
            SetCurrentUsbBackend(nullptr);
            ADD_FAILURE() << "the default changed under a live device";
        } catch (const InvalidOperationException& error) {
            EXPECT_STREQ(error.GetMessage(), L"The USB backend cannot be changed while devices exist.");
        }
        EXPECT_EQ(GetCurrentUsbBackend(), own.bus);
    }
    {
        TestDevice elsewhere(1, std::make_shared<Sim::SimBus>()); // a device of another backend counts too
        EXPECT_THROW(SetCurrentUsbBackend(nullptr), InvalidOperationException);
    }
    SetCurrentUsbBackend(nullptr);
    EXPECT_TRUE(GetCurrentUsbBackend()->ListDevices().empty());
}
