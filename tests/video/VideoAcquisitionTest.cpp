/*
 * Tests of how VideoController starts and stops acquisition, and of what it forwards, against a
 * simulated camera. A fake transport and two fake heads each append what they do to one shared
 * Events list, so the tests can check the order across all parts. TwoHeadCamera wires a
 * ModeCamera, the transport, both heads and a controller together; its constructor registers the
 * heads and feature parts, replaces sleeping with a recorder, initializes, and clears the
 * transaction log. Tests then compare the event order, count the writes to kIsoEnable since a
 * mark, and read that register's top bit to see whether the simulated camera streams.
 */
#include "ModeCamera.h"

#include "core/Exception.h"
#include "core/Lock.h"
#include "core/Mutex.h"
#include "core/StringUtils.h"
#include "device/CameraListMutex.h"
#include "device/IStreamingTransport.h"
#include "video/IVideoHead.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace VynVideoTest;

// The acquisition switch register: CameraStreams reads its top bit, and SwitchWrites counts
// quadlet writes to it.
constexpr uint32_t kIsoEnable = 0xF0F00614;

// What the heads and the transport did, in order, as one list.
using Events = std::vector<std::string>;

// A transport whose dispatch mutex a head can test from another thread.
class FakeTransport : public IStreamingTransport {
public:
    // The transport holds events only by reference, so the list must outlive it. TwoHeadCamera
    // declares events before transport, so the list is built first and destroyed last.
    explicit FakeTransport(Events& events) : events_(events) {}

    void RegisterVideoController(IStreamingVideoController* controller) override { registered = controller; }
    // The registration is cleared only if it belongs to the same controller, so unregistering some
    // other controller leaves the current one in place.
    void UnregisterVideoController(IStreamingVideoController* controller) noexcept override
    {
        if (registered == controller)
            registered = nullptr;
    }
    // The argument is ignored. Setting otherHeadAcquires lets a test act as if another controller
    // on this transport were acquiring.
    bool IsAcquiring(bool) override { return otherHeadAcquires || started; }
    // On failure this throws before anything is recorded or started is set. On success the event
    // records whether the camera already streams; the tests expect "off", so the transport starts
    // before the camera is switched on.
    void StartAcquisition() override
    {
        if (failStart)
            throw Exception(L"transport refused");
        started = true;
        events_.push_back(std::string("transport start, camera ") + (cameraStreams() ? "on" : "off"));
    }
    void StopAcquisition(bool force) override
    {
        // started is cleared before the possible throw, so a failed stop still leaves the
        // transport stopped; it then records no event.
        started = false;
        if (failStop)
            throw Exception(L"camera gone");
        events_.push_back(std::string("transport stop") + (force ? " forced" : "") + ", camera " +
                          (cameraStreams() ? "on" : "off"));
    }
    CVynUSB3::Lock LockDispatch() override { return CVynUSB3::Lock(dispatch_); }

    // This tries to take the dispatch mutex with a zero timeout on a separate thread, and the
    // failure shows up as an Exception from the Lock. The answer is true whenever any holder, the
    // calling thread included, has the mutex. Heads use it to record whether packet input was
    // disabled under the dispatch lock.
    bool DispatchHeldElsewhere()
    {
        bool held = false;
        std::thread probe([&] {
            try {
                CVynUSB3::Lock lock(dispatch_, 0);
            } catch (const Exception&) {
                held = true;
            }
        });
        probe.join();
        return held;
    }

    // The default reports a camera that never streams. TwoHeadCamera replaces it with a read of
    // kIsoEnable.
    std::function<bool()> cameraStreams = [] { return false; };
    IStreamingVideoController* registered = nullptr;
    bool started = false;
    bool failStart = false;
    bool failStop = false;
    bool otherHeadAcquires = false;

private:
    Events& events_;
    Mutex dispatch_;
};

// A head that records its start, stop and packet-input shutdown into the shared list, and counts
// the other calls the controller makes on it.
class FakeHead : public IVideoHead {
public:
    FakeHead(std::string name, Events& events, FakeTransport& transport)
        : name_(std::move(name)), events_(events), transport_(transport)
    {
    }

