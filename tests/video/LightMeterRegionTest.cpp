// The feature controller's light-meter members reach the current video
// mode's region through the video controller, end to end through the
// simulated camera.

#include "ModeCamera.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace {

using namespace VynVideoTest;
namespace SimBlock = CVynUSB3::Sim::ModeBlock;

// Mode 0 with the region at (8, 4) 256 x 128, mode 1 without a region,
// mode 2 with the region at (16, 8) 128 x 64; the camera starts in mode 0.
SimVideo ModesWithAndWithoutRegion()
{
    SimVideo video;
    VideoModeModel first = ModeNumbered(0);
    // Pair packs the x and y values into one register word, as the Peek checks compare.
    first.lightMeterStart = SimBlock::Pair(8, 4);
    first.lightMeterSize = SimBlock::Pair(256, 128);
    VideoModeModel none = ModeNumbered(1);
    // Clearing HasLightMeter removes the region from mode 1 alone.
    none.features &= ~SimBlock::HasLightMeter;
    VideoModeModel third = ModeNumbered(2);
    third.lightMeterStart = SimBlock::Pair(16, 8);
    third.lightMeterSize = SimBlock::Pair(128, 64);
    video.modes = {first, none, third};
    return video;
}

std::vector<uint16_t> RegionOf(FeatureController& features)
{
    // Order is start X, start Y, size X, size Y, matching the vectors compared below.
    return {features.GetLightMeterROIStartX(), features.GetLightMeterROIStartY(), features.GetLightMeterROISizeX(),
            features.GetLightMeterROISizeY()};
}

TEST(LightMeterRegion, TheFeatureControllerSetsAndReadsTheCurrentModesRegion)
{
    ModeCamera camera(ModesWithAndWithoutRegion());
    FeatureController& features = camera.features;
    ASSERT_TRUE(features.GetLightMeterROIAvailable());
    EXPECT_EQ(RegionOf(features), (std::vector<uint16_t>{8, 4, 256, 128}));

    // The count is taken as a baseline, so the later difference counts only these calls.
    const uint32_t commands = camera.Block(0).GetCommandCount(SimBlock::ApplyLightMeter);
    features.SetLightMeterROI(32, 16, 512, 256);
    EXPECT_EQ(camera.Peek(0, SimBlock::LightMeterStart), SimBlock::Pair(32, 16));
    EXPECT_EQ(camera.Peek(0, SimBlock::LightMeterSize), SimBlock::Pair(512, 256));
    features.SetLightMeterROIStartX(64);
    features.SetLightMeterROIStartY(32);
    features.SetLightMeterROISizeX(256);
    features.SetLightMeterROISizeY(128);
    // Each call, including the four-value one, sends one ApplyLightMeter command: 1 + 4 = 5.
    EXPECT_EQ(camera.Block(0).GetCommandCount(SimBlock::ApplyLightMeter) - commands, 5u);
    EXPECT_FALSE(camera.Unapplied());
    EXPECT_EQ(camera.Peek(0, SimBlock::LightMeterStart), SimBlock::Pair(64, 32));
    EXPECT_EQ(camera.Peek(0, SimBlock::LightMeterSize), SimBlock::Pair(256, 128));
    EXPECT_EQ(RegionOf(features), (std::vector<uint16_t>{64, 32, 256, 128}));

    // The mode's checks pass through: starts are multiples of 4 x 2.
    ExpectArgumentError<ArgumentException>(
        [&] { features.SetLightMeterROIStartX(3); }, L"LightMeterROIStartX",
        L"Invalid value for argument LightMeterROIStartX: Invalid value 3: LightMeterROIStartX must be a multiple of "
        L"4.");
    // The refused start leaves the register at the last accepted value.
    EXPECT_EQ(camera.Peek(0, SimBlock::LightMeterStart), SimBlock::Pair(64, 32));
}

