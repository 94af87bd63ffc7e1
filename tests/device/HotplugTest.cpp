#include "SimCameraSupport.h"
#include "StreamingSupport.h"

#include "core/Exception.h"
#include "core/Signal.h"
#include "core/SyncTestSupport.h"
#include "device/CameraListMutex.h"
#include "device/DeviceRegistry.h"
#include "device/Newcomer.h"
#include "device/USBManager.h"
#include "platform/usb/UsbEndpoint.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace VynDeviceTest;
using CVynUSB3::Testing::Eventually;

namespace {

using Events = std::multiset<std::string>;

void Settle()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// Every device event of the watched devices as "<device>:<event>", from
// whichever dispatcher delivers it. The device callback is used, so an
// event handed the wrong device shows as "<device>?:<event>".
class EventLog {
public:
    void Watch(Device& device, const std::string& name)
    {
        IDevice* const self = &device;
        const std::pair<IDeviceEvent*, const char*> events[] = {
            {&device.GetPluggedEvent(), "Plugged"},
            {&device.GetUnpluggedEvent(), "Unplugged"},
            {&device.GetCameraListChangedEvent(), "CameraListChanged"},
        };
        for (const auto& [event, kind] : events) {
            const std::string label = std::string(":") + kind;
            event->SetDeviceHandler([this, self, name, label](IDevice* sender) {
                std::lock_guard lock(mutex_);
                events_.insert(name + (sender == self ? "" : "?") + label);
            });
        }
    }

    Events Take()
    {
        std::lock_guard lock(mutex_);
        return std::exchange(events_, {});
    }
    size_t Count()
    {
        std::lock_guard lock(mutex_);
        return events_.size();
    }

private:
    std::mutex mutex_;
    Events events_;
};

// Lets a device's hot-plug traffic settle: the bus has delivered its
// notifications and the manager has refreshed for each.
void WaitForRefresh(SimCameras& cameras, Device& anyDevice)
{
    cameras.bus->FlushNotifications();
    anyDevice.GetRegistry().GetHotplugManager().Flush();
}

// Every event each device was told, and no other.
void ExpectEvents(EventLog& log, SimCameras& cameras, Device& anyDevice, const Events& expected)
{
    WaitForRefresh(cameras, anyDevice);
    ASSERT_TRUE(Eventually([&] { return log.Count() >= expected.size(); }));
    Settle();
    EXPECT_EQ(log.Take(), expected);
}

Events ListChanged(std::initializer_list<const char*> devices)
{
    Events events;
    for (const char* device : devices)
        events.insert(std::string(device) + ":CameraListChanged");
    return events;
}

Events operator+(Events a, const Events& b)
{
    a.insert(b.begin(), b.end());
    return a;
}

std::wstring SerialOf(TestDevice& device)
{
    return device->GetSerialNumber().CStr();
}

} // namespace