    void Start() override
    {
        // A refused start throws before running is set and before anything is recorded, so a head
        // that failed never shows a start or a stop.
        if (failStart)
            throw Exception(L"head refused");
        running = true;
        events_.push_back(name_ + " start");
    }
    void Stop() override
    {
        running = false;
        events_.push_back(name_ + " stop");
    }
    void DisablePacketInput() override
    {
        events_.push_back(name_ + " packet input off" +
                          (transport_.DispatchHeldElsewhere() ? " under dispatch" : " unguarded"));
    }
    void SetPacketMode(uint8_t mode) override { packetMode = mode; }
    void EndFrameFetches() override {}
    void RefreshFlipModeControl() override { ++flipRefreshes; }
    void ResetBitmapColorCoding() override { ++colorCodingResets; }
    void RaiseFormatChanged() override { ++formatChanges; }
    bool IsAcquisitionRunning() const override { return running; }

    bool failStart = false;
    bool running = false;
    int packetMode = -1;
    int flipRefreshes = 0;
    int colorCodingResets = 0;
    int formatChanges = 0;

private:
    std::string name_;
    Events& events_;
    FakeTransport& transport_;
};

// A camera of two heads on a transport, opened with the heads registered;
// the acquisition switch waits by recording its sleeps.
class TwoHeadCamera {
public:
    // The member order matters. mode, transport and the heads are built before controller, which
    // takes pointers to mode.device and transport.
    explicit TwoHeadCamera(SimAcquisition acquisition = {}, SimVideo video = SimVideo{},
                           SimVideoPeripherals peripherals = RichPeripherals())
        : mode(std::move(video), std::move(peripherals), false, acquisition)
    {
        transport.cameraStreams = [this] { return CameraStreams(); };
        controller.RegisterFeatureParts(&mode.inquiry, &mode.features);
        controller.RegisterHead(&head0);
        controller.RegisterHead(&head1);
        // Waits become entries in sleeps, in milliseconds, so retry loops run without real delay
        // and the tests can count them.
        controller.SetSleep([this](uint32_t ms) { sleeps.push_back(ms); });
        controller.Initialize();
        // Clearing the log after Initialize means a mark taken later sees only the test's own
        // transactions.
        mode.camera.GetLog().Clear();
    }

    size_t SwitchWrites(size_t mark)
    {
        size_t count = 0;
        for (const Transaction& entry : mode.Since(mark))
            count += entry.kind == TransactionKind::WriteQuadlet && entry.address == kIsoEnable ? 1 : 0;
        return count;
    }
    bool CameraStreams() { return (mode.camera.GetRegisters().Peek(kIsoEnable) & 0x80000000u) != 0; }

    Events events;
    ModeCamera mode;
    FakeTransport transport{events};
    FakeHead head0{"head 0", events, transport};
    FakeHead head1{"head 1", events, transport};
    VideoController controller{&mode.device, &transport};
    std::vector<uint32_t> sleeps;
};

// The order being checked: heads start, then the transport with the camera still off, then the
// camera. Stopping runs in reverse: the camera is switched off before the transport stops, then
// packet input is disabled under dispatch, then the heads stop. A repeated start or stop does
// nothing.
TEST(VideoAcquisition, StartsOnceAndStopsInOrderCameraTransportPacketInputHeads)
{
    TwoHeadCamera camera;
    EXPECT_EQ(camera.transport.registered, &camera.controller);

    camera.controller.SetAcquire(true);
    camera.controller.SetAcquire(true);
    EXPECT_EQ(camera.events, (Events{"head 0 start", "head 1 start", "transport start, camera off"}));
    EXPECT_EQ(camera.mode.camera.GetAcquisition().GetStartRequests(), 1u);
    EXPECT_TRUE(camera.CameraStreams());
    EXPECT_TRUE(camera.controller.GetAcquire());

    camera.events.clear();
    camera.controller.SetAcquire(false);
    EXPECT_FALSE(camera.CameraStreams());
    EXPECT_EQ(camera.events, (Events{"transport stop, camera off", "head 0 packet input off under dispatch",
                                     "head 1 packet input off under dispatch", "head 0 stop", "head 1 stop"}));
    EXPECT_FALSE(camera.controller.GetAcquire());

    const size_t stopped = camera.mode.Mark();
    camera.controller.SetAcquire(false);
    EXPECT_EQ(camera.mode.WriteCount(stopped), 0u);
    EXPECT_EQ(camera.events.size(), 5u);
}

