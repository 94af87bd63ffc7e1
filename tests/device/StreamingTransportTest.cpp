/*
 * Drives the streaming controller's transport on simulated cameras of one and two ports: first the
 * alternate-setting negotiation as a plain function over a bandwidth table, then starts and stops
 * in bulk and isochronous mode. Tests read back each port's alternate setting, the controller's
 * counters and the camera's transaction log. Faults come from the simulated streamer, a backend
 * wrapper that hides an endpoint, and consumers that throw or hold the collector thread. Consumers
 * and video controllers are declared before the device so they outlive its shutdown.
 */
#include "StreamingSupport.h"

#include "sim/StreamFaults.h"
#include "sim/TransactionLog.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace VynDeviceTest;
using namespace std::chrono_literals;
using Sim::StreamFault;

// Reads each port's current alternate setting in port-set order, showing the negotiated choice
// while streaming and 0 once stopped.
std::vector<uint8_t> AltSettingsOf(StreamingDevice& device)
{
    std::vector<uint8_t> settings;
    for (size_t p = 0; p < device->GetPortSet().Count(); ++p)
        settings.push_back(device->GetPortSet().At(p).GetAltSetting());
    return settings;
}

// The stream of a camera: small frames, as fast as the host takes them.
void FastSmallFrames(Sim::Camera& camera, uint8_t headerVersion = 1)
{
    // Starts from the camera's current settings so that only size, rate and header version change.
    Sim::StreamSettings settings = camera.GetStreamer().GetSettings();
    settings.width = 64;
    settings.height = 16;
    settings.framesPerSecond = 0;
    settings.headerVersion = headerVersion;
    camera.GetStreamer().Configure(settings);
}

// The table's index is the alternate setting and its value the bandwidth it gives, in KiB per
// microframe as the refusal message names it. With no limits and 40 required, the ports start at 1
// and 1 (8+8=16) and rise in turn to 2,1 (24), 2,2 (32) and 3,2 (40), where the sum first reaches
// the requirement.
TEST(StreamingNegotiation, RaisesPortsInRotationUpToTheirLimits)
{
    const Array<uint32_t> table{0, 8, 16, 24, 32};
    struct Case {
        const char* name;
        std::vector<uint32_t> limits;
        uint8_t control;
        uint32_t required;
        std::vector<uint8_t> chosen; // empty: refused
    };
    // Two ports reach at most 32+32=64, so 70 is refused; limits of 16 and 8 stop the ports at
    // settings 2 and 1, a sum of 24, so 25 is refused; a missing second limit counts as 48, above
    // every table value.
    const Case cases[] = {
        {"no limits, 40", {48, 48}, 0, 40, {3, 2}},
        {"no limits, 0", {48, 48}, 0, 0, {1, 1}},
        {"no limits, 64", {48, 48}, 0, 64, {4, 4}},
        {"no limits, 70", {48, 48}, 0, 70, {}},
        {"a missing limit counts as 48", {16}, 0, 40, {2, 3}},
        {"limits", {16, 8}, 0, 24, {2, 1}},
        {"limits too low", {16, 8}, 0, 25, {}},
        {"control above a port's limit is lowered to it", {8, 48}, 3, 40, {1, 4}},
        {"control above every limit still ends", {8, 8}, 3, 16, {1, 1}},
    };
    // In the control cases a control of 3, lowered to each port's limit, gives the starting
    // settings: limits 8 and 48 start at 1 and 3 (32), then port 1 rises to 4 for 40; with both
    // limits at 8 the start is 1 and 1, already 16.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The function takes the limits as an Array, so the case's vector is copied in.
        Array<uint32_t> limits(c.limits.size());
        std::copy(c.limits.begin(), c.limits.end(), limits.begin());
        if (c.chosen.empty()) {
            EXPECT_EQ(MessageOf([&] { ChooseIsoAltSettings(table, limits, 2, c.control, c.required); }),
                      L"Not enough bandwidth to start live (" + std::to_wstring(c.required) +
                          L" KiB per uFrame required).");
        } else {
            EXPECT_EQ(ChooseIsoAltSettings(table, limits, 2, c.control, c.required), c.chosen);
        }
    }
}

