/*
 * Checks how a partial-scan descriptor decodes a mode's inquiry registers into limits and lists,
 * and how it validates and writes settings. Each test builds a ModeCamera from a single
 * VideoModeModel, takes the current descriptor, and pokes block registers by offset. It then
 * refreshes or reads and compares decoded values or logged writes. Parameterised suites cover
 * minimum-size fallbacks and ids read back out of range with the register cache switched off.
 */
#include "ModeCamera.h"

#include "core/Exception.h"
#include "sim/ControlFaults.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

using namespace VynVideoTest;
namespace SimBlock = CVynUSB3::Sim::ModeBlock;

// Copies an Array into a std::vector so gtest can compare and print it.
std::vector<uint8_t> Values(const Array<uint8_t>& values)
{
    return std::vector<uint8_t>(values.begin(), values.end());
}

// The default feature word gives scale 10, so limits word 0x00C81388 splits into 200 and 5000,
// which become 20 and 500 frames per second. Values outside those bounds are refused with no
// write, and so is NaN, since it fails every comparison. Re-setting the current 500 causes no bus
// traffic at all. Bits 8..7 set to 3 give scale 1, and cleared give 100.
TEST(PartialScanInquiry, FrameRateLimitsAreIntegersOfTheScaleTheFeatureWordGives)
{
    VideoModeModel mode; // bits 8..7 = 1: scale 10
    ModeCamera camera(OneMode(mode));
    PartialScanDescriptor& descriptor = camera.Current();
    EXPECT_EQ(descriptor.GetFrameRateScale(), 10);
    camera.Poke(0, SimBlock::FrameRateLimits, 0x00C81388);
    descriptor.RefreshFrameRate(true);
    EXPECT_EQ(descriptor.GetMinFrameRate(), 20.0f);
    EXPECT_EQ(descriptor.GetMaxFrameRate(), 500.0f);

    for (float refused : {19.9f, 500.5f, std::numeric_limits<float>::quiet_NaN()}) {
        const size_t mark = camera.Mark();
        ExpectArgumentError<ArgumentOutOfRangeException>(
            [&] { descriptor.SetFrameRate(refused); }, L"FrameRate",
            L"Invalid value for argument FrameRate: Argument FrameRate out of range.");
        EXPECT_EQ(camera.WriteCount(mark), 0u) << refused;
    }
    for (float accepted : {20.0f, 500.0f}) {
        descriptor.SetFrameRate(accepted);
        EXPECT_EQ(std::bit_cast<float>(camera.Peek(0, SimBlock::FrameRate)), accepted);
        EXPECT_EQ(descriptor.GetFrameRate(), accepted);
    }
    const size_t mark = camera.Mark();
    descriptor.SetFrameRate(500.0f);
    EXPECT_EQ(camera.Since(mark).size(), 0u);

    mode.features |= 3u << 7;
    EXPECT_EQ(ModeCamera(OneMode(mode)).Current().GetFrameRateScale(), 1);
    mode.features &= ~(3u << 7);
    EXPECT_EQ(ModeCamera(OneMode(mode)).Current().GetFrameRateScale(), 100);
}

// In range form the inquiry word 0x0008000C holds minimum 8 and maximum 12, which expand to every
// resolution between them. In list form each set bit names one resolution, so 0x880 gives just 8
// and 12. The minimum and maximum are then taken from that list.
TEST(PartialScanInquiry, AdcResolutionsInRangeAndListForm)
{
    VideoModeModel mode;
    mode.adcInquiry = 0x0008000C;
    ModeCamera range(OneMode(mode));
    EXPECT_EQ(Values(range.Current().GetAvailableADCResolutions()), (std::vector<uint8_t>{8, 9, 10, 11, 12}));
    EXPECT_EQ(range.Current().GetMinADCResolution(), 8);
    EXPECT_EQ(range.Current().GetMaxADCResolution(), 12);

    mode.adcListForm = true;
    mode.adcInquiry = 0x00000880;
    ModeCamera list(OneMode(mode));
    EXPECT_EQ(Values(list.Current().GetAvailableADCResolutions()), (std::vector<uint8_t>{8, 12}));
    EXPECT_EQ(list.Current().GetMinADCResolution(), 8);
    EXPECT_EQ(list.Current().GetMaxADCResolution(), 12);
}