// Plug, unplug and replug of masters and slaves, seen by open devices of
// three families and one closed device: which events each device gets,
// whether it stays open, and that its camera index follows the list.
TEST(Hotplug, EventMatrixOfOpenAndClosedDevices)
{
    SimCameras cameras;
    Sim::Camera& a = cameras.Add(CameraModel::ForFamily(5, L"A"));
    Sim::Camera& b = cameras.Add(CameraModel::ForFamily(7, L"B", 2)); // master and slave port
    cameras.Add(CameraModel::ForFamily(9, L"C"));
    cameras.Add(CameraModel::ForFamily(5, L"D"));
    // The list: A, B master, B slave, C, D.

    EventLog log; // outlives the devices that call it
    TestDevice onA(5);    // family 5: A, D
    TestDevice onB(3);    // linear: B
    TestDevice onC(2);    // matrix: A, C, D
    TestDevice idle(14);  // any known camera; stays closed
    onA->SetCamera(0);
    onB->SetCamera(0);
    onC->SetCamera(1);
    ASSERT_EQ(SerialOf(onC), L"C");
    ASSERT_EQ(onB->GetActiveInterfaces(), 2u);
    log.Watch(onA, "A");
    log.Watch(onB, "B");
    log.Watch(onC, "C");
    log.Watch(idle, "idle");
    const Events everyone = ListChanged({"A", "B", "C", "idle"});

    // The open master of A goes: its device closes; C moves up the list.
    a.Unplug();
    ExpectEvents(log, cameras, idle, everyone + Events{"A:Unplugged"});
    EXPECT_FALSE(onA->IsOpen());
    EXPECT_EQ(onA->GetCamera(), -1);
    EXPECT_EQ(onC->GetCamera(), 0);
    // Re-initialising reopens by list position: the position C has now.
    onC->Init();
    EXPECT_EQ(SerialOf(onC), L"C");

    // A comes back as a newcomer: the closed devices hear of it and stay
    // closed; the open ones on other cameras do not.
    a.PlugInto(cameras.bus);
    ExpectEvents(log, cameras, idle, everyone + Events{"A:Plugged", "idle:Plugged"});
    EXPECT_FALSE(onA->IsOpen());

    // A device of another vendor changes no list, and still every device
    // hears of the change.
    Sim::Camera foreign(CameraModel::OfAnotherVendor(L"F"));
    foreign.PlugInto(cameras.bus);
    ExpectEvents(log, cameras, idle, everyone);

    // B's slave port goes: its device drops the port, refreshes, stays open.
    b.UnplugPort(1);
    ExpectEvents(log, cameras, idle, everyone + Events{"B:Unplugged"});
    EXPECT_TRUE(onB->IsOpen());
    EXPECT_EQ(onB->GetActiveInterfaces(), 1u);

    // The slave comes back: same serial as B's master, so B refreshes and
    // opens it again; closed devices hear of a newcomer too.
    b.PlugPort(1);
    ExpectEvents(log, cameras, idle, everyone + Events{"B:Plugged", "A:Plugged", "idle:Plugged"});
    EXPECT_EQ(onB->GetActiveInterfaces(), 2u);
    EXPECT_EQ(onB->ReadQuadlet(Device::kFirmwareVersionRegister), 0x03020001u);

    // B's master goes while its slave stays: the device closes.
    b.UnplugPort(0);
    ExpectEvents(log, cameras, idle, everyone + Events{"B:Unplugged"});
    EXPECT_FALSE(onB->IsOpen());
    EXPECT_EQ(onC->GetCamera(), 0);

    // The slave of a closed device going is only a list change.
    b.UnplugPort(1);
    ExpectEvents(log, cameras, idle, everyone);

    // A change that is neither an arrival nor a removal does nothing.
    idle->GetRegistry().GetHotplugManager().Post(USBManager::Message::OtherDeviceChange);
    ExpectEvents(log, cameras, idle, {});
    EXPECT_TRUE(onC->IsOpen());
    EXPECT_EQ(SerialOf(onC), L"C");
}

// Raises that arrive while a dispatch is pending are delivered once.
TEST(Hotplug, RaisesBeforeDispatchAreDeliveredOnce)
{
    SimCameras cameras;
    Sim::Camera& a = cameras.Add(CameraModel::ForFamily(5, L"A"));
    Signal entered(true, false);
    Signal proceed(false, false);
    std::atomic<int> calls{0};
    TestDevice device(5); // goes first: its callback uses the above
    device->GetCameraListChangedEvent().SetHandler([&] {
        ++calls;
        entered.Set();
        proceed.Wait(kInfiniteWait);
    });

    a.Unplug();
    ASSERT_TRUE(entered.Wait(10000));
    a.PlugInto(cameras.bus);
    a.Unplug();
    a.PlugInto(cameras.bus);
    WaitForRefresh(cameras, device); // three more raises while the first call runs
    proceed.Set();
    ASSERT_TRUE(Eventually([&] { return calls.load() == 2; }));
    Settle();
    EXPECT_EQ(calls.load(), 2);
}

namespace {

constexpr uint32_t kMemory = 0xF0F10000;

// A reference to a port, held the way a transfer thread holds one.
std::shared_ptr<Platform::UsbPort> PortReference(Device& device, size_t index)
{
    CVynUSB3::Lock lock = device.Lock(true);
    return device.GetPortSet().Share(index);
}

} // namespace

