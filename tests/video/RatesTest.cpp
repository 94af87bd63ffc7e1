/*
 * Checks the rate-related and geometry settings of a rich mode: when writes happen and what they
 * contain, the exact error texts, and limits recomputed by the camera. The Rates fixture opens one
 * RichMode with RichPeripherals and keeps a reference to its current descriptor. Tests bracket
 * calls with log marks and compare block writes as offset and value pairs.
 */
#include "ModeCamera.h"

#include "core/Exception.h"

#include <gtest/gtest.h>

namespace {

using namespace VynVideoTest;
namespace SimBlock = CVynUSB3::Sim::ModeBlock;

class Rates : public testing::Test {
protected:
    // camera is declared before mode, so the descriptor reference is taken from a fully opened
    // camera.
    Rates() : camera(OneMode(RichMode()), RichPeripherals()), mode(camera.Current()) {}

    ModeCamera camera;
    PartialScanDescriptor& mode;
};

// Each real change writes two quadlets: the flag word at 0x78, keeping EnableChunkData, then
// 0x10000000 at 0x7C. The second SetPreserveRates(true) adds nothing. Clearing the flag writes the
// same pair with PreserveRates removed.
TEST_F(Rates, PreserveRatesIsWrittenOnlyWhenItChanges)
{
    size_t mark = camera.Mark();
    mode.SetPreserveRates(true);
    mode.SetPreserveRates(true);
    const uint32_t flags = SimBlock::EnableChunkData | SimBlock::PreserveRates;
    EXPECT_EQ(camera.WritesTo(0, mark), (std::vector<BlockWrite>{{0x78, flags}, {0x7C, 0x10000000}}));
    EXPECT_TRUE(mode.GetPreserveRates());
    mark = camera.Mark();
    mode.SetPreserveRates(false);
    EXPECT_EQ(camera.WritesTo(0, mark),
              (std::vector<BlockWrite>{{0x78, SimBlock::EnableChunkData}, {0x7C, 0x10000000}}));
}

// A smaller packet makes the camera recompute its frame rate, so the register differs from the
// earlier value. The descriptor then returns that value, and a maximum equal to the limits' low
// half divided by 10, without any further bus transaction.
TEST_F(Rates, AfterAPacketSizeTheFrameRateIsTheOneTheCameraRecomputed)
{
    const float before = mode.GetFrameRate();
    mode.SetPacketSize(mode.GetMinPacketSize());
    const float recomputed = std::bit_cast<float>(camera.Peek(0, SimBlock::FrameRate));
    ASSERT_NE(recomputed, before);
    const size_t mark = camera.Mark();
    EXPECT_EQ(mode.GetFrameRate(), recomputed);
    EXPECT_EQ(mode.GetMaxFrameRate(), static_cast<float>(camera.Peek(0, SimBlock::FrameRateLimits) & 0xFFFF) / 10);
    EXPECT_EQ(camera.Since(mark).size(), 0u);
}

// The feature inquiry's shutter maximum is refreshed after the packet size changes.
TEST_F(Rates, TheShutterRangeFollowsTheFramePeriod)
{
    const uint32_t before = camera.inquiry.GetFeatureMax(Feature::Shutter);
    // Smaller packets: a lower largest rate, a longer frame period.
    mode.SetPacketSize(mode.GetMinPacketSize());
    EXPECT_GT(camera.inquiry.GetFeatureMax(Feature::Shutter), before);
}

// Line-period bounds raise a plain ArgumentException, while packet size and shutter floor raise
// the out-of-range kind. Each message states the value and the bound. With RichMode, the packet
// size caps at 64 and the shutter floor bottoms out at 10.
TEST_F(Rates, LimitsRefuseWithTheKindOfEachSetting)
{
    const uint32_t maxLine = mode.GetMaxLinePeriod();
    ExpectArgumentError<ArgumentException>(
        [&] { mode.SetLinePeriod(maxLine + 1); }, L"LinePeriod",
        (L"Invalid value for argument LinePeriod: Invalid value " + std::to_wstring(maxLine + 1) +
         L": LinePeriod must not exceed " + std::to_wstring(maxLine) + L".")
            .c_str());
    // Printed as given, not as the signed number it would overflow into.
    ExpectArgumentError<ArgumentException>(
        [&] { mode.SetLinePeriod(0xFFFFFFFFu); }, L"LinePeriod",
        (L"Invalid value for argument LinePeriod: Invalid value 4294967295: LinePeriod must not exceed " +
         std::to_wstring(maxLine) + L".")
            .c_str());
    // The lower-bound message uses "cannot be lower than", whereas the upper bound uses "must not
    // exceed".
    const uint32_t minLine = mode.GetMinLinePeriod();
    ExpectArgumentError<ArgumentException>(
        [&] { mode.SetLinePeriod(minLine - 1); }, L"LinePeriod",
        (L"Invalid value for argument LinePeriod: Invalid value " + std::to_wstring(minLine - 1) +
         L": LinePeriod cannot be lower than " + std::to_wstring(minLine) + L".")
            .c_str());
    ExpectArgumentError<ArgumentOutOfRangeException>(
        [&] { mode.SetPacketSize(65); }, L"PacketSize",
        L"Invalid value for argument PacketSize: Argument PacketSize out of range: Invalid value 65: PacketSize must "
        L"not exceed 64.");
    ExpectArgumentError<ArgumentOutOfRangeException>(
        [&] { mode.SetShutterFloor(9); }, L"ShutterFloor",
        L"Invalid value for argument ShutterFloor: Argument ShutterFloor out of range: Invalid value 9: ShutterFloor "
        L"cannot be lower than 10.");
}

// RichMode offers outputs 0 to 7, so AOLP is refused for both outputs, named in the message, and
// no write is made. Pixel90 is accepted and lands as id 2 in the top byte.
TEST_F(Rates, APolarisedOutputTheModeDoesNotOfferIsNamed)
{
    const size_t mark = camera.Mark();
    ExpectError<ArgumentException>([&] { mode.SetPolarizedOutput(PolarizedOutput::AOLP); },
                                   L"PolarizedOut AOLP unavailable in video mode 0.");
    ExpectError<ArgumentException>([&] { mode.SetDualPolarizedOutput(PolarizedOutput::AOLP); },
                                   L"PolarizedOut AOLP unavailable in video mode 0.");
    EXPECT_EQ(camera.WriteCount(mark), 0u);
    mode.SetPolarizedOutput(PolarizedOutput::Pixel90);
    EXPECT_EQ(camera.Peek(0, SimBlock::PolarizedOutput) >> 24, 2u);
}

// The mode is written into the block as id 1 at bit 16, 0x00010000, and read back the same.
TEST_F(Rates, AnExposureModeIsWrittenWhetherOrNotTheControlListsIt)
{
    mode.SetExposureMode(ExposureMode::RollingShutterWithGlobalReset);
    EXPECT_EQ(camera.Peek(0, SimBlock::ExposureMode), 0x00010000u);
    EXPECT_EQ(mode.GetExposureMode(), ExposureMode::RollingShutterWithGlobalReset);
}

// A start X of 3 fails the multiple-of-8 rule set by RichMode's unit start. A start Y of 1000 with
// the current height of 1088 overruns the 1088-line sensor. Neither causes a write. The valid
// region then writes start 0x00080002 and size 0x02000180, followed by 0x20000000 at 0x7C.
TEST_F(Rates, TheLightMeterRegionIsCheckedAgainstTheImageLimits)
{
    const size_t mark = camera.Mark();
    ExpectArgumentError<ArgumentException>(
        [&] { mode.SetLightMeterROI({3, 0}, {512, 384}); }, L"LightMeterROIStartX",
        L"Invalid value for argument LightMeterROIStartX: Invalid value 3: LightMeterROIStartX must be a multiple of "
        L"8.");
    ExpectArgumentError<ArgumentOutOfRangeException>(
        [&] { mode.SetLightMeterROIStartY(1000); }, L"LightMeterROIStartY + LightMeterROISizeY",
        L"Invalid value for argument LightMeterROIStartY + LightMeterROISizeY: Argument LightMeterROIStartY + "
        L"LightMeterROISizeY out of range: Invalid value 1000 + 1088: LightMeterROIStartY + LightMeterROISizeY cannot "
        L"exceed 1088.");
    EXPECT_EQ(camera.WriteCount(mark), 0u);
    mode.SetLightMeterROI({8, 2}, {512, 384});
    EXPECT_EQ(camera.WritesTo(0, mark),
              (std::vector<BlockWrite>{{0x5C, 0x00080002}, {0x60, 0x02000180}, {0x7C, 0x20000000}}));
}

// Without a combiner peripheral the size is fixed at 1. Setting 1 is accepted but produces no bus
// transaction, and both 2 and 0 are out of range.
TEST(RatesWithoutCombiner, OnlyTheSizeOneIsAcceptedAndWritesNothing)
{
    ModeCamera camera(OneMode(RichMode()));
    PartialScanDescriptor& mode = camera.Current();
    EXPECT_FALSE(mode.GetFrameCombinerAvailable());
    EXPECT_EQ(mode.GetFrameCombinerSize(), 1);
    const size_t mark = camera.Mark();
    mode.SetFrameCombinerSize(1);
    ExpectArgumentError<ArgumentOutOfRangeException>(
        [&] { mode.SetFrameCombinerSize(2); }, L"FrameCombinerSize",
        L"Invalid value for argument FrameCombinerSize: Argument FrameCombinerSize out of range: Invalid value 2: "
        L"FrameCombinerSize cannot exceed 1 for video mode 0.");
    ExpectArgumentError<ArgumentOutOfRangeException>(
        [&] { mode.SetFrameCombinerSize(0); }, L"FrameCombinerSize",
        L"Invalid value for argument FrameCombinerSize: Argument FrameCombinerSize out of range: Invalid value 0: "
        L"FrameCombinerSize must not be lower than 1.");
    EXPECT_EQ(camera.Since(mark).size(), 0u);
}

// call performs the setting, and message is the exact InvalidOperationException text expected.
struct UnavailableCase {
    const char* name;
    std::function<void(PartialScanDescriptor&)> call;
    const wchar_t* message;
};

class UnavailableSetting : public testing::TestWithParam<UnavailableCase> {};

// Mode 1 of the default camera offers frame rate, packet size and the
// light meter only.
TEST_P(UnavailableSetting, IsRefusedWithItsTextAndWritesNothing)
{
    ModeCamera camera;
    // Mode 1 is taken by number rather than as the current mode.
    PartialScanDescriptor& mode = *camera.controller.GetPartialScanDescriptor(1);
    const size_t mark = camera.Mark();
    // Every case must fail before any bus write. The chunk-data text alone carries no mode number.
    ExpectError<InvalidOperationException>([&] { GetParam().call(mode); }, GetParam().message);
    EXPECT_EQ(camera.WriteCount(mark), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Mode1, UnavailableSetting,
    testing::Values(
        UnavailableCase{"LinePeriod", [](PartialScanDescriptor& m) { m.SetLinePeriod(1); },
                        L"LinePeriod unavailable in video mode 1."},
        UnavailableCase{"PreserveRates", [](PartialScanDescriptor& m) { m.SetPreserveRates(true); },
                        L"PreserveRates unavailable in video mode 1."},
        UnavailableCase{"DisableOverlap", [](PartialScanDescriptor& m) { m.SetDisableOverlap(true); },
                        L"DisableOverlap unavailable in video mode 1."},
        UnavailableCase{"ShutterFloor", [](PartialScanDescriptor& m) { m.SetShutterFloor(10); },
                        L"ShutterFloor unavailable in video mode 1."},
        UnavailableCase{"ExposureMode",
                        [](PartialScanDescriptor& m) { m.SetExposureMode(ExposureMode::GlobalShutter); },
                        L"ExposureMode unavailable in video mode 1."},
        UnavailableCase{"PolarizedOutput",
                        [](PartialScanDescriptor& m) { m.SetPolarizedOutput(PolarizedOutput::Pixel0); },
                        L"PolarizedOutput unavailable in video mode 1."},
        UnavailableCase{"DualVideoOutput", [](PartialScanDescriptor& m) { m.SetDualVideoOutputEnable(true); },
                        L"DualVideoOutputEnable unavailable in video mode 1."},
        UnavailableCase{"ADCResolution", [](PartialScanDescriptor& m) { m.SetADCResolution(8); },
                        L"ADCResolution unavailable in video mode 1."},
        UnavailableCase{"Binning", [](PartialScanDescriptor& m) { m.SetVerticalBinning(2); },
                        L"Binning unavailable in video mode 1."},
        UnavailableCase{"ChunkData", [](PartialScanDescriptor& m) { m.SetEnableChunkData(true); },
                        L"ChunkData unavailable."}),
    [](const testing::TestParamInfo<UnavailableCase>& info) { return info.param.name; });

} // namespace
