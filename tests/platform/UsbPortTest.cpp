/*
 * Checks the device layer over the simulated bus: devices listed in plug order with stable
 * instance ids, opening by number, and the descriptors and endpoints an open device exposes. It
 * also covers the 32-endpoint cap, port reset, hotplug delivery, and the backend with no devices.
 * Each test builds its own SimBus, plugs SimUsbPort devices into it, then drives UsbPort or the
 * bus directly. A number is a position in the current list and shifts when an earlier device
 * leaves, while an instance id stays with the presence.
 */
#include "SimTestDevice.h"

#include "platform/usb/EmptyUsbBackend.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace VynTest;

namespace {

TEST(UsbPort, ListsPresentDevicesInPlugOrderWithTheirIdentity)
{
    auto bus = std::make_shared<SimBus>();
    // bcdUsb 0x0300 and 0x0320 are USB 3.x and 0x0210 is USB 2.1, which is what the IsSuperSpeed
    // checks below tell apart.
    auto a = std::make_shared<SimUsbPort>(TestDescription(L"A1", 0x0101, 0x0300));
    auto b = std::make_shared<SimUsbPort>(TestDescription(L"B2", 0x0102, 0x0210));
    auto c = std::make_shared<SimUsbPort>(TestDescription(L"C3", 0x0103, 0x0320));
    bus->Plug(a);
    bus->Plug(b);
    bus->Plug(c);

    std::vector<UsbDeviceEntry> entries = bus->ListDevices();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].number, 1u);
    EXPECT_EQ(entries[1].identity, TestDescription(L"B2", 0x0102, 0x0210).identity);
    EXPECT_TRUE(entries[0].identity.IsSuperSpeed());
    EXPECT_FALSE(entries[1].identity.IsSuperSpeed());
    EXPECT_TRUE(entries[2].identity.IsSuperSpeed());
    // Kept to show that C keeps its instance id after B leaves, even though C's number drops from
    // 2 to 1.
    const uint64_t instanceOfC = entries[2].instanceId;

    bus->Unplug(*b);
    entries = bus->ListDevices();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].number, 1u);
    EXPECT_EQ(entries[1].identity.serialNumber, L"C3");
    EXPECT_EQ(entries[1].instanceId, instanceOfC);

    bus->Plug(b); // a device that comes back is a new presence at the end
    entries = bus->ListDevices();
    EXPECT_EQ(entries[2].identity.serialNumber, L"B2");
    // The returning device gets a fresh id, distinct at least from C's.
    EXPECT_NE(entries[2].instanceId, instanceOfC);

    // DeviceCount reads the bus as it stands now: A, C and the returning B.
    UsbPort device(bus);
    EXPECT_EQ(device.DeviceCount(), 3u);
}