TEST(VideoAcquisition, ACameraStreamingForAnotherProcessStartsNothing)
{
    // The simulator starts with the streaming bit on. Another Device then takes the busy marker
    // with TryOpen, so this controller must refuse, with no event and no write.
    TwoHeadCamera camera(SimAcquisition{.startedByAnotherProcess = true});
    // The other holder took the camera with a try-open; this one opened it plainly.
    Device other{1, {}, camera.mode.bus};
    ASSERT_TRUE(other.TryOpen(0));
    const size_t mark = camera.mode.Mark();
    ExpectError<InvalidOperationException>([&] { camera.controller.SetAcquire(true); },
                                           L"Live was already been started by another application.");
    EXPECT_TRUE(camera.events.empty());
    EXPECT_EQ(camera.mode.WriteCount(mark), 0u);
    EXPECT_FALSE(camera.controller.IsStarted());
    EXPECT_TRUE(camera.CameraStreams());
}

// Holding the busy marker, this device is the only one that can have
// started the camera: a streaming bit it finds at the start is stale (left
// by a stream of this process that an unplug kept the stop from reaching).
// It is cleared before anything starts, and the start goes on.
TEST(VideoAcquisition, AStaleStreamingBitOfACameraThisDeviceHoldsIsClearedFirst)
{
    // Here this device holds the busy marker itself. The switch register must see exactly an off
    // write and then an on write.
    TwoHeadCamera camera(SimAcquisition{.startedByAnotherProcess = true});
    ASSERT_TRUE(camera.mode.device.TryOpen(0));
    const size_t mark = camera.mode.Mark();
    camera.controller.SetAcquire(true);
    std::vector<uint32_t> switches;
    for (const Transaction& entry : camera.mode.Since(mark))
        if (entry.kind == TransactionKind::WriteQuadlet && entry.address == kIsoEnable)
            switches.push_back(entry.value);
    EXPECT_EQ(switches, (std::vector<uint32_t>{0u, 0x80000000u}));
    EXPECT_EQ(camera.events, (Events{"head 0 start", "head 1 start", "transport start, camera off"}));
    EXPECT_TRUE(camera.CameraStreams());
    EXPECT_TRUE(camera.controller.GetAcquire());
}

// A stop that cannot reach the camera (it was unplugged) leaves its
// streaming bit on. An open of that camera by this connection switches the
// bit off; an open of another camera whose bit is on leaves that one alone.
TEST(VideoAcquisition, AnOpenSwitchesOffOnlyTheStreamingBitThisConnectionLeftOn)
{
    // The second simulated camera also starts with its bit on. It shows that opening a camera does
    // not clear a bit this connection did not leave.
    TwoHeadCamera camera;
    CameraModel otherModel = CameraModel::ForFamily(5, L"SIM00002");
    otherModel.fullFeatureSet = 2;
    otherModel.video = SimVideo{};
    otherModel.acquisition.startedByAnotherProcess = true;
    Camera other(otherModel);
    other.PlugInto(camera.mode.bus);
    Device& device = camera.mode.device;
    const auto flush = [&] {
        camera.mode.bus->FlushNotifications();
        device.GetRegistry().GetHotplugManager().Flush();
    };
    // This selects the list entry whose text contains the serial, then runs the open step.
    const auto openSerial = [&](const wchar_t* serial) {
        const Array<String> list = device.GetCameraList();
        for (size_t i = 0; i < list.Count(); ++i)
            if (std::wstring(list[i].CStr()).find(serial) != std::wstring::npos)
                device.SetCamera(static_cast<int32_t>(i));
        camera.controller.OnOpened(false); // the open step of a camera object
    };
    const auto streams = [](Camera& sim) { return (sim.GetRegisters().Peek(kIsoEnable) & 0x80000000u) != 0; };
    flush();
    camera.controller.SetAcquire(true);

    {
        // The stop meets the camera gone while the device is still open, as
        // a camera object's closing step does; the refresh that closes the
        // device waits for it.
        CVynUSB3::Lock refreshWaits(CameraListMutex());
        camera.mode.camera.Unplug();
        EXPECT_ANY_THROW(camera.controller.SetAcquire(false));
    }
    flush();
    camera.mode.camera.PlugInto(camera.mode.bus);
    flush();
    ASSERT_TRUE(streams(camera.mode.camera));

    openSerial(L"SIM00002");
    EXPECT_TRUE(streams(other));
    openSerial(L"SIM00001");
    EXPECT_FALSE(streams(camera.mode.camera));
    camera.controller.SetAcquire(true);
    EXPECT_TRUE(camera.controller.GetAcquire());
}