// A two-port camera, from ForFamily's third argument; with 40 required, the ports are set as in
// the first negotiation case.
TEST(StreamingTransport, AnIsochronousStartSelectsTheNegotiatedSettingsOfEveryPort)
{
    SimCameras cameras;
    Sim::Camera& camera = cameras.Add(CameraModel::ForFamily(8, L"SIM00001", 2));
    FastSmallFrames(camera);
    FakeVideoController controller; // outlives the device, whose shutdown stops it
    RecordingConsumer consumer;
    StreamingDevice device(8);
    device.Iso().RegisterVideoController(&controller);
    device.Iso().RegisterConsumer(&consumer);
    device->SetCamera(0);
    ASSERT_EQ(device->GetActiveInterfaces(), 2u);
    device.Iso().SetUseBulkEndPoint(false);
    device.Iso().SetXferRequests(4);

    // 70 exceeds the 64 that two ports can give, so the start throws before any transfer runs.
    controller.required = 70;
    EXPECT_EQ(MessageOf([&] { device.Iso().StartAcquisition(); }),
              L"Not enough bandwidth to start live (70 KiB per uFrame required).");
    EXPECT_FALSE(device.Iso().GetXferActive());

    controller.required = 40;
    device.Start();
    EXPECT_TRUE(device.Iso().GetXferActive());
    EXPECT_TRUE(consumer.multiFrame.load()) << "two ports assemble several frames at once";
    EXPECT_EQ(AltSettingsOf(device), (std::vector<uint8_t>{3, 2}));
    EXPECT_TRUE(consumer.WaitForCount(20, 10s));
    // While transfers run, both the request count and the idle-state switch refuse changes, each
    // with its own message.
    EXPECT_EQ(MessageOf([&] { device.Iso().SetXferRequests(5); }),
              L"Cannot change this value while acquisition thread is active.");
    EXPECT_EQ(MessageOf([&] { device.Iso().SetDisableIdleStates(true); }),
              L"Cannot change this property while acquisition is active.");
    device.Stop();
    EXPECT_FALSE(device.Iso().GetXferActive());
    // The stop puts both ports back to alternate setting 0.
    EXPECT_EQ(AltSettingsOf(device), (std::vector<uint8_t>{0, 0}));
}

TEST(StreamingTransport, StartAndStopAreIdempotentAndOnePortAssemblesOneFrameAtATime)
{
    SimCameras cameras;
    Sim::Camera& camera = cameras.Add(CameraModel::ForFamily(8));
    FastSmallFrames(camera);
    RecordingConsumer consumer;
    StreamingDevice device(8);
    // Preset to true so that reading false after the start shows the one-port start set it.
    consumer.multiFrame = true;
    device.Iso().RegisterConsumer(&consumer);
    device->SetCamera(0);
    device.Iso().SetXferRequests(4);
    device.Iso().SetDisableIdleStates(true); // best effort: streams with or without the request
    device.Start();
    // A second start while streaming and a second stop after the stop must neither throw nor end
    // the stream for good.
    device.Iso().StartAcquisition();
    EXPECT_FALSE(consumer.multiFrame.load());
    EXPECT_TRUE(consumer.WaitForCount(20, 10s));
    device.Stop();
    device.Iso().StopAcquisition(false);
    EXPECT_FALSE(device.Iso().GetXferActive());
    device.Start();
    EXPECT_TRUE(consumer.WaitForCount(consumer.Count() + 20, 10s)) << "a second start streams again";
    device.Stop();
}

// With a started video controller, a normal stop leaves the transfers active; only the forced stop
// ends them.
TEST(StreamingTransport, AStopWaitsForAStartedVideoControllerUnlessForced)
{
    SimCameras cameras;
    cameras.Add(CameraModel::ForFamily(8));
    FakeVideoController controller; // outlives the device, whose shutdown stops it
    StreamingDevice device(8);
    device.Iso().RegisterVideoController(&controller);
    device->SetCamera(0);
    device.Iso().SetXferRequests(2);
    device.Iso().StartAcquisition();
    controller.started = true;
    device.Iso().StopAcquisition(false);
    EXPECT_TRUE(device.Iso().GetXferActive());
    device.Iso().StopAcquisition(true);
    EXPECT_FALSE(device.Iso().GetXferActive());
}

TEST(StreamingTransport, ABulkStartWithoutABulkSettingIsRefused)
{
    SimCameras cameras;
    CameraModel model = CameraModel::ForFamily(8);
    model.altSettings = CameraModel::StandardAltSettings(model.bcdUsb);
    model.altSettings.pop_back(); // the bulk setting
    cameras.Add(model);
    StreamingDevice device(8);
    device->SetCamera(0);
    device.Iso().SetUseBulkEndPoint(true);
    // Without a bulk alternate setting, a bulk start throws and leaves nothing active.
    EXPECT_EQ(MessageOf([&] { device.Iso().StartAcquisition(); }), L"Bulk endpoint not found.");
    EXPECT_FALSE(device.Iso().GetXferActive());
}