TEST(UsbPort, OpensByNumberAndReportsDescriptorsAndEndpoints)
{
    auto bus = std::make_shared<SimBus>();
    bus->Plug(std::make_shared<SimUsbPort>(TestDescription(L"A1")));
    bus->Plug(std::make_shared<SimUsbPort>(TestDescription(L"B2", 0x0102, 0x0210)));

    UsbPort device(bus);
    // Two devices take numbers 0 and 1, so 2 is out of range and the open fails without leaving
    // the port open.
    EXPECT_FALSE(device.Open(2));
    EXPECT_EQ(device.GetLastError(), UsbError::DeviceNotConnected);
    EXPECT_FALSE(device.IsOpen());

    ASSERT_TRUE(device.Open(1));
    EXPECT_EQ(device.GetNumber(), 1u);
    EXPECT_EQ(device.GetSerialNumber(), L"B2");
    EXPECT_EQ(device.GetProductId(), 0x0102);
    EXPECT_EQ(device.GetVendorId(), 0xFEED);
    EXPECT_EQ(device.GetManufacturer(), L"Test Maker");
    EXPECT_EQ(device.GetProduct(), L"TEST-DEVICE");
    EXPECT_EQ(device.GetDescription(), L"TEST-DEVICE Probe");
    EXPECT_FALSE(device.IsSuperSpeed());
    // Both devices were built from the same layout, so B's alt settings equal the default
    // description's.
    EXPECT_EQ(device.GetAltSettings(), TestDescription().altSettings);

    // Opening selects alt 0, whose two bulk endpoints are indexed 0 and 1. Endpoint 0x83 exists
    // only in later settings.
    EXPECT_EQ(device.GetAltSetting(), 0);
    ASSERT_EQ(device.GetEndpointCount(), 2u);
    EXPECT_EQ(device.GetEndpoint(1)->GetAddress(), 0x81);
    EXPECT_EQ(device.GetEndpoint(2), nullptr);
    EXPECT_EQ(device.FindEndpoint(0x83), nullptr);

    // Switching rebuilds the endpoint set, so 0x83 now resolves to alt 1's isochronous endpoint.
    // The high bit of its address makes it IN.
    ASSERT_TRUE(device.SetAltSetting(1));
    EXPECT_EQ(device.GetAltSetting(), 1);
    UsbEndpoint* iso = device.FindEndpoint(0x83);
    ASSERT_NE(iso, nullptr);
    EXPECT_EQ(iso->GetType(), UsbEndpointType::Isochronous);
    EXPECT_EQ(iso->GetMaxPacketSize(), 1024u);
    EXPECT_TRUE(iso->IsIn());

    // An unknown setting fails with InvalidParameter and leaves the current setting at 1.
    EXPECT_FALSE(device.SetAltSetting(7));
    EXPECT_EQ(device.GetLastError(), UsbError::InvalidParameter);
    EXPECT_EQ(device.GetAltSetting(), 1);
}

TEST(UsbPort, OffersAtMost32EndpointsPerAltSetting)
{
    UsbDeviceDescription description = TestDescription();
    // Adds 40 bulk IN endpoints to alt 0, making 42 in all. The layer keeps 32, both in the
    // reported settings and in the endpoint list.
    for (uint8_t i = 0; i < 40; ++i)
        description.altSettings[0].endpoints.push_back({static_cast<uint8_t>(0x82 + i), UsbEndpointType::Bulk, 512});
    auto bus = std::make_shared<SimBus>();
    bus->Plug(std::make_shared<SimUsbPort>(description));
    UsbPort device(bus);
    ASSERT_TRUE(device.Open(0));
    EXPECT_EQ(device.GetAltSettings()[0].endpoints.size(), 32u);
    EXPECT_EQ(device.GetEndpointCount(), 32u);
}

TEST(UsbPort, PortResetKeepsTheNumberAndReturnsToTheFirstAltSetting)
{
    auto bus = std::make_shared<SimBus>();
    auto first = std::make_shared<SimUsbPort>(TestDescription(L"A1"));
    auto second = std::make_shared<SimUsbPort>(TestDescription(L"B2"));
    bus->Plug(first);
    bus->Plug(second);
    const std::vector<UsbDeviceEntry> before = bus->ListDevices();

    UsbPort device(bus);
    ASSERT_TRUE(device.Open(1));
    // Alt 2 makes 0x83 a bulk endpoint, so the transfer pending below is an ordinary bulk read.
    ASSERT_TRUE(device.SetAltSetting(2));
    std::vector<uint8_t> buffer(64);
    UsbEndpoint* stream = device.FindEndpoint(0x83);
    UsbTransfer pending = stream->BeginDataXfer(buffer.data(), buffer.size());
    second->GetPipe(0x81).Send(std::vector<uint8_t>(4, 1)); // queued in the device, dropped by the reset

    ASSERT_TRUE(device.Reset());
    size_t length = 0;
    // The read that was pending across the reset ends aborted instead of receiving data.
    EXPECT_FALSE(stream->FinishDataXfer(pending, length));
    EXPECT_EQ(stream->GetLastError(), UsbError::OperationAborted);
    // The reset returns the device to alt 0. The simulated device counts exactly one reset and has
    // emptied its 0x81 queue.
    EXPECT_EQ(device.GetAltSetting(), 0);
    EXPECT_EQ(second->GetResetCount(), 1u);
    EXPECT_EQ(second->GetPipe(0x81).GetQueuedPackets(), 0u);

    const std::vector<UsbDeviceEntry> after = bus->ListDevices();
    ASSERT_EQ(after.size(), before.size());
    // A port reset is not an unplug: the same presence stays at number 1 with the same instance
    // id.
    EXPECT_EQ(after[1].instanceId, before[1].instanceId);
    EXPECT_EQ(device.GetNumber(), 1u);

    // A second UsbPort on the same bus can still open number 1 and finds the same device.
    UsbPort again(bus);
    ASSERT_TRUE(again.Open(1));
    EXPECT_EQ(again.GetSerialNumber(), L"B2");
}