// A switch the camera never follows is written 52 times, with a 100 ms wait between tries, before
// the controller gives up. A failed start leaves the host side running; a failed stop leaves it
// stopped.
TEST(VideoAcquisition, ASwitchTheCameraNeverFollowsGivesUpAfter52WritesAnd51Waits)
{
    {
        TwoHeadCamera camera(SimAcquisition{.neverStarts = true});
        const size_t mark = camera.mode.Mark();
        ExpectError<AcqThreadException>([&] { camera.controller.SetAcquire(true); }, L"Acquisition start failed.");
        EXPECT_EQ(camera.SwitchWrites(mark), 52u);
        EXPECT_EQ(camera.sleeps, std::vector<uint32_t>(51, 100));
        // Left running for the host to end with the switch off.
        EXPECT_TRUE(camera.controller.IsStarted());
        EXPECT_TRUE(camera.head0.running && camera.head1.running && camera.transport.started);
    }
    {
        TwoHeadCamera camera(SimAcquisition{.neverStops = true});
        camera.controller.SetAcquire(true);
        const size_t mark = camera.mode.Mark();
        ExpectError<AcqThreadException>([&] { camera.controller.SetAcquire(false); }, L"Acquisition stop failed.");
        EXPECT_EQ(camera.SwitchWrites(mark), 52u);
        EXPECT_EQ(camera.sleeps, std::vector<uint32_t>(51, 100));
        // Nothing keeps running on the host side, so a later start is clean.
        EXPECT_FALSE(camera.controller.IsStarted());
        EXPECT_FALSE(camera.head0.running || camera.head1.running || camera.transport.started);
    }
}

