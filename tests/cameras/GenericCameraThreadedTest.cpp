// The full camera object: construction without a camera, the order in which
// opening refreshes its parts, the page refresh, and destruction while it
// acquires.

#include "CameraRig.h"

#include "controls/FeatureRegisters.h"
#include "device/DeviceInfo.h"
#include "io/PIORegisters.h"
#include "io/TriggerRegisters.h"
#include "sim/DeviceRegisters.h"
#include "sim/PIOModel.h"
#include "sim/TransactionLog.h"
#include "support/ErrorMessage.h"
#include "support/WaitUntil.h"
#include "video/VideoModeRegisters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

using namespace VynCamerasTest;
using namespace std::chrono_literals;

namespace {

using Entries = std::vector<Sim::Transaction>;

// Where the first entry from `from` on that matches lies; entries.size() for none.
size_t FirstOf(const Entries& entries, const std::function<bool(const Sim::Transaction&)>& match, size_t from = 0)
{
    for (size_t i = from; i < entries.size(); ++i)
        if (match(entries[i]))
            return i;
    return entries.size();
}

std::function<bool(const Sim::Transaction&)> ReadOf(uint32_t first, uint32_t last)
{
    return [first, last](const Sim::Transaction& t) { return t.IsRead() && t.address >= first && t.address <= last; };
}

std::vector<std::pair<uint32_t, bool>> AccessesOf(const Entries& entries)
{
    std::vector<std::pair<uint32_t, bool>> accesses;
    for (const Sim::Transaction& t : entries)
        accesses.emplace_back(t.address, t.IsRead());
    return accesses;
}

size_t EntriesOf(const char* directory)
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory))
        ++count;
    return count;
}

} // namespace

TEST(GenericCamera, ConstructedWithoutCameraIsValidAndOpensLaterWithAFullRefresh)
{
    SimulatedCameras rig;
    auto camera = rig.Make();
    EXPECT_FALSE(camera->GetDevice().IsOpen());
    EXPECT_EQ(camera->GetDevice().GetCameraList().Count(), 0u);
    EXPECT_EQ(camera->GetFamilyCode(), CameraFamilyCode::Generic);

    Sim::Camera& sim = rig.Add(Sim::CameraModel::ForFullOpen(11));
    auto second = rig.Make();
    EXPECT_EQ(sim.GetLog().GetCount(), 0u) << "a camera object read a register when it was built";

    camera->GetDevice().GetRegistry().GetHotplugManager().Flush();
    camera->GetDevice().SetCamera(0);
    EXPECT_TRUE(camera->GetDevice().IsOpen());
    const Entries entries = sim.GetLog().GetEntries();
    EXPECT_LT(FirstOf(entries, ReadOf(FeatureRegisters::kControlBase, FeatureRegisters::kControlBase + 0xFF)),
              entries.size())
        << "the feature controller was not refreshed";
}