TEST(UsbPort, HotplugNotificationsArriveOnOneThreadOfTheLayerWithoutItsLocks)
{
    auto bus = std::make_shared<SimBus>();
    struct Seen {
        UsbHotplugEvent::Kind kind;
        uint32_t number;
        std::wstring serial;
        size_t listedDuringHandler;
        std::thread::id thread;
    };
    std::mutex mutex;
    std::vector<Seen> seen;
    // The handler calls back into the bus and records its own thread. This lets the test check
    // that handlers run without the bus lock held and that they all share one thread.
    UsbHotplugSubscription subscription = bus->SubscribeHotplug([&](const UsbHotplugEvent& event) {
        const size_t listed = bus->ListDevices().size(); // would deadlock under the bus's lock
        std::lock_guard lock(mutex);
        seen.push_back({event.kind, event.device.number, event.device.identity.serialNumber, listed,
                        std::this_thread::get_id()});
    });

    auto a = std::make_shared<SimUsbPort>(TestDescription(L"A1"));
    auto b = std::make_shared<SimUsbPort>(TestDescription(L"B2"));
    // Plugging from another thread shows that handlers run on a thread of the bus, not on
    // whichever thread called Plug.
    std::thread plugger([&] {
        bus->Plug(a);
        bus->Plug(b);
    });
    plugger.join();
    bus->Unplug(*a);
    // Needed before reading seen: events are delivered on another thread, and the checks expect
    // all three.
    bus->FlushNotifications();

    {
        std::lock_guard lock(mutex);
        ASSERT_EQ(seen.size(), 3u);
        EXPECT_EQ(seen[0].kind, UsbHotplugEvent::Kind::Arrived);
        EXPECT_EQ(seen[0].serial, L"A1");
        EXPECT_EQ(seen[1].number, 1u);
        EXPECT_EQ(seen[2].kind, UsbHotplugEvent::Kind::Removed);
        EXPECT_EQ(seen[2].serial, L"A1");
        EXPECT_EQ(seen[2].number, 0u);
        // While A's removal is handled, the bus already lists only B. The event still reports A's
        // old number 0.
        EXPECT_EQ(seen[2].listedDuringHandler, 1u);
        std::set<std::thread::id> threads;
        for (const Seen& s : seen)
            threads.insert(s.thread);
        EXPECT_EQ(threads.size(), 1u);
        // One delivery thread, and not the main thread that did the unplug.
        EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
    }

    // After Cancel, B's removal must not reach the handler, even once the flush has run.
    subscription.Cancel();
    bus->Unplug(*b);
    bus->FlushNotifications();
    std::lock_guard lock(mutex);
    EXPECT_EQ(seen.size(), 3u) << "a cancelled subscription hears nothing more";
}

TEST(UsbPort, TheEmptyBackendHasNoDevice)
{
    // The backend with nothing attached: it lists no entries, Open reports DeviceNotConnected
    // through its out parameter, and its subscription is inactive.
    EmptyUsbBackend empty;
    EXPECT_TRUE(empty.ListDevices().empty());
    uint32_t error = UsbError::Success;
    EXPECT_EQ(empty.Open(0, error), nullptr);
    EXPECT_EQ(error, UsbError::DeviceNotConnected);
    EXPECT_FALSE(empty.SubscribeHotplug([](const UsbHotplugEvent&) {}).IsActive());
}

} // namespace