// An open camera is unplugged while threads keep its control channel busy
// and a thread keeps transferring on its slave port: the device closes, the
// threads see the library's errors and end, nothing hangs or leaks.
TEST(Hotplug, UnplugUnderRegisterTrafficClosesCleanly)
{
    SimCameras cameras;
    Sim::Camera& camera = cameras.Add(CameraModel::ForFamily(7, L"BUSY", 2));
    camera.GetRegisters().DefineMemory(kMemory, 4096);
    std::atomic<int> unplugged{0};
    TestDevice device(3);
    device->SetCamera(0);
    device->GetTemperatureMonitor().SetPollPeriod(std::chrono::milliseconds(1));
    device->SetOverTemperatureMonitorEnable(true);
    device->GetUnpluggedEvent().SetHandler([&] { ++unplugged; });

    std::atomic<bool> stop{false};
    std::atomic<int> foreignErrors{0};
    std::atomic<int> transactions{0};
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            uint32_t value = t;
            while (!stop.load()) {
                try {
                    device->WriteQuadlet(kMemory + 4 * t, ++value);
                    if (device->ReadQuadlet(kMemory + 4 * t) != value)
                        ++foreignErrors;
                    ++transactions;
                } catch (const Exception&) {
                    // The camera went: transport errors, then "Camera not connected.".
                } catch (...) {
                    ++foreignErrors;
                }
            }
        });
    }
    // A transfer thread's stand-in: it holds the slave port and keeps using
    // its endpoints after the device has let the port go.
    std::shared_ptr<Platform::UsbPort> slave = PortReference(*device, 1);
    threads.emplace_back([&, slave] {
        while (!stop.load()) {
            Platform::UsbEndpoint* in = slave->FindEndpoint(0x81);
            if (in == nullptr)
                continue;
            in->SetTimeOut(5);
            uint8_t buffer[64];
            size_t length = sizeof buffer;
            in->XferData(buffer, length);
        }
    });
    slave.reset();

    ASSERT_TRUE(Eventually([&] { return transactions.load() > 50; }));
    camera.UnplugPort(1);
    WaitForRefresh(cameras, device);
    EXPECT_TRUE(device->IsOpen());
    EXPECT_EQ(device->GetActiveInterfaces(), 1u);
    const int afterSlave = transactions.load();
    ASSERT_TRUE(Eventually([&] { return transactions.load() > afterSlave + 50; }));

    camera.Unplug();
    WaitForRefresh(cameras, device);
    EXPECT_FALSE(device->IsOpen());
    EXPECT_EQ(device->GetCamera(), -1);
    ASSERT_TRUE(Eventually([&] { return unplugged.load() == 2; }));
    ASSERT_TRUE(Eventually([&] { return !device->GetTemperatureMonitor().IsRunning(); }));
    stop = true;
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(foreignErrors.load(), 0);
}

// The newcomer is the last entry of the new list whose product ID and
// serial number the old list does not hold.
TEST(Hotplug, TheNewcomerIsTheLastUnknownEntry)
{
    auto list = [](std::initializer_list<std::pair<uint16_t, const wchar_t*>> entries) {
        CameraList cameras(entries.size());
        size_t i = 0;
        for (const auto& [product, serial] : entries) {
            cameras[i].ProductId = product;
            cameras[i++].SerialNumber = String(serial);
        }
        return cameras;
    };
    const CameraList before = list({{0x105, L"A"}, {0x107, L"B"}});
    const struct {
        const char* name;
        CameraList after;
        uint16_t productId; // 0: no newcomer
        const wchar_t* serialNumber;
    } cases[] = {
        {"same list", list({{0x105, L"A"}, {0x107, L"B"}}), 0, L""},
        {"a removal", list({{0x107, L"B"}}), 0, L""},
        {"reordered", list({{0x107, L"B"}, {0x105, L"A"}}), 0, L""},
        {"two arrivals: the later one", list({{0x109, L"C"}, {0x105, L"A"}, {0x10C, L"D"}, {0x107, L"B"}}), 0x10C,
         L"D"},
        {"a new port of a known serial", list({{0x105, L"A"}, {0x8107, L"B"}, {0x107, L"B"}}), 0x8107, L"B"},
        {"a known product with a new serial", list({{0x105, L"A"}, {0x105, L"E"}}), 0x105, L"E"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<DeviceInfo> newcomer = FindNewcomer(before, c.after);
        const DeviceInfo found = newcomer.value_or(DeviceInfo{});
        EXPECT_EQ(found.ProductId, c.productId);
        EXPECT_STREQ(found.SerialNumber.CStr(), c.serialNumber);
    }
}

// Devices go while the hot-plug refresh keeps walking the registry, their
// monitors poll and their events are raised: nothing a background thread
// reaches is half-destroyed (the sanitizer runs watch this).
TEST(Hotplug, DevicesGoWhileRefreshesAndMonitorsRun)
{
    SimCameras cameras;
    cameras.Add(CameraModel::ForFamily(5, L"A")); // stays first in the list
    Sim::Camera& bouncing = cameras.Add(CameraModel::ForFamily(5, L"B"));
    TestDevice keeper(5); // keeps the registry and its manager alive throughout
    std::atomic<bool> stop{false};
    std::thread bouncer([&] {
        while (!stop.load()) {
            bouncing.Unplug();
            bouncing.PlugInto(cameras.bus);
        }
    });
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        auto device = std::make_unique<TestDevice>(5);
        std::atomic<int> changes{0};
        (*device)->GetCameraListChangedEvent().SetHandler([&] { ++changes; });
        (*device)->SetCamera(0);
        (*device)->GetTemperatureMonitor().SetPollPeriod(std::chrono::milliseconds(1));
        (*device)->SetOverTemperatureMonitorEnable(true);
        ASSERT_TRUE(Eventually([&] { return changes.load() > 0; }));
        device.reset();
    }
    stop = true;
    bouncer.join();
    WaitForRefresh(cameras, keeper);
    CVynUSB3::Lock list(CameraListMutex());
    EXPECT_EQ(keeper->GetRegistry().GetDevices().size(), 1u);
}

