/*
 * Drives LibusbBackend through UsbPort and UsbEndpoint against FakeLibusb, whose transfers stay in
 * flight until the test completes, cancels or unplugs them. Each test plugs fake cameras carrying
 * the recorded SuperSpeed configuration and builds a backend filtered by vendor and an optional
 * product list. It then either checks listings and hot-plug notices, or begins transfers, waits
 * for the fake to hold them and completes them from the test thread. The fake's counters
 * (allocations, live transfers, handles, references, cancel requests) let tests check that libusb
 * transfers are reused and that closing gives everything back.
 */
#include "FakeLibusb.h"
#include "support/RecordedDescriptors.h"

#include "platform/usb/UsbPort.h"
#include "platform/usb/libusb/LibusbBackend.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace VynTest {
namespace {

using namespace CVynUSB3::Platform;

// Only the serial and the port vary; vendor, product and strings come from the FakeUsbDevice
// defaults, so every camera passes the 0xFEED filter used below unless a test changes vendorId.
FakeUsbDevice Camera(std::u16string serial, uint8_t port = 1)
{
    FakeUsbDevice device;
    device.configuration = SuperSpeedCameraConfiguration();
    device.serialNumber = std::move(serial);
    device.port = port;
    return device;
}

// Collects hot-plug notifications and waits for them.
struct HotplugLog {
    // Guards events: the handler may be called on a thread other than the test's, so each push
    // happens under the lock and wakes WaitFor.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<UsbHotplugEvent> events;

    UsbHotplugHandler Handler()
    {
        return [this](const UsbHotplugEvent& event) {
            std::lock_guard lock(mutex);
            events.push_back(event);
            changed.notify_all();
        };
    }
    // Returns false when fewer than count notices arrived within 5 s, so a missing notice fails
    // the assertion instead of hanging the test.
    bool WaitFor(size_t count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return events.size() >= count; });
    }
};

// A fake bus with one camera, a backend on it and the camera opened as device 0.
struct LibusbCamera : ::testing::Test {
    // Members initialise in declaration order: the fake exists before Plug, the camera is plugged
    // before the backend is made, and the port is built on that backend, so reordering them would
    // use an object before it is constructed.
    std::shared_ptr<FakeLibusb> libusb = std::make_shared<FakeLibusb>();
    int camera = libusb->Plug(Camera(u"SN0001"));
    std::shared_ptr<LibusbBackend> backend =
        std::make_shared<LibusbBackend>(LibusbDeviceFilter{0xFEED, {}}, libusb);
    UsbPort port{backend};

    // Open(0) opens the first listed device, here the only camera, and a failure stops the test
    // with the port's last error.
    void SetUp() override { ASSERT_TRUE(port.Open(0)) << port.GetLastError(); }
    // FindEndpoint's pointer is dereferenced as it is, so the address must be an endpoint of the
    // current alternate setting.
    UsbEndpoint& Endpoint(uint8_t address) { return *port.FindEndpoint(address); }
};

// Three devices are plugged out of port order and one has a foreign vendor. The listing keeps the
// two 0xFEED cameras sorted by port, so SN-A on port 1 becomes number 0 ahead of SN-B on port 2.
TEST(LibusbBackend, ListsTheConfiguredDevicesInPortOrderWithTheirStrings)
{
    auto libusb = std::make_shared<FakeLibusb>();
    libusb->Plug(Camera(u"SN-B", 2));
    FakeUsbDevice foreign = Camera(u"OTHER", 3);
    foreign.vendorId = 0x1234;
    libusb->Plug(foreign);
    libusb->Plug(Camera(u"SN-A", 1));
    auto backend = std::make_shared<LibusbBackend>(LibusbDeviceFilter{0xFEED, {}}, libusb);

    const std::vector<UsbDeviceEntry> devices = backend->ListDevices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].number, 0u);
    EXPECT_EQ(devices[0].identity.serialNumber, L"SN-A");
    EXPECT_EQ(devices[1].identity.serialNumber, L"SN-B");
    EXPECT_EQ(devices[0].identity.product, L"VYN-CAM");
    EXPECT_EQ(devices[0].identity.manufacturer, L"Vyn");
    EXPECT_EQ(devices[0].identity.productId, 0x0105);
    EXPECT_TRUE(devices[0].identity.IsSuperSpeed());
    EXPECT_NE(devices[0].instanceId, devices[1].instanceId);
    const std::vector<UsbDeviceEntry> again = backend->ListDevices();
    ASSERT_EQ(again.size(), 2u);
    for (size_t i = 0; i < again.size(); ++i) {
        EXPECT_EQ(again[i].instanceId, devices[i].instanceId) << "a second listing keeps instances";
        EXPECT_EQ(again[i].identity, devices[i].identity);
    }

    // A product filter narrows the list.
    auto narrow = std::make_shared<LibusbBackend>(LibusbDeviceFilter{0xFEED, {0x0999}}, libusb);
    // Product list {0x0999} matches none of the cameras' 0x0105, so nothing is listed; the empty
    // product list used above admits any product of the vendor.
    EXPECT_TRUE(narrow->ListDevices().empty());
}