// A start that fails part-way tears down only the heads that started, in the usual stop order. The
// failing part records nothing, and the next start succeeds.
TEST(VideoAcquisition, AStartThatFailsPartWayStopsTheHeadsItStarted)
{
    struct Case {
        const char* what;
        bool head1Fails;
        bool transportFails;
        Events events;
    };
    const Case cases[] = {
        {"second head", true, false,
         {"head 0 start", "head 0 packet input off under dispatch", "head 0 stop"}},
        {"transport", false, true,
         {"head 0 start", "head 1 start", "head 0 packet input off under dispatch",
          "head 1 packet input off under dispatch", "head 0 stop", "head 1 stop"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TwoHeadCamera camera;
        camera.head1.failStart = c.head1Fails;
        camera.transport.failStart = c.transportFails;
        EXPECT_THROW(camera.controller.SetAcquire(true), Exception);
        EXPECT_EQ(camera.events, c.events);
        EXPECT_FALSE(camera.controller.IsStarted());
        EXPECT_FALSE(camera.CameraStreams());

        camera.head1.failStart = camera.transport.failStart = false;
        camera.controller.SetAcquire(true);
        EXPECT_TRUE(camera.head0.running && camera.head1.running && camera.CameraStreams());
    }
}

// The transport's stop throws after clearing its flag and records nothing. Both heads are still
// torn down, and the transport's message reaches the caller.
TEST(VideoAcquisition, ATransportThatFailsToStopStillHasTheHeadsStoppedAndTheFailureRaised)
{
    TwoHeadCamera camera;
    camera.controller.SetAcquire(true);
    camera.events.clear();
    camera.transport.failStop = true;
    ExpectError<Exception>([&] { camera.controller.SetAcquire(false); }, L"camera gone");
    EXPECT_EQ(camera.events, (Events{"head 0 packet input off under dispatch", "head 1 packet input off under dispatch",
                                     "head 0 stop", "head 1 stop"}));
    EXPECT_FALSE(camera.controller.IsStarted());

    camera.transport.failStop = false;
    camera.controller.SetAcquire(true);
    EXPECT_TRUE(camera.head0.running && camera.head1.running && camera.transport.started);
}

// Mismatched isometric binning is refused before any head or transport is touched.
TEST(VideoAcquisition, IsometricBinningFactorsMustMatchToStart)
{
    namespace B = CVynUSB3::Sim::ModeBlock;
    VideoModeModel mode;
    mode.features |= B::HasIsometricBinning;
    mode.binning = 0x00000001; // horizontal 2, vertical 1
    TwoHeadCamera camera({}, OneMode(mode));
    ExpectError<InvalidOperationException>([&] { camera.controller.SetAcquire(true); },
                                           L"Horizontal and vertical binning modes must match.");
    EXPECT_TRUE(camera.events.empty());
}

// Each row's change must be refused with the row's name in the message and must write nothing.
// Several changes share a name, such as ChunkdData or ImageSize.
TEST(VideoAcquisition, SettingsThatShapeTheFrameAreRefusedDuringAcquisition)
{
    using Change = std::function<void(VideoController&)>;
    struct Case {
        const wchar_t* name;
        Change change;
    };
    const Case cases[] = {
        {L"ADCResolution", [](VideoController& c) { c.SetADCResolution(10); }},
        {L"ColorCoding", [](VideoController& c) { c.SetColorCoding(ColorCoding::Mono16); }},
        {L"ChunkdData", [](VideoController& c) { c.SetEnableChunkData(false); }},
        {L"ChunkdData", [](VideoController& c) { c.SetEnabledChunkDataFields({}); }},
        {L"ChunkdData", [](VideoController& c) { c.EnableChunkDataField(ChunkDataField::FrameNumber); }},
        {L"ChunkdData", [](VideoController& c) { c.DisableChunkDataField(ChunkDataField::FrameNumber); }},
        {L"ImageSize", [](VideoController& c) { c.SetImageSize({64, 64}); }},
        {L"ImageSize", [](VideoController& c) { c.SetImageSizeX(64); }},
        {L"ImageSize", [](VideoController& c) { c.SetImageSizeY(64); }},
        {L"ImageStart", [](VideoController& c) { c.SetImageStartX(8); }},
        {L"ImageStart", [](VideoController& c) { c.SetImageStartY(2); }},
        {L"PacketSize", [](VideoController& c) { c.SetPacketSize(8192); }},
        {L"PreserveRates", [](VideoController& c) { c.SetPreserveRates(true); }},
        {L"HorizontalBinning", [](VideoController& c) { c.SetHorizontalBinning(2); }},
        {L"VerticalBinning", [](VideoController& c) { c.SetVerticalBinning(2); }},
        {L"VideoMode", [](VideoController& c) { c.SetVideoMode(1); }},
        {L"FrameCombinerSize", [](VideoController& c) { c.SetFrameCombinerSize(2); }},
        {L"DisableOverlap", [](VideoController& c) { c.SetDisableOverlap(true); }},
        {L"ShutterFloor", [](VideoController& c) { c.SetShutterFloor(30); }},
        {L"TimeStampExponent", [](VideoController& c) { c.SetTimeStampExponent(0); }},
        {L"ExposureMode", [](VideoController& c) { c.SetExposureMode(ExposureMode::RollingShutter); }},
        {L"PolarizedOutput", [](VideoController& c) { c.SetPolarizedOutput(PolarizedOutput(1)); }},
    };
    // A second mode makes SetVideoMode(1) a real change rather than an argument error.
    SimVideo video = OneMode(RichMode());
    video.modes.push_back(ModeNumbered(1));
    TwoHeadCamera camera({}, video);
    camera.controller.SetAcquire(true);
    for (const Case& c : cases) {
        const size_t mark = camera.mode.Mark();
        ExpectError<InvalidOperationException>(
            [&] { c.change(camera.controller); },
            StringUtils::Format(L"Cannot change %s during acquisition.", c.name).CStr());
        EXPECT_EQ(camera.mode.WriteCount(mark), 0u) << StringUtils::Format(L"%s", c.name).CStr();
    }

    const size_t mark = camera.mode.Mark();
    // The line period stays changeable during acquisition and does reach the camera.
    camera.controller.SetLinePeriod(camera.controller.GetCurrentPartialScanDescriptor()->GetMaxLinePeriod());
    EXPECT_GT(camera.mode.WriteCount(mark), 0u);

    // Another controller on the same transport acquires.
    camera.controller.SetAcquire(false);
    // After the local stop, the transport alone reports acquiring, which brings the message about
    // the heads.
    camera.transport.otherHeadAcquires = true;
    ExpectError<InvalidOperationException>([&] { camera.controller.SetImageSizeX(64); },
                                           L"Cannot change ImageSize during acquisition of one of the heads.");
}

TEST(VideoAcquisition, SwitchingTheModeWritesItOnceAndTellsEveryHeadOnce)
{
    TwoHeadCamera camera;
    size_t mark = camera.mode.Mark();
    // Switching to the mode already set writes nothing and tells no head.
    camera.controller.SetVideoMode(0);
    EXPECT_EQ(camera.mode.WriteCount(mark), 0u);
    EXPECT_EQ(camera.head0.formatChanges + camera.head1.formatChanges, 0);

    mark = camera.mode.Mark();
    camera.controller.SetVideoMode(1);
    std::vector<std::pair<uint32_t, uint32_t>> writes;
    for (const Transaction& entry : camera.mode.Since(mark))
        if (entry.kind == TransactionKind::WriteQuadlet)
            writes.emplace_back(entry.address, entry.value);
    // The switch takes exactly two writes, and each head is told of the new format once.
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0], std::make_pair(0xF0F00604u, 0x20000000u));
    EXPECT_EQ(writes[1].second, 0x10000000u); // the new mode takes its values
    EXPECT_EQ(camera.head0.formatChanges, 1);
    EXPECT_EQ(camera.head1.formatChanges, 1);
    EXPECT_EQ(camera.controller.GetVideoMode(), 1);

    // An unsupported mode is rejected as an argument error, with no further format change.
    ExpectArgumentError<ArgumentException>([&] { camera.controller.SetVideoMode(8); }, L"VideoMode",
                                           L"Invalid value for argument VideoMode: Unsupported video mode: 8.");
    EXPECT_EQ(camera.head0.formatChanges, 1);
}