TEST(LightMeterRegion, FollowsTheModeSwitchWithNoStaleRegion)
{
    ModeCamera camera(ModesWithAndWithoutRegion());
    FeatureController& features = camera.features;
    VideoController& video = camera.controller;
    features.SetLightMeterROI(32, 16, 512, 256);

    video.SetVideoMode(2);
    ASSERT_TRUE(features.GetLightMeterROIAvailable());
    // After the switch, the getters read mode 2's registers, not values kept from mode 0.
    EXPECT_EQ(RegionOf(features), (std::vector<uint16_t>{16, 8, 128, 64})) << "mode 2's own region";
    features.SetLightMeterROISizeX(256);
    EXPECT_EQ(camera.Peek(2, SimBlock::LightMeterSize), SimBlock::Pair(256, 64));
    // Writes go to the block of the current mode only.
    EXPECT_EQ(camera.Peek(0, SimBlock::LightMeterSize), SimBlock::Pair(512, 256)) << "mode 0's untouched";

    video.SetVideoMode(1);
    EXPECT_FALSE(features.GetLightMeterROIAvailable());
    const std::pair<std::function<void()>, const wchar_t*> unavailable[] = {
        {[&] { features.SetLightMeterROI(0, 0, 64, 64); }, L"LightMeterROI unavailable."},
        {[&] { features.GetLightMeterROIStartX(); }, L"LightMeterROIStartX unavailable."},
        {[&] { features.SetLightMeterROIStartY(4); }, L"LightMeterROIStartY unavailable."},
        {[&] { features.GetLightMeterROISizeX(); }, L"LightMeterROISizeX unavailable."},
        {[&] { features.SetLightMeterROISizeY(64); }, L"LightMeterROISizeY unavailable."},
    };
    const size_t mark = camera.Mark();
    for (const auto& [call, message] : unavailable)
        ExpectError<InvalidOperationException>(call, message);
    // Every refusal happens before any write.
    EXPECT_EQ(camera.WriteCount(mark), 0u);

    video.SetVideoMode(0);
    // Mode 0's region kept the values set before the switches.
    EXPECT_EQ(RegionOf(features), (std::vector<uint16_t>{32, 16, 512, 256}));
}

TEST(LightMeterRegion, IsChangedDuringAcquisitionToo)
{
    ModeCamera camera(ModesWithAndWithoutRegion());
    // The light-meter setters are still accepted after acquisition is marked as started; start Y
    // keeps its 4.
    camera.controller.MarkAcquisitionStarted();
    camera.features.SetLightMeterROIStartX(16);
    EXPECT_EQ(camera.Peek(0, SimBlock::LightMeterStart), SimBlock::Pair(16, 4));
    // Stopping leaves the controller out of acquisition when the camera is destroyed.
    camera.controller.StopAcquisition();
}

TEST(LightMeterRegion, OutsidePartialScanThereIsNone)
{
    SimVideo video = ModesWithAndWithoutRegion();
    // Format 0 is not the partial-scan format, so there is no mode region to reach.
    video.currentFormat = 0;
    ModeCamera camera(video);
    EXPECT_FALSE(camera.features.GetLightMeterROIAvailable());
    ExpectError<InvalidOperationException>([&] { camera.features.GetLightMeterROISizeY(); },
                                           L"LightMeterROISizeY unavailable.");
}

// A video controller that goes takes its registration with it.
TEST(LightMeterRegion, AVideoControllerThatGoesLeavesTheRegionUnavailable)
{
    ModeCamera camera(ModesWithAndWithoutRegion());
    {
        VideoController second(&camera.device);
        // This registration replaces the camera's own controller as the feature controller's
        // region source.
        second.RegisterFeatureParts(nullptr, &camera.features);
        second.Initialize();
        EXPECT_TRUE(camera.features.GetLightMeterROIAvailable());
    }
    // The camera's original controller still exists, but its registration does not come back once
    // the second one is gone.
    EXPECT_FALSE(camera.features.GetLightMeterROIAvailable());
    ExpectError<InvalidOperationException>([&] { camera.features.GetLightMeterROIStartX(); },
                                           L"LightMeterROIStartX unavailable.");
}

} // namespace
