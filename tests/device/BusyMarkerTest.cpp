#include "HelperProcess.h"
#include "SimCameraSupport.h"

#include "core/Exception.h"
#include "device/BusyMarker.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

using namespace VynDeviceTest;

TEST(BusyMarker, NamedAfterVendorProductAndSerial)
{
    DeviceInfo camera;
    camera.VendorId = 0x04B4;
    camera.ProductId = 0x00F1;
    camera.SerialNumber = L"AB12";
    EXPECT_STREQ(BusyMarker::NameOf(camera).CStr(), L"04b4-00f1-AB12-busy");
}

// Inside one process each device object is a holder of its own: a plain
// open takes no marker, a try-open holds it until the camera closes, and a
// try-open that cannot have its marker leaves the device as it was.
TEST(BusyMarker, TryOpenHoldsTheMarkerUntilClose)
{
    SimCameras cameras;
    cameras.Add(CameraModel::ForFamily(5, L"X"));
    Sim::Camera& y = cameras.Add(CameraModel::ForFamily(5, L"Y"));
    TestDevice a, b, watcher;

    a->SetCamera(0);
    EXPECT_FALSE(watcher->IsBusy(0)) << "a plain open takes no marker";
    ASSERT_TRUE(a->TryOpen(0));
    EXPECT_TRUE(watcher->IsBusy(0));
    EXPECT_TRUE(a->IsBusy(0)) << "a camera this device holds is busy for it too";
    EXPECT_FALSE(b->TryOpen(0));
    EXPECT_FALSE(b->IsOpen());
    EXPECT_TRUE(a->TryOpen(0)) << "the holder may open its camera again";
    EXPECT_TRUE(watcher->IsBusy(0));

    // A busy camera leaves an open device with its camera and its marker.
    ASSERT_TRUE(b->TryOpen(1));
    EXPECT_FALSE(a->TryOpen(1));
    EXPECT_EQ(a->GetCamera(), 0);
    EXPECT_TRUE(watcher->IsBusy(0));

    // Moving to a free camera takes its marker and lets the old one go.
    b->Close();
    EXPECT_FALSE(watcher->IsBusy(1));
    ASSERT_TRUE(a->TryOpen(1));
    EXPECT_FALSE(watcher->IsBusy(0));
    EXPECT_TRUE(watcher->IsBusy(1));
    a->Close();
    EXPECT_FALSE(watcher->IsBusy(1));

    // An open that fails drops the marker it took.
    y.GetPort(0).RefuseOpens(Device::kOpenAttempts);
    try {
        a->TryOpen(1);
        FAIL() << "a camera that refuses every open was opened";
    } catch (const Exception& error) {
        EXPECT_STREQ(error.GetMessage(), L"Error opening device 1.");
    }
    EXPECT_FALSE(a->IsOpen());
    EXPECT_FALSE(watcher->IsBusy(1));

    for (int32_t index : {-1, -5}) {
        EXPECT_THROW(a->IsBusy(index), ArgumentException);
        EXPECT_THROW(a->TryOpen(index), ArgumentException);
    }
    EXPECT_THROW(a->IsBusy(2), ArgumentOutOfRangeException);
    EXPECT_THROW(a->TryOpen(2), ArgumentOutOfRangeException);
}

// Across processes: another process that holds the marker makes the camera
// busy here; its close or its death frees it.
TEST(BusyMarker, AnotherProcessHoldsItUntilItClosesOrDies)
{
    SimCameras cameras;
    cameras.Add(CameraModel::ForFamily(5)); // the helper's camera has the same strings
    TestDevice device;
    HelperProcess helper;

    ASSERT_EQ(helper.Ask("tryopen 0"), "true");
    EXPECT_TRUE(device->IsBusy(0));
    EXPECT_FALSE(device->TryOpen(0));
    EXPECT_FALSE(device->IsOpen());
    ASSERT_EQ(helper.Ask("close"), "closed");
    EXPECT_FALSE(device->IsBusy(0));

    ASSERT_TRUE(device->TryOpen(0));
    EXPECT_EQ(helper.Ask("isbusy 0"), "true");
    EXPECT_EQ(helper.Ask("tryopen 0"), "false");
    device->Close();
    ASSERT_EQ(helper.Ask("tryopen 0"), "true");
    EXPECT_FALSE(device->TryOpen(0));

    helper.Kill();
    EXPECT_TRUE(device->TryOpen(0));
}

// A re-initialisation whose reopen fails leaves the device closed; closing
// it, by Close or by opening index -1, lets its marker go.
TEST(BusyMarker, AClosedDeviceLetsGoOfTheMarkerOfAFailedInit)
{
    const std::pair<const char*, std::function<void(Device&)>> closes[] = {
        {"Close", [](Device& device) { device.Close(); }},
        {"Camera = -1", [](Device& device) { device.SetCamera(-1); }},
    };
    for (const auto& [name, close] : closes) {
        SCOPED_TRACE(name);
        SimCameras cameras;
        Sim::Camera& camera = cameras.Add(CameraModel::ForFamily(5, L"X"));
        TestDevice device;
        TestDevice other;
        ASSERT_TRUE(device->TryOpen(0));
        camera.GetPort(0).RefuseOpens(Device::kOpenAttempts);
        EXPECT_THROW(device->Init(), InvalidOperationException);
        ASSERT_FALSE(device->IsOpen());
        EXPECT_TRUE(other->IsBusy(0)) << "a failed re-initialisation keeps the marker";

        close(*device);
        EXPECT_FALSE(other->IsBusy(0));
        EXPECT_TRUE(other->TryOpen(0));
    }
}