// A bouncing cable: the open camera goes and comes back before any refresh
// ran (here no notification arrives at all). The first register access that
// finds the device gone asks for a refresh, which closes the device on the
// dead port and reopens the same camera where it is listed now, busy marker
// kept: Unplugged, then Plugged, and register reads work again.
TEST(Hotplug, AnOpenCameraThatBouncedIsReopened)
{
    SimCameras cameras;
    cameras.HideHotplug();
    Sim::Camera& other = cameras.Add(CameraModel::ForFamily(5, L"OTHER"));
    Sim::Camera& camera = cameras.Add(CameraModel::ForFamily(5, L"BOUNCE"));
    EventLog log;
    TestDevice device(5);
    TestDevice watcher(5);
    ASSERT_TRUE(device->TryOpen(1));
    log.Watch(device, "D");

    other.Unplug(); // the bouncing camera moves up the list
    camera.Unplug();
    camera.PlugInto(cameras.bus);
    EXPECT_THROW(device->ReadQuadlet(Device::kFirmwareVersionRegister), XFerException);

    ASSERT_TRUE(Eventually([&] { return log.Count() >= 3; }));
    Settle();
    EXPECT_EQ(log.Take(), (Events{"D:CameraListChanged", "D:Unplugged", "D:Plugged"}));
    ASSERT_TRUE(device->IsOpen());
    EXPECT_EQ(device->GetCamera(), 0);
    EXPECT_EQ(SerialOf(device), L"BOUNCE");
    EXPECT_EQ(device->ReadQuadlet(Device::kFirmwareVersionRegister), 0x03020001u);
    EXPECT_TRUE(watcher->IsBusy(0)) << "the marker stays with the device";
}

// A slave port unplugged and plugged back before the refresh ran (the
// refresh waits here for the camera-list mutex): the port is listed again,
// at another place, but the connection the device holds is dead. The
// refresh drops it and opens the port where it is listed now, Unplugged and
// Plugged are raised, and streaming starts on both ports again (the start
// selects an alternate setting on every port).
TEST(Hotplug, ASlavePortThatBouncedBeforeTheRefreshIsOpenedAgain)
{
    SimCameras cameras;
    Sim::Camera& camera = cameras.Add(CameraModel::ForFamily(8, L"SLAVE", 2));
    Sim::StreamSettings stream = camera.GetStreamer().GetSettings();
    stream.width = 64;
    stream.height = 16;
    stream.framesPerSecond = 0;
    camera.GetStreamer().Configure(stream);
    EventLog log;
    RecordingConsumer consumer;
    StreamingDevice device(8);
    device.Iso().RegisterConsumer(&consumer);
    device->SetCamera(0);
    log.Watch(*device, "D");
    {
        CVynUSB3::Lock refreshWaits(CameraListMutex());
        camera.UnplugPort(1);
        camera.PlugPort(1);
    }
    WaitForRefresh(cameras, *device);
    EXPECT_TRUE(Eventually([&] { return log.Count() >= 3; }));
    Settle();
    const Events seen = log.Take();
    EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()),
              (std::set<std::string>{"D:CameraListChanged", "D:Unplugged", "D:Plugged"}));
    ASSERT_TRUE(device->IsOpen());
    EXPECT_EQ(device->GetActiveInterfaces(), 2u);

    for (bool bulk : {true, false}) {
        SCOPED_TRACE(bulk ? "bulk" : "isochronous");
        device.Iso().SetUseBulkEndPoint(bulk);
        const size_t before = consumer.Count();
        ASSERT_EQ(MessageOf([&] { device.Start(); }), L"(no error)");
        EXPECT_TRUE(Eventually([&] {
            const std::vector<SeenPacket> packets = consumer.Packets();
            return std::any_of(packets.begin() + static_cast<std::ptrdiff_t>(before), packets.end(),
                               [](const SeenPacket& packet) { return packet.port == 1; });
        }));
        device.Stop();
    }
}