// The access log shows each part's refresh in the camera's order: the
// connection's identity, the video controller, the streaming set-up (the
// port count of current firmware), the feature inquiry, the feature
// controller, the trigger manager, the I/O controller, the user LUT, the
// sequencer, the profilometer, the UART.
TEST(GenericCamera, OpeningRefreshesThePartsInOrder)
{
    SimulatedCameras rig;
    Sim::Camera& sim = rig.Add(Sim::CameraModel::ForFullOpen(11));
    auto camera = rig.Make();
    camera->GetDevice().SetCamera(0);
    const Entries entries = sim.GetLog().GetEntries();

    const size_t revision = FirstOf(entries, ReadOf(Device::kRevisionRegister, Device::kRevisionRegister));
    const size_t video = FirstOf(entries, ReadOf(VideoModeRegister::CurrentFormat, VideoModeRegister::CurrentFormat));
    const size_t ports = FirstOf(entries, ReadOf(Device::kInitializeRegister, Device::kInitializeRegister), video);
    const size_t inquiry =
        FirstOf(entries, ReadOf(FeatureRegisters::kInquiryBase, FeatureRegisters::kInquiryBase + 0xFF), ports);
    const size_t control =
        FirstOf(entries, ReadOf(FeatureRegisters::kControlBase, FeatureRegisters::kControlBase + 0xFF), inquiry);
    const size_t triggers =
        FirstOf(entries, ReadOf(TriggerRegisters::kTriggerPresence, TriggerRegisters::kTriggerPresence), control);
    const size_t pio = FirstOf(entries, ReadOf(PIORegisters::kPortCount, PIORegisters::kPortCount), triggers);
    const uint32_t userLutBlock = camera->GetUserLutControl().GetBaseAddress();
    const size_t userLut = FirstOf(entries, ReadOf(userLutBlock, userLutBlock + 0x7F), pio);
    const uint32_t sequencerBlock = camera->GetSequencerControl().GetBaseAddress();
    const size_t sequencer = FirstOf(entries, ReadOf(sequencerBlock, sequencerBlock + 0x7F), userLut);
    const uint32_t profilometerBlock = camera->GetProfilometerControl().GetBaseAddress();
    const size_t profilometer = FirstOf(entries, ReadOf(profilometerBlock, profilometerBlock + 0x7F), sequencer);
    const uint32_t uartBlock = camera->GetUARTControl().GetBaseAddress();
    const size_t uart = FirstOf(entries, ReadOf(uartBlock, uartBlock + 0x7F), profilometer);
    EXPECT_LT(revision, video);
    EXPECT_LT(video, ports);
    EXPECT_LT(ports, inquiry);
    EXPECT_LT(inquiry, control);
    EXPECT_LT(control, triggers);
    EXPECT_LT(triggers, pio);
    EXPECT_LT(pio, userLut);
    EXPECT_LT(userLut, sequencer);
    EXPECT_LT(sequencer, profilometer);
    EXPECT_LT(profilometer, uart);
    EXPECT_LT(uart, entries.size());
    EXPECT_TRUE(camera->GetSequencer().GetAvailable());
    EXPECT_TRUE(camera->GetProfilometer().GetAvailable());
    EXPECT_TRUE(camera->GetUART().GetAvailable());
    EXPECT_TRUE(camera->GetUserLut().GetAvailable());
    EXPECT_EQ(camera->GetPIOControllerInterface().GetPIOPortCount(), 4);
}

// A profilometer camera reads the profilometer's info word twice at open:
// once in the generic order, once at the end of its own step; a generic
// camera once.
TEST(GenericCamera, ProfilometerCamerasRefreshTheProfilometerTwice)
{
    SimulatedCameras rig;
    Sim::Camera& sim = rig.Add(Sim::CameraModel::ForFullOpen(9));
    const auto infoReads = [&sim](uint32_t info) {
        size_t reads = 0;
        for (const Sim::Transaction& t : sim.GetLog().GetEntries())
            reads += t.IsRead() && t.address == info ? 1 : 0;
        return reads;
    };
    auto prof = rig.Make<VantorProfCamera>();
    prof->GetDevice().SetCamera(0);
    const uint32_t info = prof->GetProfilometerControl().GetBaseAddress();
    EXPECT_EQ(infoReads(info), 2u);
    prof->GetDevice().Close();

    sim.GetLog().Clear();
    auto generic = rig.Make();
    generic->GetDevice().SetCamera(0);
    EXPECT_EQ(infoReads(info), 1u);
}

// A page change re-reads the configuration of the I/O ports the sequencer
// manages, and only theirs.
TEST(GenericCamera, PageChangeRereadsTheSequencedPorts)
{
    SimulatedCameras rig;
    Sim::CameraModel model = Sim::CameraModel::ForFullOpen(11);
    model.pio->ports[1].capabilities |= PIORegisters::kSequenced;
    Sim::Camera& sim = rig.Add(std::move(model));
    auto camera = rig.Make();
    camera->GetDevice().SetCamera(0);
    const uint32_t area = sim.GetPIO()->GetAreaAddress();
    const uint64_t mark = sim.GetLog().GetCount();
    camera->RefreshSequencerManaged();
    const Entries entries = sim.GetLog().GetEntriesSince(mark);
    EXPECT_LT(FirstOf(entries, ReadOf(area + 32 + 4, area + 32 + 4)), entries.size());
    EXPECT_EQ(FirstOf(entries, ReadOf(area + 4, area + 4)), entries.size());
}