// A backend that hides endpoint 0x83 of one device number.
class HiddenStreamingEndpoint final : public Platform::UsbBackend {
public:
    // Wraps another backend and changes only the connection of device number `number`; listing and
    // hotplug pass straight through.
    HiddenStreamingEndpoint(std::shared_ptr<Platform::UsbBackend> inner, uint32_t number)
        : inner_(std::move(inner)), number_(number)
    {
    }
    std::vector<Platform::UsbDeviceEntry> ListDevices() override { return inner_->ListDevices(); }
    std::unique_ptr<Platform::UsbPortConnection> Open(uint32_t number, uint32_t& error) override
    {
        std::unique_ptr<Platform::UsbPortConnection> connection = inner_->Open(number, error);
        // A failed open, or the connection of any other device, is returned unwrapped.
        if (connection == nullptr || number != number_)
            return connection;
        return std::make_unique<Connection>(std::move(connection));
    }
    Platform::UsbHotplugSubscription SubscribeHotplug(Platform::UsbHotplugHandler handler) override
    {
        return inner_->SubscribeHotplug(std::move(handler));
    }

private:
    class Connection final : public Platform::UsbPortConnection {
    public:
        explicit Connection(std::unique_ptr<Platform::UsbPortConnection> inner) : inner_(std::move(inner)) {}
        Platform::UsbDeviceDescription Describe() const override
        {
            Platform::UsbDeviceDescription description = inner_->Describe();
            // Removing 0x83 from every alternate setting leaves the port with no endpoint the
            // controller can stream from.
            for (Platform::UsbAltSetting& setting : description.altSettings)
                std::erase_if(setting.endpoints, [](const auto& e) { return e.address == 0x83; });
            return description;
        }
        bool IsGone() const noexcept override { return inner_->IsGone(); }
        uint8_t GetAltSetting() const override { return inner_->GetAltSetting(); }
        uint32_t SetAltSetting(uint8_t altSetting) override { return inner_->SetAltSetting(altSetting); }
        uint32_t ResetPort() override
        {
            // Counts port resets so a test can see that the forced stop reset the wrapped port.
            ++resets;
            return inner_->ResetPort();
        }
        uint32_t Submit(const std::shared_ptr<Platform::UsbTransferRequest>& request) override
        {
            return inner_->Submit(request);
        }
        void Cancel(const Platform::UsbTransferRequest& request) override { inner_->Cancel(request); }
        uint32_t ClearHalt(uint8_t address) override { return inner_->ClearHalt(address); }
        // Static and shared by every connection, so tests compare with a count taken before rather
        // than with zero.
        static inline std::atomic<int> resets{0};

    private:
        std::unique_ptr<Platform::UsbPortConnection> inner_;
    };

public:
    static int Resets() { return Connection::resets.load(); }

private:
    std::shared_ptr<Platform::UsbBackend> inner_;
    uint32_t number_;
};

// One port of a two-port camera lacks its streaming endpoint: the start fails, and the forced stop
// that follows tells the camera, resets the ports and returns both to alternate setting 0.
TEST(StreamingTransport, APortWithoutTheStreamingEndpointFailsTheStartWithAForcedStop)
{
    SimCameras cameras;
    Sim::Camera& camera = cameras.Add(CameraModel::ForFamily(8, L"SIM00001", 2));
    cameras.Route(std::make_shared<HiddenStreamingEndpoint>(cameras.bus, 1));
    StreamingDevice device(8);
    device->SetCamera(0);
    ASSERT_EQ(device->GetActiveInterfaces(), 2u);
    device.Iso().SetXferRequests(2);
    const uint64_t mark = camera.GetLog().GetCount();
    const int resetsBefore = HiddenStreamingEndpoint::Resets();
    EXPECT_EQ(MessageOf([&] { device.Iso().StartAcquisition(); }), L"Error starting iso thread.");
    EXPECT_FALSE(device.Iso().GetXferActive());
    bool portResetTold = false;
    // Looks for the port-reset command written to the initialize register among the entries logged
    // after the mark.
    for (const Sim::Transaction& t : camera.GetLog().GetEntriesSince(mark))
        portResetTold = portResetTold || (t.IsWrite() && t.address == Device::kInitializeRegister &&
                                          t.value == Device::kPortResetCommand);
    EXPECT_TRUE(portResetTold) << "the forced stop tells the camera";
    EXPECT_GT(HiddenStreamingEndpoint::Resets(), resetsBefore) << "and resets the ports";
    EXPECT_EQ(AltSettingsOf(device), (std::vector<uint8_t>{0, 0}));
    // Port 1 is the wrapped one, so it has no streaming endpoint to offer.
    EXPECT_EQ(MessageOf([&] {
                  device.Iso().GetStreamingEndPoint(device->GetPortSet().At(1));
              }),
              L"No suitable endpoint for video streaming.");
}