TEST(VideoAcquisition, AModeOutsidePartialScanSwitchesTheFormatFirst)
{
    // With currentFormat set to 0 the camera starts outside partial scan. The format register must
    // be written before the mode register.
    SimVideo video;
    video.currentFormat = 0;
    TwoHeadCamera camera({}, video);
    const size_t mark = camera.mode.Mark();
    camera.controller.SetVideoMode(0);
    std::vector<std::pair<uint32_t, uint32_t>> writes;
    for (const Transaction& entry : camera.mode.Since(mark))
        if (entry.kind == TransactionKind::WriteQuadlet)
            writes.emplace_back(entry.address, entry.value);
    ASSERT_GE(writes.size(), 2u);
    EXPECT_EQ(writes[0], std::make_pair(0xF0F00608u, 0xE0000000u));
    EXPECT_EQ(writes[1], std::make_pair(0xF0F00604u, 0u));
    EXPECT_EQ(camera.head0.formatChanges, 1);
}

TEST(VideoAcquisition, ThePacketSizeForTheTransportIs16WithoutOne)
{
    VideoModeModel without = ModeNumbered(0);
    without.features &= ~CVynUSB3::Sim::ModeBlock::HasPacketSize;
    TwoHeadCamera camera({}, OneMode(without));
    // Without a packet-size feature, both the queried packet size and the required bandwidth are
    // 16.
    EXPECT_EQ(camera.controller.QueryPacketSize(), 16u);
    EXPECT_EQ(camera.controller.GetRequiredBandwidth(), 16u);

    VideoModeModel with = ModeNumbered(0);
    with.packetSize = 8;
    TwoHeadCamera sized({}, OneMode(with));
    // With the feature, the controller forwards the current descriptor's packet size.
    EXPECT_EQ(sized.controller.GetPacketSize(), sized.controller.GetCurrentPartialScanDescriptor()->GetPacketSize());
    EXPECT_NE(sized.controller.GetPacketSize(), 16u);
}