// A single binning inquiry word yields the vertical factors, the horizontal factors and the two
// modes in Sum, Average order. It leaves the property list empty.
TEST(PartialScanInquiry, BinningModesAndFactorsFromOneInquiryWord)
{
    VideoModeModel mode;
    mode.binningInquiry = 0xC0050003;
    ModeCamera camera(OneMode(mode));
    PartialScanDescriptor& descriptor = camera.Current();
    EXPECT_EQ(Values(descriptor.GetAvailableVerticalBinnings()), (std::vector<uint8_t>{1, 2, 8}));
    EXPECT_EQ(Values(descriptor.GetAvailableHorizontalBinnings()), (std::vector<uint8_t>{1, 2, 4}));
    const Array<BinningMode> modes = descriptor.GetAvailableBinningModes();
    ASSERT_EQ(modes.Count(), 2u);
    EXPECT_EQ(modes[0], BinningMode::Sum);
    EXPECT_EQ(modes[1], BinningMode::Average);
    EXPECT_EQ(descriptor.GetAvailableBinningProperties().Count(), 0u);
}

// minSizeWord empty means the register is absent. minX and minY are the sizes the descriptor
// should report.
struct MinimumSizeCase {
    const char* name;
    std::optional<uint32_t> minSizeWord;
    uint16_t unitSizeX;
    uint16_t unitSizeY;
    uint16_t minX;
    uint16_t minY;
};

class MinimumSize : public testing::TestWithParam<MinimumSizeCase> {};

// The minimum size comes from the register only when both halves are non-zero; otherwise the unit
// sizes are used, and zero units become 1. Whatever the case, a 512 by 384 image must still centre
// to start 256, 192.
TEST_P(MinimumSize, FallsBackToTheUnitSizes)
{
    const MinimumSizeCase& c = GetParam();
    VideoModeModel mode;
    mode.minSizeWord = c.minSizeWord;
    mode.unitSizeX = c.unitSizeX;
    mode.unitSizeY = c.unitSizeY;
    ModeCamera camera(OneMode(mode));
    PartialScanDescriptor& descriptor = camera.Current();
    EXPECT_EQ(descriptor.GetMinImageSizeX(), c.minX);
    EXPECT_EQ(descriptor.GetMinImageSizeY(), c.minY);
    // The centring and the checks divide by the units.
    descriptor.SetImageSize({512, 384});
    EXPECT_EQ(descriptor.GetImageStartX(), 256);
    EXPECT_EQ(descriptor.GetImageStartY(), 192);
}

// 0x00400020 gives 64 by 32. A zero low half (HalfZero) drops the whole word back to the units 8
// by 2.
INSTANTIATE_TEST_SUITE_P(
    Modes, MinimumSize,
    testing::Values(MinimumSizeCase{"Given", 0x00400020, 8, 2, 64, 32},
                    MinimumSizeCase{"RegisterMissing", std::nullopt, 8, 2, 8, 2},
                    MinimumSizeCase{"HalfZero", 0x00400000, 8, 2, 8, 2},
                    MinimumSizeCase{"UnitSizeZero", std::nullopt, 0, 0, 1, 1}),
    [](const testing::TestParamInfo<MinimumSizeCase>& info) { return info.param.name; });

// A unit start of 0 is reported as the unit size, 8, while a non-zero unit start such as 6 is kept
// as given.
TEST(PartialScanInquiry, UnitPositionZeroStandsForTheUnitSize)
{
    VideoModeModel mode;
    mode.unitStartX = 0;
    mode.unitStartY = 6;
    ModeCamera camera(OneMode(mode));
    EXPECT_EQ(camera.Current().GetUnitImageStartX(), 8);
    EXPECT_EQ(camera.Current().GetUnitImageStartY(), 6);
}

// If a block announces a sequencer word the camera cannot deliver, the feature bit 0x200 is
// cleared and nothing counts as sequencer-managed. With the word present as 0x20008200, bit 15 is
// managed.
TEST(PartialScanInquiry, AnnouncedButMissingSequencerWordIsDropped)
{
    VideoModeModel mode;
    mode.features |= SimBlock::HasSequencerWord;
    mode.sequencerWordMissing = true;
    ModeCamera camera(OneMode(mode));
    EXPECT_FALSE(camera.Current().HasFeature(0x200));
    EXPECT_FALSE(camera.Current().IsSequencerManaged(0xFFFFFFFF));

    mode.sequencerWordMissing = false;
    mode.sequencerWord = 0x20008200;
    ModeCamera present(OneMode(mode));
    EXPECT_TRUE(present.Current().IsSequencerManaged(1u << 15));
}

// The block is opened without initialising so a fault with error code 5 can be placed on the
// sequencer word first. Unlike a missing word, that error propagates out of Initialize.
TEST(PartialScanInquiry, OtherErrorsOnTheSequencerWordEndTheOpen)
{
    VideoModeModel mode;
    mode.features |= SimBlock::HasSequencerWord;
    ModeCamera camera(OneMode(mode), SimVideoPeripherals{}, false);
    camera.camera.GetFaults().Add(ControlFault::ErrorCode(5).At(camera.BlockRegister(0, SimBlock::SequencerWord)));
    EXPECT_THROW(camera.controller.Initialize(), XFerException);
}

