/*
 * Tests the image geometry of a partial-scan mode on a simulated camera. Validation is
 * parameterised to show that checks run in a fixed order and that the first failing one is
 * reported. The setter tests compare the exact block writes and format changes against the
 * camera's registers. Colour coding, ADC resolution, binning and profilometer geometry follow the
 * same mark-then-compare pattern.
 */
#include "ModeCamera.h"

#include "core/Exception.h"
#include "core/StringUtils.h"

#include <gtest/gtest.h>

namespace {

using namespace VynVideoTest;
namespace SimBlock = CVynUSB3::Sim::ModeBlock;

// 2048 x 1088, unit size 16 x 2, unit position 8 x 2, smallest 64 x 64, at (0, 0).
class Geometry : public testing::Test {
protected:
    Geometry() : camera(OneMode(RichMode()), RichPeripherals()), mode(camera.Current()) {}

    ModeCamera camera;
    PartialScanDescriptor& mode;
};

struct ValidationCase {
    ImagePair start;
    ImagePair size;
    // Chooses both the exception type and the message shape, since out-of-range checks add an
    // extra clause.
    bool outOfRange;
    const wchar_t* name;
    const wchar_t* detail;
};

class GeometryValidation : public Geometry, public testing::WithParamInterface<ValidationCase> {};

// Each case breaks its own check and every later one, so the first failing
// check is the one reported.
TEST_P(GeometryValidation, StopsAtTheFirstCheckInOrder)
{
    const ValidationCase& c = GetParam();
    const String message =
        c.outOfRange ? StringUtils::Format(L"Invalid value for argument %s: Argument %s out of range: %s", c.name,
                                           c.name, c.detail)
                     : StringUtils::Format(L"Invalid value for argument %s: %s", c.name, c.detail);
    // Validation only checks its arguments; these tests compare only the exception, not the
    // camera.
    const auto validate = [&] { mode.ValidateImageGeometry(c.start, c.size); };
    if (c.outOfRange)
        ExpectArgumentError<ArgumentOutOfRangeException>(validate, c.name, message.CStr());
    else
        ExpectArgumentError<ArgumentException>(validate, c.name, message.CStr());
}

INSTANTIATE_TEST_SUITE_P(
    Checks, GeometryValidation,
    testing::Values(
        ValidationCase{{4, 3}, {1000, 33}, false, L"ImageStartX",
                       L"Invalid value 4: ImageStartX must be a multiple of 8."},
        ValidationCase{{8, 3}, {1000, 33}, false, L"ImageStartY",
                       L"Invalid value 3: ImageStartY must be a multiple of 2."},
        ValidationCase{{8, 2}, {1000, 33}, false, L"ImageSizeX",
                       L"Invalid value 1000: ImageSizeX must be a multiple of 16."},
        ValidationCase{{8, 2}, {1008, 33}, false, L"ImageSizeY",
                       L"Invalid value 33: ImageSizeY must be a multiple of 2."},
        ValidationCase{{8, 2}, {48, 34}, true, L"ImageSizeX", L"Invalid value 48: ImageSizeX cannot be lower than 64."},
        ValidationCase{{8, 2}, {64, 34}, true, L"ImageSizeY", L"Invalid value 34: ImageSizeY cannot be lower than 64."},
        ValidationCase{{2048, 1088}, {64, 64}, true, L"ImageStartX + ImageSizeX",
                       L"Invalid value 2048 + 64: ImageStartX + ImageSizeX cannot exceed 2048."},
        ValidationCase{{8, 1088}, {64, 64}, true, L"ImageStartY + ImageSizeY",
                       L"Invalid value 1088 + 64: ImageStartY + ImageSizeY cannot exceed 1088."},
        // In 16 bits the end would wrap to 56 and pass.
        ValidationCase{{65528, 0}, {64, 64}, true, L"ImageStartX + ImageSizeX",
                       L"Invalid value 65528 + 64: ImageStartX + ImageSizeX cannot exceed 2048."}));

TEST_F(Geometry, SetImageSizeCentresTheImageInOneWriteSequence)
{
    size_t mark = camera.Mark();
    ExpectArgumentError<ArgumentException>(
        [&] { mode.SetImageSize({1000, 500}); }, L"ImageSizeX",
        L"Invalid value for argument ImageSizeX: Invalid value 1000: ImageSizeX must be a multiple of 16.");
    // Validation runs before any write, so the refused size leaves the camera untouched.
    EXPECT_EQ(camera.WriteCount(mark), 0u);

    mark = camera.Mark();
    mode.SetImageSize({1024, 512});
    EXPECT_EQ(camera.WritesTo(0, mark),
              (std::vector<BlockWrite>{{0x08, 0}, {0x0C, 0x04000200}, {0x08, 0x02000120}, {0x7C, 0x40000000}}));
    EXPECT_FALSE(camera.Unapplied());
    EXPECT_EQ(camera.formatChanges, 1);
    EXPECT_EQ(camera.Peek(0, SimBlock::Position), 0x02000120u);
    // The packet size the camera recomputed for the smaller image is cached.
    mark = camera.Mark();
    // The getter returns the cached packet size, so no transaction is logged.
    EXPECT_EQ(mode.GetMaxPacketSize(), camera.Peek(0, SimBlock::PacketSizeLimits) & 0xFFFF);
    EXPECT_EQ(mode.GetImageStartY(), 288);
    EXPECT_EQ(camera.Since(mark).size(), 0u);
}

TEST_F(Geometry, SingleSizeSettersKeepTheStartAndRefuseWhatNoLongerFits)
{
    mode.SetImageSize({1008, 512});
    mode.SetImageStartX(1024);
    const size_t mark = camera.Mark();
    // The start of 1024 is kept, so 1024 + 1040 = 2064 exceeds 2048 and is refused before writing.
    ExpectArgumentError<ArgumentOutOfRangeException>(
        [&] { mode.SetImageSizeX(1040); }, L"ImageStartX + ImageSizeX",
        L"Invalid value for argument ImageStartX + ImageSizeX: Argument ImageStartX + ImageSizeX out of range: "
        L"Invalid value 1024 + 1040: ImageStartX + ImageSizeX cannot exceed 2048.");
    EXPECT_EQ(camera.WriteCount(mark), 0u);
    mode.SetImageSizeX(1024);
    // 1024 + 1024 = 2048 fits exactly, so only the size word and the 0x7C write go out.
    EXPECT_EQ(camera.WritesTo(0, mark), (std::vector<BlockWrite>{{0x0C, 0x04000200}, {0x7C, 0x40000000}}));
    EXPECT_EQ(mode.GetImageStartX(), 1024);
}

TEST_F(Geometry, AnUnchangedStartWritesNothingAndRaisesNothing)
{
    const size_t mark = camera.Mark();
    mode.SetImageStartX(0);
    mode.SetImageStartY(0);
    // Values equal to the current ones are neither written nor counted as a format change.
    mode.SetImageSize({2048, 1088});
    EXPECT_EQ(camera.Since(mark).size(), 0u);
    EXPECT_EQ(camera.formatChanges, 0);
}

TEST_F(Geometry, AColourCodingTheModeDoesNotOfferIsNamedInTheRefusal)
{
    const size_t mark = camera.Mark();
    ExpectArgumentError<ArgumentException>(
        [&] { mode.SetColorCoding(ColorCoding(ColorCoding::RGB24)); }, L"ColorCoding",
        L"Invalid value for argument ColorCoding: ColorCoding RGB 24 bit not supported in video mode 0.");
    EXPECT_EQ(camera.WriteCount(mark), 0u);
    mode.SetColorCoding(ColorCoding(ColorCoding::Raw8));
    // Raw8 lands in the top byte of the colour-coding register as 9.
    EXPECT_EQ(camera.Peek(0, SimBlock::ColorCoding), 9u << 24);
    EXPECT_EQ(mode.GetCurrentColorCoding().GetId(), ColorCoding::Raw8);
}

TEST_F(Geometry, AdcResolutionOutsideTheListIsRefused)
{
    ExpectArgumentError<ArgumentException>(
        [&] { mode.SetADCResolution(14); }, L"ADCResolution",
        L"Invalid value for argument ADCResolution: ADCResolution of 14 bits not supported in video mode 0.");
    mode.SetADCResolution(12);
    // The resolution sits in bits 16 to 23 of its register.
    EXPECT_EQ(camera.Peek(0, SimBlock::AdcResolution) >> 16 & 0xFF, 12u);
}

TEST_F(Geometry, BinningFactorsAreStoredHalvedAndChangeTheLargestSize)
{
    mode.SetVerticalBinning(4);
    // The camera stores factor 4 as 2; below, 2 is stored as 1 and 1 as 0.
    EXPECT_EQ(camera.Peek(0, SimBlock::Binning) >> 16 & 0xFF, 2u);
    EXPECT_EQ(mode.GetVerticalBinning(), 4);
    // 1088 / 4 = 272, read from the camera after the change rather than computed locally.
    EXPECT_EQ(mode.GetMaxImageSizeY(), 272); // re-read after the camera applied it
    mode.SetHorizontalBinning(2);
    EXPECT_EQ(camera.Peek(0, SimBlock::Binning) & 0xFF, 1u);
    EXPECT_EQ(mode.GetMaxImageSizeX(), 1024);
    mode.SetVerticalBinning(1);
    EXPECT_EQ(camera.Peek(0, SimBlock::Binning) >> 16 & 0xFF, 0u);
    EXPECT_EQ(mode.GetVerticalBinning(), 1);
    // Each of the three binning changes counts as one format change.
    EXPECT_EQ(camera.formatChanges, 3);
    ExpectArgumentError<ArgumentException>(
        [&] { mode.SetVerticalBinning(8); }, L"VerticalBinning",
        L"Invalid value for argument VerticalBinning: VerticalBinning 8 not supported in video mode 0.");
}

TEST_F(Geometry, BinningModeAndPropertiesAreWrittenWithoutACommand)
{
    const size_t mark = camera.Mark();
    mode.SetBinningMode(BinningMode::Average);
    mode.SetEnabledBinningProperties(Array<BinningProperty>{BinningProperty::Centered});
    EXPECT_EQ(camera.Peek(0, SimBlock::Binning), 0x10008000u);
    ASSERT_EQ(mode.GetEnabledBinningProperties().Count(), 1u);
    mode.SetEnabledBinningProperties(Array<BinningProperty>());
    EXPECT_EQ(camera.Peek(0, SimBlock::Binning), 0x10000000u);
    EXPECT_EQ(mode.GetBinningMode(), BinningMode::Average);
    // Every write lands at offset 0x30, and no format change is raised.
    for (const BlockWrite& write : camera.WritesTo(0, mark))
        EXPECT_EQ(write.offset, 0x30u);
    EXPECT_EQ(camera.formatChanges, 0);
}

TEST(GeometryBinning, APropertyTheCameraLacksIsRefused)
{
    VideoModeModel model = RichMode();
    // With this binning inquiry word the camera does not offer Centered, and the setter throws.
    model.binningInquiry = 0xC0030003;
    ModeCamera camera(OneMode(model), RichPeripherals());
    ExpectError<InvalidOperationException>(
        [&] { camera.Current().SetEnabledBinningProperties(Array<BinningProperty>{BinningProperty::Centered}); },
        L"unable to set Centered binning property.");
}

TEST(GeometryInfo, AProfilometerModeDeliversOneLinePerCombinedFrame)
{
    VideoModeModel model = RichMode();
    // This feature bit plus a combiner size of 64 makes the height the combiner size, while the
    // width stays the full 2048.
    model.features |= 0x20000000;
    model.combinerSize = 64;
    SimVideoPeripherals peripherals = RichPeripherals();
    peripherals.frameCombiner->maxSize = 64;
    ModeCamera camera(OneMode(model), peripherals);
    const ImageGeometryInfo info = camera.Current().GetImageGeometryInfo();
    EXPECT_EQ(info.width, 2048u);
    EXPECT_EQ(info.height, 64u);
}

} // namespace