TEST(VideoAcquisition, OpeningHandsEveryHeadThePacketModeAndRefreshesItsFlip)
{
    SimVideoPeripherals peripherals = RichPeripherals();
    TwoHeadCamera camera({}, SimVideo{}, peripherals);
    // Initialize gave every head the frame combiner's version as its packet mode, one flip refresh
    // and no colour-coding reset. OnOpened(true) then adds one of each per head.
    const int expected = static_cast<int>(camera.controller.GetFrameCombinerControl().GetVersion());
    for (FakeHead* head : {&camera.head0, &camera.head1}) {
        EXPECT_EQ(head->packetMode, expected);
        EXPECT_EQ(head->flipRefreshes, 1);
        EXPECT_EQ(head->colorCodingResets, 0);
    }
    camera.controller.OnOpened(true);
    EXPECT_EQ(camera.head1.flipRefreshes, 2);
    EXPECT_EQ(camera.head0.colorCodingResets, 1);
    EXPECT_EQ(camera.head1.colorCodingResets, 1);
}

TEST(VideoControllerForwarding, GettersAnswerForTheModeSwitchedTo)
{
    SimVideo video;
    video.modes = {ModeNumbered(0), ModeNumbered(1)};
    video.modes[1].sensorWidth = 640;
    video.modes[1].sensorHeight = 480;
    TwoHeadCamera camera({}, video);
    // The getters follow the current mode. The second mode's 640 by 480 sensor replaces the first
    // mode's width as soon as the mode is switched.
    EXPECT_EQ(camera.controller.GetMaxImageSizeX(), 1024);
    camera.controller.SetVideoMode(1);
    EXPECT_EQ(camera.controller.GetMaxImageSizeX(), 640);
    EXPECT_EQ(camera.controller.GetMaxImageSizeY(), 480);
    camera.controller.SetImageSize({320, 240});
    EXPECT_EQ(camera.controller.GetImageSize(), (ImagePair{320, 240}));
    EXPECT_EQ(camera.controller.GetImageSizeX(), 320);
}

TEST(VideoControllerForwarding, AFrameCombinerTimeoutOf0SwitchesTheTimeoutOff)
{
    TwoHeadCamera camera;
    FrameCombinerControl& combiner = camera.controller.GetFrameCombinerControl();
    const uint32_t timeout = camera.controller.GetMaxFrameCombinerTimeout();
    ASSERT_GT(timeout, 0u);
    camera.controller.SetFrameCombinerTimeout(timeout);
    EXPECT_TRUE(combiner.GetTimeoutEnabled());
    EXPECT_EQ(camera.controller.GetFrameCombinerTimeout(), timeout);

    // A timeout of 0 is not stored as a timeout. It switches the timeout off and reads back as 0.
    camera.controller.SetFrameCombinerTimeout(0);
    EXPECT_FALSE(combiner.GetTimeoutEnabled());
    EXPECT_EQ(combiner.GetTimeout(), 0u);
    EXPECT_EQ(camera.controller.GetFrameCombinerTimeout(), 0u);
}

TEST(VideoControllerForwarding, TheShutterFloorUnitNeedsAFeatureInquiry)
{
    TwoHeadCamera camera;
    EXPECT_STREQ(camera.controller.GetShutterFloorUnitInfo().ToString().CStr(),
                 camera.mode.inquiry.GetFeatureUnitInfo(Feature::Shutter).ToString().CStr());
    // This controller has no transport, and no feature parts were registered. Asking it for the
    // floor's unit info throws instead of answering.
    VideoController bare(&camera.mode.device);
    ExpectError<InvalidOperationException>([&] { bare.GetShutterFloorUnitInfo(); }, L"Array bound exceeded.");
}

} // namespace