// The maximum port count comes from the camera on firmware from revision
// 0x40A on and is 1 before, also right after a newer camera was open.
TEST(GenericCamera, MaximumPortCountFollowsTheFirmware)
{
    SimulatedCameras rig;
    struct Case {
        const wchar_t* serial;
        uint32_t revision;
        uint32_t expected;
    };
    const Case cases[] = {{L"NEW", 0x040A0000, 3}, {L"OLD", 0x04090000, 1}, {L"NEW2", 0x040B0000, 3}};
    for (const Case& c : cases) {
        Sim::CameraModel model = Sim::CameraModel::ForFullOpen(11, c.serial);
        model.revision = c.revision;
        model.portCapacityField = 2;
        rig.Add(std::move(model));
    }
    auto camera = rig.Make();
    for (int32_t index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        camera->GetDevice().SetCamera(index);
        EXPECT_EQ(camera->GetStreamingController().GetMaxPortCount(), cases[index].expected);
    }
}

// A page change runs the descriptors', the feature controller's and the
// flip's refresh once each, whichever slot it comes through.
TEST(GenericCamera, PageChangeRunsEachRefreshStepOnce)
{
    SimulatedCameras rig;
    Sim::Camera& sim = rig.Add(Sim::CameraModel::ForFullOpen(11));
    auto camera = rig.Make();
    camera->GetDevice().SetCamera(0);

    auto accessesOf = [&](const std::function<void()>& step) {
        const uint64_t mark = sim.GetLog().GetCount();
        step();
        return AccessesOf(sim.GetLog().GetEntriesSince(mark));
    };
    const auto parts = accessesOf([&] {
        camera->GetVideoController().RefreshDescriptorsOnly();
        camera->GetFeatureController().Refresh();
        camera->GetVideoSource().ReadCameraFlipSettings();
    });
    ASSERT_FALSE(parts.empty());
    EXPECT_EQ(accessesOf([&] { camera->RefreshSequencerManaged(); }), parts);
    EXPECT_EQ(accessesOf([&] { camera->GetVideoController().RefreshDescriptors(); }), parts);
    EXPECT_EQ(accessesOf([&] { camera->GetVideoSource().ApplyCameraFlipSettings(); }), parts);
}

// Destroying an acquiring camera switches the camera's stream off and joins
// every thread before a part goes; no host handler runs afterwards.
TEST(GenericCamera, DestroyedWhileAcquiringStopsEverythingFirst)
{
    SimulatedCameras rig;
    Sim::Camera& sim = rig.Add(Sim::CameraModel::ForFullOpen(11));
    const size_t threadsBefore = EntriesOf("/proc/self/task");
    auto camera = rig.Make();
    std::atomic<int> calls{0};
    camera->GetVideoSource().GetEvents().frameAcquired.SetHandler([&calls] { calls.fetch_add(1); });
    camera->GetDevice().SetCamera(0);
    camera->GetVideoController().SetAcquire(true);
    ASSERT_TRUE(camera->GetVideoSource().GetImagePtr(true));
    ASSERT_TRUE(VynTestSupport::WaitUntil([&] { return calls.load() > 0; }, 10s));

    camera.reset();
    const int callsAtDestruction = calls.load();
    EXPECT_EQ(sim.GetRegisters().Peek(Sim::CameraRegister::IsoEnable) & 0x80000000u, 0u);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(calls.load(), callsAtDestruction);
    // The simulated camera's own streamer may take a moment to notice.
    EXPECT_TRUE(VynTestSupport::WaitUntil([&] { return EntriesOf("/proc/self/task") == threadsBefore; }, 5s));
}

// A camera without the sequencer still hands out the sequencer object; its
// operations refuse with the unavailable text.
TEST(GenericCamera, SequencerOfACameraWithoutOneRefuses)
{
    SimulatedCameras rig;
    Sim::CameraModel model = Sim::CameraModel::ForFullOpen(11);
    model.sequencer.reset();
    rig.Add(std::move(model));
    auto camera = rig.Make();
    camera->GetDevice().SetCamera(0);
    EXPECT_FALSE(camera->GetSequencer().GetAvailable());
    VynTestSupport::ExpectError<InvalidOperationException>([&] { camera->GetSequencerControl().SetPage(1); },
                                                           L"Sequencer control not available.");
}
