/*
 * Checks how the video controller learns partial-scan modes, colour codings, video peripherals,
 * monochrome status, line grouping and units from a simulated camera, and how it guards the
 * current mode. Each test sets up the camera's registers or memory, builds or initializes a
 * ModeCamera, then queries the controller. Mark and Since count the bus transactions in between,
 * showing whether a read reached the camera. The last two tests call getters from a second thread
 * to show that they wait on the device lock.
 */
#include "ModeCamera.h"

#include "core/Exception.h"
#include "core/Lock.h"
#include "sim/UnitMapImage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <utility>
#include <thread>

namespace {

using namespace VynVideoTest;
namespace SimBlock = CVynUSB3::Sim::ModeBlock;

TEST(VideoControllerDiscovery, BuildsADescriptorPerOfferedModeWhereItsPointerSays)
{
    SimVideo video;
    video.modes = {ModeNumbered(0), ModeNumbered(2)};
    // Worked value: 4 x 0x3C4A00 is 0xF12800, whose low 16 bits 0x2800 appear in the expected
    // block address 0xF0F02800.
    video.modes[1].blockPointer = 0x3C4A00; // only the low 16 bits of 4 x value count
    video.modes[0].blockPointer = 0x3C4B00;
    video.modes[1].offeredCodings = {0, 9};
    ModeCamera camera(video);

    EXPECT_EQ(camera.controller.GetPartialScanDescriptor(2)->GetBlockAddress(), 0xF0F02800u);
    EXPECT_EQ(camera.controller.GetPartialScanDescriptor(0)->GetBlockAddress(), 0xF0F02C00u);
    // Mode 1 is not offered, so its slot holds no descriptor.
    EXPECT_EQ(camera.controller.GetPartialScanDescriptor(1), nullptr);
    const Array<VideoModeDescriptor> modes = camera.controller.GetAvailableVideoModes();
    ASSERT_EQ(modes.Count(), 2u);
    EXPECT_STREQ(modes[0].ToString().CStr(), L"Mode 0 (1024 x 768)");
    EXPECT_EQ(modes[1].GetVideoMode(), 2);
    ASSERT_EQ(modes[1].GetColorCodingArray().Count(), 2u);
    // Offered coding 9 shows up as Raw8 in the descriptor's array.
    EXPECT_EQ(modes[1].GetColorCodingArray()[1].GetId(), ColorCoding::Raw8);
    // This covers unoffered modes inside the table and 200, which lies far past it.
    for (uint8_t mode : {1, 3, 7, 8, 200})
        EXPECT_FALSE(camera.controller.IsVideoModeAvailable(mode)) << int(mode);
    EXPECT_TRUE(camera.controller.IsVideoModeAvailable(2));
    EXPECT_STREQ(camera.controller.GetCurrentVideoMode().GetColorCodingText().CStr(), L"PartialScan Mode 0 Mono 8 bit");
    // Index 8 lies past the descriptor array, so it throws where the unoffered index 1 returns
    // null.
    ExpectError<InvalidOperationException>([&] { camera.controller.GetPartialScanDescriptor(8); },
                                           L"Array bound exceeded.");
}

TEST(VideoControllerDiscovery, TheOpenFindsWhichVideoPeripheralsTheCameraHas)
{
    SimVideoPeripherals peripherals;
    peripherals.lineDelay.emplace();
    peripherals.subsampling.emplace();
    ModeCamera withSome(SimVideo{}, peripherals);
    EXPECT_TRUE(withSome.controller.GetLineDelay().GetAvailable());
    EXPECT_TRUE(withSome.controller.GetSubsamplingControl().GetAvailable());
    EXPECT_FALSE(withSome.controller.GetPatternGen().GetAvailable());

    // With false as the third argument, no peripheral is reported, even though the camera has the
    // same two as above.
    ModeCamera unopened(SimVideo{}, peripherals, false);
    EXPECT_FALSE(unopened.controller.GetLineDelay().GetAvailable());
}

TEST(VideoControllerDiscovery, ACameraWithoutPartialScanHasNoModeToSet)
{
    SimVideo video;
    // Without partial scan, the current mode comes from the fixed format 0 mode 5 table, and no
    // partial-scan mode is listed.
    video.partialScan = false;
    video.currentFormat = 0;
    video.currentMode = 5;
    ModeCamera camera(video);

    EXPECT_EQ(camera.controller.GetAvailableVideoModes().Count(), 0u);
    EXPECT_FALSE(camera.controller.IsVideoModeAvailable(0));
    EXPECT_STREQ(camera.controller.GetCurrentVideoMode().GetColorCodingText().CStr(),
                 L"Format 0 Mode 5 640x480 Mono 8 bit");
    ExpectError<InvalidOperationException>([&] { camera.controller.GetCurrentPartialScanDescriptor(); },
                                           L"Unexpected video format 0: please select a PARTIAL_SCAN mode.");
}

TEST(VideoControllerDiscovery, APartialScanModeWithoutDescriptorIsAnErrorNotANullDescriptor)
{
    ModeCamera camera(OneMode(ModeNumbered(0)));
    // Shifting by 29 puts mode 3 in the top bits of the register; mode 3 has no descriptor, so the
    // forced read leads to an error.
    camera.camera.GetRegisters().Poke(CVynUSB3::Sim::VideoRegister::CurrentMode, 3u << 29);
    camera.controller.ReadCurrentVideoMode(true);
    ExpectError<InvalidOperationException>([&] { camera.controller.GetCurrentPartialScanDescriptor(); },
                                           L"Unsupported video mode: 3.");
}

TEST(VideoControllerDiscovery, TheCurrentModeIsReadOnlyWhenForcedWithTheCacheAndNeverDuringAcquisition)
{
    ModeCamera camera;
    // While the register cache is on, this poke stays unseen: the next read issues no transaction
    // and still gives mode 0.
    camera.camera.GetRegisters().Poke(CVynUSB3::Sim::VideoRegister::CurrentMode, 1u << 29);
    size_t mark = camera.Mark();
    EXPECT_EQ(camera.Current().GetMode(), 0);
    EXPECT_EQ(camera.Since(mark).size(), 0u);

    GlobalOptions::SetRegisterCacheEnabled(false);
    EXPECT_EQ(camera.Current().GetMode(), 1);

    // Once acquisition is marked as started, even a forced read sends nothing to the camera and
    // keeps mode 1.
    camera.controller.MarkAcquisitionStarted();
    camera.camera.GetRegisters().Poke(CVynUSB3::Sim::VideoRegister::CurrentMode, 0);
    mark = camera.Mark();
    camera.controller.ReadCurrentVideoMode(true);
    EXPECT_EQ(camera.Current().GetMode(), 1);
    EXPECT_EQ(camera.Since(mark).size(), 0u);
}

// One camera setup for the monochrome rule: the codings offered by mode 1, the optional
// extended-inquiry bits, the sensor type, and the expected answer.
struct MonochromeCase {
    const char* name;
    std::vector<uint8_t> codingsOfMode1;
    std::optional<uint32_t> extendedInquiry;
    uint32_t sensorType;
    bool monochromatic;
};

class MonochromeRule : public testing::TestWithParam<MonochromeCase> {};

TEST_P(MonochromeRule, FollowsTheSensorTypeOrElseTheOfferedCodings)
{
    const MonochromeCase& c = GetParam();
    SimVideo video;
    video.modes[1].offeredCodings = c.codingsOfMode1;
    video.extendedInquiry = c.extendedInquiry;
    video.sensorType = c.sensorType;
    ModeCamera camera(video);
    EXPECT_EQ(camera.controller.GetMonochromatic(), c.monochromatic);
}

// The first three cases decide by the codings alone. In the last two, the HasSensorType bit makes
// the sensor type win over the codings: type 1 means colour despite coding 0, and type 0 means
// monochrome despite coding 4.
INSTANTIATE_TEST_SUITE_P(
    Cameras, MonochromeRule,
    testing::Values(MonochromeCase{"RawAndMonoOnly", {0, 9, 10, 12}, std::nullopt, 0, true},
                    MonochromeCase{"RgbInOneMode", {0, 4}, std::nullopt, 0, false},
                    MonochromeCase{"YuvInOneMode", {2}, 0, 0, false},
                    MonochromeCase{"ColourSensorReported", {0}, CVynUSB3::Sim::VideoRegister::HasSensorType, 1, false},
                    MonochromeCase{"MonochromeSensorReported", {4}, CVynUSB3::Sim::VideoRegister::HasSensorType, 0,
                                   true}),
    [](const testing::TestParamInfo<MonochromeCase>& info) { return info.param.name; });

TEST(VideoControllerDiscovery, LineGroupingIsReadOnlyWhenTheCameraAnnouncesIt)
{
    SimVideo video;
    // The high bits set here are dropped, so the announced camera reports 2.
    video.lineGrouping = 0xABCD0002;
    ModeCamera without(video);
    EXPECT_EQ(without.controller.GetLineGrouping(), 0);

    video.extendedInquiry = CVynUSB3::Sim::VideoRegister::HasLineGrouping;
    ModeCamera with(video);
    EXPECT_EQ(with.controller.GetLineGrouping(), 2);
}

TEST(VideoControllerUnits, ComeFromTheUnitMapWhereItHasThem)
{
    ModeCamera camera;
    // The default unit map gives these units.
    EXPECT_EQ(camera.controller.GetPacketSizeUnitInfo().GetMultiplier(), 1024.0);
    EXPECT_STREQ(camera.controller.GetPacketSizeUnitInfo().ToString().CStr(), L"1 KiB");
    EXPECT_STREQ(camera.controller.GetFrameRateUnitInfo().ToString().CStr(), L"1 Hz");
    EXPECT_STREQ(camera.controller.GetLinePeriodUnitInfo().ToString().CStr(), L"10 ns");
}

TEST(VideoControllerUnits, APacketSizeUnitOtherThanOneKiBEndsTheOpenAfterTheModesAreFound)
{
    ModeCamera camera(SimVideo{}, SimVideoPeripherals{}, false);
    // The default map is changed so that entry 64 points at an appended factor of 2.0. The error
    // message below shows that the controller reads this entry as the packet-size unit.
    UnitMapImage map = UnitMapImage::Default();
    map.factors.push_back(2.0f);
    for (UnitMapImage::Entry& entry : map.entries)
        if (entry.id == 64)
            entry.factorIndex = static_cast<uint8_t>(map.factors.size() - 1);
    // Peripheral block 10 holds the unit map that the controller reads during initialization.
    const uint32_t mapBlock = camera.camera.GetImageFeatures()->GetPeripherals().GetBlockAddress(10);
    const std::vector<uint8_t> bytes = map.ToBytes();
    camera.camera.GetRegisters().PokeMemory(mapBlock, bytes);

    ExpectError<CVynUSB3::Exception>([&] { camera.controller.Initialize(); },
                                     L"Unsupported packet size unit: 2.000 * 1 KiB.");
    // Modes and the current mode are already read when the unit check throws, so both stay usable
    // after the failed open.
    EXPECT_TRUE(camera.controller.IsVideoModeAvailable(1));
    EXPECT_EQ(camera.Current().GetMode(), 0);
}

} // namespace