// Injects one packet naming an unknown stream and one zero-length transfer; consumers see neither,
// while the controller's counters record both.
TEST(StreamingTransport, OnlyKnownStreamsAndFilledTransfersReachTheConsumers)
{
    SimCameras cameras;
    Sim::Camera& camera = cameras.Add(CameraModel::ForFamily(8));
    FastSmallFrames(camera);
    Sim::StreamSettings paced = camera.GetStreamer().GetSettings();
    paced.framesPerSecond = 1000; // the collector keeps up: no transfer finds its ring full
    camera.GetStreamer().Configure(paced);
    camera.GetStreamer().GetFaults().Add({StreamFault::Kind::UnknownStream, 0, 5, 0, 1});
    camera.GetStreamer().GetFaults().Add({StreamFault::Kind::ZeroLengthTransfer, 0, 8, 0, 1});
    RecordingConsumer consumer;
    StreamingDevice device(8);
    device.Iso().RegisterConsumer(&consumer);
    device->SetCamera(0);
    device.Iso().SetXferRequests(4);
    device.Start();
    ASSERT_TRUE(consumer.WaitForCount(60, 10s));
    device.Stop();
    // Every packet delivered belongs to stream 0.
    for (const SeenPacket& packet : consumer.Packets())
        EXPECT_EQ(packet.stream, 0);
    EXPECT_GE(device.Iso().GetPacketsDropped(), 1u) << "the packet naming stream 1 was dropped";
    EXPECT_GE(device.Iso().GetEmptyTransfers(), 1u) << "the zero-length transfer went back to its pool";
}

// Fails on its first packet, then takes the others.
class FailingOnceConsumer final : public IISOConsumer {
public:
    void SetMultiFrameAssembly(bool) override {}
    void SetPacketMode(uint8_t) override {}
    void OnTransferLost(uint8_t) override {}
    void OnPacket(const PacketHeader& header, uint8_t port, PacketPayload payload) override
    {
        // Only the first packet throws: exchange returns the previous flag, which is false just
        // once, and all later packets go to the inner recorder.
        if (!failed_.exchange(true))
            throw Exception(L"consumer failure");
        inner.OnPacket(header, port, payload);
    }
    RecordingConsumer inner;

private:
    std::atomic<bool> failed_{false};
};

// The thrown exception costs the transfer it came from; the collector keeps running, so the inner
// recorder still receives 20 packets.
TEST(StreamingTransport, AConsumersFailureCostsItsTransferNotTheCollector)
{
    SimCameras cameras;
    Sim::Camera& camera = cameras.Add(CameraModel::ForFamily(8));
    FastSmallFrames(camera);
    FailingOnceConsumer consumer;
    StreamingDevice device(8);
    device.Iso().RegisterConsumer(&consumer);
    device->SetCamera(0);
    device.Iso().SetXferRequests(4);
    device.Start();
    EXPECT_TRUE(consumer.inner.WaitForCount(20, 10s));
    device.Stop();
}

TEST(StreamingTransport, NoRequestsStartCleanlyAndDeliverNothingZeroPeriodsStillStream)
{
    SimCameras cameras;
    Sim::Camera& camera = cameras.Add(CameraModel::ForFamily(8));
    FastSmallFrames(camera);
    RecordingConsumer consumer;
    StreamingDevice device(8);
    device.Iso().RegisterConsumer(&consumer);
    device->SetCamera(0);
    // With no requests the start succeeds, yet nothing arrives within 200 ms.
    device.Iso().SetXferRequests(0);
    device.Start();
    EXPECT_FALSE(consumer.WaitForCount(1, 200ms));
    device.Stop();

    device.Iso().SetXferRequests(4);
    device.Iso().SetXferPeriods(0);
    for (bool bulk : {true, false}) {
        SCOPED_TRACE(bulk ? "bulk" : "isochronous");
        device.Iso().SetUseBulkEndPoint(bulk);
        // The consumer's count carries over between starts, so each round waits for 20 packets
        // beyond it.
        const size_t before = consumer.Count();
        device.Start();
        EXPECT_TRUE(consumer.WaitForCount(before + 20, 10s));
        device.Stop();
    }
}