// The recorded configuration offers four alternate settings; on endpoint 0x83, settings 1 and 2
// are isochronous with max packets 8192 and 32768, setting 3 is bulk with 1024, and Reset brings
// the port back to setting 0.
TEST_F(LibusbCamera, OpenClaimsTheFirstInterfaceAndOffersItsSettingsFromTheDescriptors)
{
    EXPECT_EQ(libusb->ClaimedInterface(camera), 0);
    EXPECT_EQ(port.GetSerialNumber(), L"SN0001");
    const std::vector<UsbAltSetting> settings = port.GetAltSettings();
    ASSERT_EQ(settings.size(), 4u);
    EXPECT_EQ(settings[1].endpoints[2], (UsbEndpointDescriptor{0x83, UsbEndpointType::Isochronous, 8192}));
    EXPECT_EQ(settings[2].endpoints[2], (UsbEndpointDescriptor{0x83, UsbEndpointType::Isochronous, 32768}));
    EXPECT_EQ(settings[3].endpoints[2], (UsbEndpointDescriptor{0x83, UsbEndpointType::Bulk, 1024}));

    ASSERT_TRUE(port.SetAltSetting(2));
    EXPECT_EQ(libusb->AltSetting(camera), 2);
    ASSERT_TRUE(port.Reset());
    EXPECT_EQ(port.GetAltSetting(), 0);
}

// Each round completes the in-flight read with four bytes, so length reads back 4 though 1024 were
// asked, and buffer[3] holds the round number. One allocation over all three rounds shows the
// backend reuses its libusb transfer.
TEST_F(LibusbCamera, BulkTransfersCompleteWithTheDevicesBytesAndReuseTheirLibusbTransfer)
{
    for (int round = 0; round < 3; ++round) {
        std::vector<uint8_t> buffer(1024, 0);
        UsbTransfer transfer = Endpoint(0x81).BeginDataXfer(buffer.data(), buffer.size());
        ASSERT_TRUE(transfer.IsSubmitted());
        libusb_transfer* inFlight = libusb->WaitForInFlight(0x81);
        ASSERT_NE(inFlight, nullptr);
        EXPECT_EQ(inFlight->length, 1024);
        EXPECT_EQ(inFlight->timeout, 0u) << "the layer keeps the time, not libusb";
        const uint8_t answer[] = {1, 2, 3, static_cast<uint8_t>(round)};
        libusb->Complete(inFlight, LIBUSB_TRANSFER_COMPLETED, answer);
        ASSERT_TRUE(Endpoint(0x81).WaitForXfer(transfer, 5000));
        size_t length = 0;
        ASSERT_TRUE(Endpoint(0x81).FinishDataXfer(transfer, length));
        EXPECT_EQ(length, 4u);
        EXPECT_EQ(buffer[3], round);
    }
    EXPECT_EQ(libusb->TransfersAllocated(), 1) << "steady transfers allocate no libusb transfer";
}