// Without the present bit, frame rate and packet size are unavailable and their getters throw. The
// offered codings and the size stay usable. The size register packs 512 and 384 as 0x0200 and
// 0x0180.
TEST(PartialScanInquiry, ABlockWithoutItsPresentBitOffersGeometryAndCodingOnly)
{
    VideoModeModel mode;
    mode.blockPresent = false;
    mode.offeredCodings = {0, 5};
    ModeCamera camera(OneMode(mode));
    PartialScanDescriptor& descriptor = camera.Current();
    EXPECT_FALSE(descriptor.GetFrameRateAvailable());
    EXPECT_FALSE(descriptor.GetPacketSizeAvailable());
    ExpectError<InvalidOperationException>([&] { descriptor.GetFrameRate(); },
                                           L"FrameRate unavailable in video mode 0.");
    EXPECT_EQ(descriptor.GetAvailableColorCoding().Count(), 2u);
    descriptor.SetColorCoding(ColorCoding(ColorCoding::Mono16));
    descriptor.SetImageSize({512, 384});
    EXPECT_EQ(camera.Peek(0, SimBlock::Size), 0x02000180u);
}

// With only bit 15, the frame rate, under sequencer control, a refresh rereads the poked 12.5. The
// poked size 0x01000100 is ignored, and the width stays at 1024.
TEST(PartialScanSequencer, APageChangeRereadsOnlyWhatTheSequencerManages)
{
    VideoModeModel mode;
    mode.features |= SimBlock::HasSequencerWord;
    mode.sequencerWord = 1u << 15; // the frame rate only
    ModeCamera camera(OneMode(mode));
    PartialScanDescriptor& descriptor = camera.Current();
    camera.Poke(0, SimBlock::FrameRate, std::bit_cast<uint32_t>(12.5f));
    camera.Poke(0, SimBlock::Size, 0x01000100);
    descriptor.RefreshSequencerManaged();
    EXPECT_EQ(descriptor.GetFrameRate(), 12.5f);
    EXPECT_EQ(descriptor.GetImageSizeX(), 1024);
}

} // namespace

namespace {

// offset and value are poked into the block before get runs. message is the exact text expected.
struct InvalidIdCase {
    const char* name;
    uint32_t offset;
    uint32_t value;
    std::function<void(PartialScanDescriptor&)> get;
    const wchar_t* message;
};

class InvalidIdReadBack : public testing::TestWithParam<InvalidIdCase> {};

// The cache is switched off after the poke so the getter reads the out-of-range id from the
// register. ModeCamera switches it back on when destroyed.
TEST_P(InvalidIdReadBack, IsAnArgumentErrorInTheSentenceForm)
{
    const InvalidIdCase& c = GetParam();
    ModeCamera camera(OneMode(RichMode()), RichPeripherals());
    PartialScanDescriptor& mode = camera.Current();
    camera.Poke(0, c.offset, c.value);
    GlobalOptions::SetRegisterCacheEnabled(false);
    ExpectError<ArgumentException>([&] { c.get(mode); }, c.message);
}

// Each value puts an id at or past its kind's count into the field's bits. For example, coding 19,
// polarised outputs 14 and 20, binning 2 in the top nibble, and exposure mode 3 at bit 16.
INSTANTIATE_TEST_SUITE_P(
    Ids, InvalidIdReadBack,
    testing::Values(InvalidIdCase{"ColorCoding", SimBlock::ColorCoding, 19u << 24,
                                  [](PartialScanDescriptor& m) { m.GetCurrentColorCoding(); },
                                  L"Invalid ColorCoding id."},
                    InvalidIdCase{"PolarizedOutput", SimBlock::PolarizedOutput, 14u << 24 | 0xFF,
                                  [](PartialScanDescriptor& m) { m.GetPolarizedOutput(); },
                                  L"Invalid PolarizedOutput id."},
                    InvalidIdCase{"SecondPolarizedOutput", SimBlock::SecondPolarizedOutput, 20u << 24,
                                  [](PartialScanDescriptor& m) { m.GetDualPolarizedOutput(); },
                                  L"Invalid PolarizedOutput id."},
                    InvalidIdCase{"BinningMode", SimBlock::Binning, 2u << 28,
                                  [](PartialScanDescriptor& m) { m.GetBinningMode(); }, L"Invalid BinningMode id."},
                    InvalidIdCase{"ExposureMode", SimBlock::ExposureMode, 3u << 16,
                                  [](PartialScanDescriptor& m) { m.GetExposureMode(); }, L"Invalid ExposureMode id."}),
    [](const testing::TestParamInfo<InvalidIdCase>& info) { return info.param.name; });

} // namespace