// A camera with the transfer-length register is told the transfer length
// the host uses, XferPeriods of 0 (accepted, one period) included.
TEST(StreamingTransport, TheCameraAndTheHostAgreeOnTheBulkTransferLength)
{
    SimCameras cameras;
    CameraModel model = CameraModel::ForFamily(8);
    // With this capability bit the camera's TransferMode register receives the period count the
    // host uses.
    model.capabilityInquiry |= ISOController::kTransferLengthRegisterBit;
    Sim::Camera& camera = cameras.Add(model);
    FastSmallFrames(camera);
    RecordingConsumer consumer;
    StreamingDevice device(8);
    device.Iso().RegisterConsumer(&consumer);
    device->SetCamera(0);
    device.Iso().SetUseBulkEndPoint(true);
    constexpr uint32_t kPacketsPerBulkPeriod = 3; // revisions from 0x409 on
    // 0 is included because it is accepted and must still reach the camera as a nonzero period
    // count.
    for (uint32_t periods : {0u, 1u, 8u, 128u}) {
        SCOPED_TRACE(periods);
        device.Iso().SetXferPeriods(periods);
        device.Start();
        const Platform::UsbEndpoint* endpoint = device.Iso().GetStreamingEndPoint(device->GetPortSet().At(0));
        const uint32_t cameraPeriods = camera.GetRegisters().Peek(Sim::CameraRegister::TransferMode);
        // The host's bulk transfer size is the camera's period count times three maximum-size
        // packets; for 8 periods that is 24 packets per transfer.
        EXPECT_EQ(endpoint->GetXferSize(), cameraPeriods * endpoint->GetMaxPacketSize() * kPacketsPerBulkPeriod);
        EXPECT_NE(cameraPeriods, 0u);
        const size_t before = consumer.Count();
        // A few packets show that transfers of the agreed length actually stream.
        EXPECT_TRUE(consumer.WaitForCount(before + 4, 10s));
        device.Stop();
    }
}

TEST(StreamingTransport, AnUnpluggedCameraLetsTheStopEnd)
{
    SimCameras cameras;
    cameras.HideHotplug();
    Sim::Camera& camera = cameras.Add(CameraModel::ForFamily(8, L"SIM00001", 2));
    FastSmallFrames(camera);
    RecordingConsumer consumer;
    StreamingDevice device(8);
    device.Iso().RegisterConsumer(&consumer);
    device->SetCamera(0);
    device.Iso().SetXferRequests(8);
    // The camera is unplugged while eight requests per port are in use, and a forced stop follows.
    device.Start();
    ASSERT_TRUE(consumer.WaitForCount(20, 10s));
    camera.Unplug();
    // Gives the transfer threads time to run against the unplugged ports before the stop.
    std::this_thread::sleep_for(50ms);
    const auto start = std::chrono::steady_clock::now();
    device.Iso().StopAcquisition(true);
    // A liveness bound: the stop must not hang on the vanished ports.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
    EXPECT_FALSE(device.Iso().GetXferActive());
}

TEST(StreamingTransport, AHeldCollectorMakesTheNextStartRefuseUntilItEnds)
{
    SimCameras cameras;
    Sim::Camera& camera = cameras.Add(CameraModel::ForFamily(8));
    FastSmallFrames(camera);
    RecordingConsumer consumer;
    StreamingDevice device(8);
    device.Iso().RegisterConsumer(&consumer);
    device->SetCamera(0);
    device.Iso().SetXferRequests(2);
    // The held consumer keeps the collector inside OnPacket, so the stop cannot join it and lets
    // it go; until that thread ends, a new start refuses.
    consumer.Hold(true);
    device.Start();
    ASSERT_TRUE(consumer.WaitForCount(1, 10s));
    device.Stop(); // the collector cannot be joined: it is let go
    EXPECT_EQ(MessageOf([&] { device.Iso().StartAcquisition(); }), L"Previous acquisition was not correctly stopped.");
    consumer.Hold(false);
    std::wstring message;
    // MessageOf yields "(no error)" when the call returns normally; 100 tries 20 ms apart wait
    // about two seconds for the released collector to end.
    for (int tries = 0; tries < 100; ++tries) {
        message = MessageOf([&] { device.Iso().StartAcquisition(); });
        if (message == L"(no error)")
            break;
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(message, L"(no error)") << "once the collector ended";
    device.Stop();
}

} // namespace