// In setting 1 the isochronous max packet is 8192, so a buffer of 3 x 8192 + 100 bytes is split
// into four packets: three full ones and one of 100.
TEST_F(LibusbCamera, IsochronousIntervalsKeepTheirFixedSlots)
{
    ASSERT_TRUE(port.SetAltSetting(1));
    UsbEndpoint& iso = Endpoint(0x83);
    ASSERT_EQ(iso.GetMaxPacketSize(), 8192u);
    const size_t interval = 8192;
    std::vector<uint8_t> buffer(3 * interval + 100, 0xEE);
    UsbTransfer transfer = iso.BeginDataXfer(buffer.data(), buffer.size());
    libusb_transfer* inFlight = libusb->WaitForInFlight(0x83);
    ASSERT_NE(inFlight, nullptr);
    ASSERT_EQ(inFlight->num_iso_packets, 4);
    EXPECT_EQ(inFlight->iso_packet_desc[0].length, interval);
    EXPECT_EQ(inFlight->iso_packet_desc[3].length, 100u) << "the last interval has what is left of the buffer";

    // Packets complete with 8192, 10, 0 and 5 bytes, so length is their sum, 8207. Each packet's
    // bytes stay at the start of its own 8192-byte slot: buffer[8192] is 0x22, buffer[8202] and
    // the whole empty third slot keep the 0xEE fill, and buffer[24576] is 0x44.
    libusb->CompleteIso(inFlight, {std::vector<uint8_t>(interval, 0x11), std::vector<uint8_t>(10, 0x22), {},
                                   std::vector<uint8_t>(5, 0x44)});
    size_t length = 0;
    ASSERT_TRUE(iso.FinishDataXfer(transfer, length));
    EXPECT_EQ(length, interval + 10 + 5);
    EXPECT_EQ(buffer[interval - 1], 0x11);
    EXPECT_EQ(buffer[interval], 0x22);
    EXPECT_EQ(buffer[interval + 10], 0xEE) << "a short interval is not compacted";
    EXPECT_EQ(buffer[2 * interval], 0xEE);
    EXPECT_EQ(buffer[3 * interval], 0x44);

    // Smaller and larger transfers again: the first libusb transfer serves them all.
    for (size_t intervals : {1u, 4u}) {
        UsbTransfer next = iso.BeginDataXfer(buffer.data(), intervals * interval);
        libusb_transfer* again = libusb->WaitForInFlight(0x83);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->num_iso_packets, static_cast<int>(intervals));
        libusb->CompleteIso(again, {});
        ASSERT_TRUE(iso.FinishDataXfer(next, length));
    }
    EXPECT_EQ(libusb->TransfersAllocated(), 1);
}

// Two reads are put in flight, then cancels are held, so CancelTransfer is counted but the fake
// keeps the transfers. Abort on another thread must block until ReleaseCancels hands them back;
// the 50 ms sleep gives an early return time to show.
TEST_F(LibusbCamera, AbortReturnsOnlyWhenLibusbHasGivenTheTransfersBack)
{
    UsbEndpoint& in = Endpoint(0x81);
    std::vector<uint8_t> first(512), second(512);
    UsbTransfer a = in.BeginDataXfer(first.data(), first.size());
    UsbTransfer b = in.BeginDataXfer(second.data(), second.size());
    while (libusb->InFlightCount() < 2)
        std::this_thread::yield();
    libusb->HoldCancels();

    std::atomic<bool> aborted{false};
    std::thread aborter([&] {
        in.Abort();
        aborted = true;
    });
    while (libusb->CancelRequests() < 2)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(aborted) << "the abort returned while libusb still had the transfers";
    libusb->ReleaseCancels();
    aborter.join();

    // Both transfers end as aborted; length starts at 99 so the last check proves a failed
    // FinishDataXfer writes 0.
    size_t length = 99;
    EXPECT_FALSE(in.FinishDataXfer(a, length));
    EXPECT_EQ(in.GetLastError(), UsbError::OperationAborted);
    EXPECT_FALSE(in.FinishDataXfer(b, length));
    EXPECT_EQ(length, 0u);
}

// With a 20 ms timeout and nobody completing the read, XferData gives up with Timeout, and it must
// have cancelled its transfer exactly once and left the fake with nothing in flight.
TEST_F(LibusbCamera, XferDataThatTimesOutCancelsItsTransfer)
{
    UsbEndpoint& in = Endpoint(0x81);
    in.SetTimeOut(20);
    std::vector<uint8_t> buffer(512);
    size_t length = buffer.size();
    EXPECT_FALSE(in.XferData(buffer.data(), length));
    EXPECT_EQ(in.GetLastError(), UsbError::Timeout);
    EXPECT_EQ(libusb->CancelRequests(), 1);
    EXPECT_EQ(libusb->InFlightCount(), 0u);
}