namespace {

// The current-mode getters hold the device lock, so they never read the
// mode while an open or a forced read replaces it (ThreadSanitizer watches).
TEST(VideoControllerThreads, CurrentModeReadersWaitForARefreshUnderTheDeviceLock)
{
    ModeCamera camera;
    std::atomic<bool> done{false};
    // Format 7 must be seen on every read. The main thread's 50 forced re-reads replace the mode,
    // so an unlocked reader would race with them.
    std::thread reader([&] {
        while (!done.load())
            EXPECT_EQ(camera.controller.GetCurrentVideoMode().GetFormat(), 7);
    });
    for (int i = 0; i < 50; ++i)
        camera.controller.ReadCurrentVideoMode(true);
    done = true;
    reader.join();
}

// GetImageSize and the embedded-control getters too: none answers while
// another thread holds the device lock.
TEST(VideoControllerThreads, ImageSizeAndControlGettersWaitForTheDeviceLock)
{
    ModeCamera camera;
    const std::pair<const char*, std::function<void()>> getters[] = {
        {"GetImageSize", [&] { camera.controller.GetImageSize(); }},
        {"GetLineDelay", [&] { camera.controller.GetLineDelay(); }},
        {"GetPatternGen", [&] { camera.controller.GetPatternGen(); }},
        {"GetSubsamplingControl", [&] { camera.controller.GetSubsamplingControl(); }},
    };
    for (const auto& [name, getter] : getters) {
        SCOPED_TRACE(name);
        std::future<void> answer;
        {
            // The lock is scoped so that it is released before get(). Otherwise get() would wait
            // forever on a getter that is blocked by this lock.
            const CVynUSB3::Lock held = camera.device.Lock(true);
            answer = std::async(std::launch::async, getter);
            // After 50 ms the getter must still be blocked; get() then waits for it to finish and
            // rethrows anything it threw.
            EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
        }
        answer.get();
    }
}

} // namespace