// Removal while a transfer is in flight ends it with an error, whether libusb
// gives it back on its own or only once cancelled, and whether removal is
// learnt from a hot-plug callback or from the rescan.
TEST(LibusbRemoval, EndsTransfersInFlightWithAnErrorAndNotifies)
{
    struct Case {
        bool hotplug;
        bool libusbEndsTransfers;
    };
    for (const Case c : {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
        SCOPED_TRACE(testing::Message() << "hotplug " << c.hotplug << ", libusb ends transfers "
                                        << c.libusbEndsTransfers);
        auto libusb = std::make_shared<FakeLibusb>(c.hotplug);
        const int camera = libusb->Plug(Camera(u"SN0001"));
        auto backend = std::make_shared<LibusbBackend>(LibusbDeviceFilter{0xFEED, {}}, libusb);
        UsbPort port(backend);
        ASSERT_TRUE(port.Open(0));
        HotplugLog log;
        UsbHotplugSubscription subscription = backend->SubscribeHotplug(log.Handler());

        UsbEndpoint& in = *port.FindEndpoint(0x81);
        std::vector<uint8_t> buffer(512);
        UsbTransfer transfer = in.BeginDataXfer(buffer.data(), buffer.size());
        ASSERT_NE(libusb->WaitForInFlight(0x81), nullptr);
        // With endsTransfers false the fake leaves the transfer pending, so WaitForXfer can return
        // only after the backend cancels it on learning of the removal.
        libusb->Unplug(camera, c.libusbEndsTransfers);

        ASSERT_TRUE(in.WaitForXfer(transfer, 5000)) << "the transfer hangs after removal";
        size_t length = 0;
        EXPECT_FALSE(in.FinishDataXfer(transfer, length));
        EXPECT_EQ(in.GetLastError(), UsbError::DeviceNotConnected);
        ASSERT_TRUE(log.WaitFor(1));
        EXPECT_EQ(log.events[0].kind, UsbHotplugEvent::Kind::Removed);
        EXPECT_EQ(log.events[0].device.identity.serialNumber, L"SN0001");
        EXPECT_TRUE(port.IsGone());
        // After removal a new transfer is refused with DeviceNotConnected and a rescan no longer
        // lists the camera.
        UsbTransfer later = in.BeginDataXfer(buffer.data(), buffer.size());
        EXPECT_FALSE(later.IsSubmitted());
        EXPECT_EQ(in.GetLastError(), UsbError::DeviceNotConnected);
        EXPECT_TRUE(backend->ListDevices().empty());
    }
}

// One camera is present before subscribing; the second, plugged afterwards on port 2, arrives as
// number 1, after the first in port order.
TEST(LibusbHotplug, ArrivalIsNotifiedWithTheNewNumber)
{
    auto libusb = std::make_shared<FakeLibusb>();
    libusb->Plug(Camera(u"FIRST", 1));
    auto backend = std::make_shared<LibusbBackend>(LibusbDeviceFilter{0xFEED, {}}, libusb);
    HotplugLog log;
    UsbHotplugSubscription subscription = backend->SubscribeHotplug(log.Handler());
    libusb->Plug(Camera(u"SECOND", 2));
    ASSERT_TRUE(log.WaitFor(1));
    EXPECT_EQ(log.events[0].kind, UsbHotplugEvent::Kind::Arrived);
    EXPECT_EQ(log.events[0].device.number, 1u);
    EXPECT_EQ(log.events[0].device.identity.serialNumber, L"SECOND");
}

// Failures that a user can mend say what to do.
TEST(LibusbFailures, OpenAndSubmitFailuresExplainTheMend)
{
    struct Case {
        const char* name;
        int openError;
        int claimError;
        int submitError;
        uint32_t error;
        const wchar_t* advice;
    };
    // Each case fails at one stage: open with ACCESS, claim with BUSY, or submit with NO_MEM. The
    // first two leave the port closed and the error is read from the port; the third opens and
    // fails on BeginDataXfer, so the error is read from the endpoint.
    const Case cases[] = {
        {"no permission", LIBUSB_ERROR_ACCESS, 0, 0, UsbError::AccessDenied,
         L"run as root or install the udev rules shipped in platform/usb/udev/70-vynusb3.rules"},
        {"claimed elsewhere", 0, LIBUSB_ERROR_BUSY, 0, UsbError::Busy, L"is claimed by another process"},
        {"usbfs memory", 0, 0, LIBUSB_ERROR_NO_MEM, UsbError::NotEnoughMemory,
         L"raise /sys/module/usbcore/parameters/usbfs_memory_mb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto libusb = std::make_shared<FakeLibusb>();
        FakeUsbDevice device = Camera(u"SN0001");
        device.openError = c.openError;
        device.claimError = c.claimError;
        libusb->Plug(device);
        libusb->FailSubmits(c.submitError);
        auto backend = std::make_shared<LibusbBackend>(LibusbDeviceFilter{0xFEED, {}}, libusb);
        ASSERT_EQ(backend->ListDevices().size(), 1u) << "a device that cannot be opened is still listed";
        UsbPort port(backend);
        uint32_t error = UsbError::Success;
        if (port.Open(0)) {
            std::vector<uint8_t> buffer(512);
            UsbEndpoint& in = *port.FindEndpoint(0x81);
            UsbTransfer transfer = in.BeginDataXfer(buffer.data(), buffer.size());
            EXPECT_FALSE(transfer.IsSubmitted());
            error = in.GetLastError();
        } else {
            error = port.GetLastError();
        }
        EXPECT_EQ(error, c.error);
        // The explanation must contain the case's advice as a substring, not equal it.
        EXPECT_NE(backend->ExplainError(error).find(c.advice), std::wstring::npos) << backend->ExplainError(error);
        // Only when opening failed is the port's error text compared with the explanation; a
        // submit failure leaves the port open.
        if (!port.IsOpen()) {
            EXPECT_EQ(port.GetLastErrorText(), backend->ExplainError(error));
        }
    }
}

// The inner scope ends the port and the backend, after which the fake's handle, live-transfer and
// device-reference counts must all be back to zero.
TEST(LibusbBackend, ClosingAndEndingGiveBackEveryHandleTransferAndReference)
{
    auto libusb = std::make_shared<FakeLibusb>();
    const int camera = libusb->Plug(Camera(u"SN0001"));
    {
        auto backend = std::make_shared<LibusbBackend>(LibusbDeviceFilter{0xFEED, {}}, libusb);
        UsbPort port(backend);
        ASSERT_TRUE(port.Open(0));
        std::vector<uint8_t> buffer(512);
        UsbTransfer transfer = port.FindEndpoint(0x81)->BeginDataXfer(buffer.data(), buffer.size());
        ASSERT_TRUE(transfer.IsSubmitted());
        port.Close(); // cancels and waits for the transfer
        EXPECT_EQ(libusb->ClaimedInterface(camera), -1);
        ASSERT_TRUE(port.Open(0)) << "a closed device opens again at once";
    }
    EXPECT_EQ(libusb->OpenHandles(), 0);
    EXPECT_EQ(libusb->LiveTransfers(), 0);
    EXPECT_EQ(libusb->DeviceReferences(), 0);
}

} // namespace
} // namespace VynTest

namespace VynTest {
namespace {

// The real library on a machine without a camera of the vendor (or without
// a USB file system at all): nothing listed, opens refused, a clean stop.
TEST(LibusbLibrary, WithoutCamerasListsNothingAndStopsCleanly)
{
    using namespace CVynUSB3::Platform;
    // The filter admits only product 0x0FFE of the vendor, so the listing is empty unless such a
    // device is attached, and Open(0) returns null with DeviceNotConnected in its error
    // out-parameter.
    auto backend = std::make_shared<LibusbBackend>(LibusbDeviceFilter{0xFEED, {0x0FFE}});
    EXPECT_TRUE(backend->ListDevices().empty());
    uint32_t error = UsbError::Success;
    EXPECT_EQ(backend->Open(0, error), nullptr);
    EXPECT_EQ(error, UsbError::DeviceNotConnected);
}

} // namespace
} // namespace VynTest
