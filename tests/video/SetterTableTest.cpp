/*
 * Table-driven tests check that each PartialScanDescriptor setter on a simulated camera takes
 * effect at once, sends at most one of three apply commands and raises FormatChanged as its row
 * says, and that getters cost no transaction with the register cache on. Each SetterCase row gives
 * a setter step, the one command it must send (or kNoCommand) and the expected rise in
 * camera.formatChanges. It can also give a prepare step, which runs before anything is counted.
 * The parameterized test takes a snapshot of command counts and format changes, runs the setter,
 * then compares the differences. The getter tests mark the camera's transaction log and count
 * every entry a getter adds after the mark.
 */
#include "ModeCamera.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace VynVideoTest;
namespace SimBlock = CVynUSB3::Sim::ModeBlock;

// This marker means the row expects no apply command. The check in the test body compares it
// against each of the three commands, so with this value every difference there must be 0.
constexpr uint32_t kNoCommand = 0;

using Step = std::function<void(PartialScanDescriptor&)>;

// One row of the table. The name also becomes the test's name through NameOf, so it must be a
// valid gtest parameter name.
struct SetterCase {
    const char* name;
    Step set;
    uint32_t command; // the value-setting command written once, or none
    // The expected rise in camera.formatChanges across the set step; the table uses 0 or 1.
    int formatChanges;
    // This runs before the counts are taken. Anything it writes, commands or raises falls outside
    // what the test measures, so only the set step is judged.
    Step prepare = [](PartialScanDescriptor&) {};
};

// This empty fixture only binds SetterCase as the parameter type of TEST_P.
class EverySetter : public testing::TestWithParam<SetterCase> {};

// Whatever a setter writes, the camera has applied when it returns, the
// command it needs is written once and FormatChanged is raised once for a
// change of the format.
TEST_P(EverySetter, LeavesNothingLatchedAndSendsItsCommandOnce)
{
    const SetterCase& c = GetParam();
    ModeCamera camera(OneMode(RichMode()), RichPeripherals());
    PartialScanDescriptor& mode = camera.Current();
    c.prepare(mode);
    // These are the only commands checked. The case's own command must rise by exactly 1 and the
    // other two by 0, so a setter that sends a wrong command, or sends one twice, fails.
    const std::vector<uint32_t> commands{SimBlock::ApplyValues, SimBlock::ApplyPacketSize, SimBlock::ApplyLightMeter};
    std::vector<uint32_t> before;
    for (uint32_t command : commands)
        before.push_back(camera.Block(0).GetCommandCount(command));
    const int changesBefore = camera.formatChanges;
    // Mark notes the current end of the transaction log. WriteCount(mark) then counts only writes
    // made after it, and the ASSERT keeps the later checks from passing on a setter that never
    // touched the camera.
    const size_t mark = camera.Mark();
    c.set(mode);

    ASSERT_GT(camera.WriteCount(mark), 0u);
    // Unapplied being false means nothing the setter wrote is still waiting for an apply command.
    EXPECT_FALSE(camera.Unapplied());
    for (size_t i = 0; i < commands.size(); ++i)
        EXPECT_EQ(camera.Block(0).GetCommandCount(commands[i]) - before[i], commands[i] == c.command ? 1u : 0u)
            << std::hex << commands[i];
    EXPECT_EQ(camera.formatChanges - changesBefore, c.formatChanges);
}

// NameOf gives each instantiation its row's name, so a failure reads as the setter it concerns
// rather than as an index.
std::string NameOf(const testing::TestParamInfo<SetterCase>& info)
{
    return info.param.name;
}

// In this table a command and a format change are independent. PreserveRates, ShutterFloor, the
// light-meter setters and ExposureMode send a command without changing the format.
// PolarizedOutput, DualPolarizedOutput and ImageStartX change the format without a command.
INSTANTIATE_TEST_SUITE_P(
    Descriptor, EverySetter,
    testing::Values(
        SetterCase{"ImageSize", [](PartialScanDescriptor& m) { m.SetImageSize({512, 384}); }, SimBlock::ApplyValues, 1},
        SetterCase{"ImageSizeX", [](PartialScanDescriptor& m) { m.SetImageSizeX(512); }, SimBlock::ApplyValues, 1},
        SetterCase{"ImageSizeY", [](PartialScanDescriptor& m) { m.SetImageSizeY(384); }, SimBlock::ApplyValues, 1},
        SetterCase{"ImageStart", [](PartialScanDescriptor& m) { m.SetImageStart({8, 2}); }, SimBlock::ApplyValues, 1,
                   [](PartialScanDescriptor& m) { m.SetImageSize({512, 384}); }},
        SetterCase{"ImageStartY", [](PartialScanDescriptor& m) { m.SetImageStartY(2); }, SimBlock::ApplyValues, 1,
                   [](PartialScanDescriptor& m) { m.SetImageSizeY(384); }},
        // The one setter without a command: the camera takes a horizontal
        // position as it comes.
        SetterCase{"ImageStartX", [](PartialScanDescriptor& m) { m.SetImageStartX(8); }, kNoCommand, 1,
                   [](PartialScanDescriptor& m) { m.SetImageSizeX(512); }},
        SetterCase{"ColorCoding", [](PartialScanDescriptor& m) { m.SetColorCoding(ColorCoding(ColorCoding::Mono16)); },
                   SimBlock::ApplyValues, 1},
        SetterCase{"ADCResolution", [](PartialScanDescriptor& m) { m.SetADCResolution(10); }, SimBlock::ApplyValues,
                   1},
        SetterCase{"VerticalBinning", [](PartialScanDescriptor& m) { m.SetVerticalBinning(2); },
                   SimBlock::ApplyValues, 1},
        SetterCase{"HorizontalBinning", [](PartialScanDescriptor& m) { m.SetHorizontalBinning(4); },
                   SimBlock::ApplyValues, 1},
        SetterCase{"BinningMode", [](PartialScanDescriptor& m) { m.SetBinningMode(BinningMode::Average); },
                   kNoCommand, 0},
        SetterCase{"BinningProperties",
                   [](PartialScanDescriptor& m) {
                       // This enables one binning property. The row expects writes but no apply
                       // command and no format change.
                       m.SetEnabledBinningProperties(Array<BinningProperty>{BinningProperty::Centered});
                   },
                   kNoCommand, 0},
        SetterCase{"FrameRate", [](PartialScanDescriptor& m) { m.SetFrameRate(m.GetMinFrameRate()); }, kNoCommand, 0},
        SetterCase{"LinePeriod", [](PartialScanDescriptor& m) { m.SetLinePeriod(m.GetMaxLinePeriod()); }, kNoCommand,
                   0},
        SetterCase{"PacketSize", [](PartialScanDescriptor& m) { m.SetPacketSize(m.GetMinPacketSize()); },
                   SimBlock::ApplyPacketSize, 1},
        SetterCase{"PreserveRates", [](PartialScanDescriptor& m) { m.SetPreserveRates(true); },
                   SimBlock::ApplyPacketSize, 0},
        SetterCase{"DisableOverlap", [](PartialScanDescriptor& m) { m.SetDisableOverlap(true); },
                   SimBlock::ApplyPacketSize, 1},
        SetterCase{"ShutterFloor", [](PartialScanDescriptor& m) { m.SetShutterFloor(m.GetMinShutterFloor()); },
                   SimBlock::ApplyValues, 0},
        SetterCase{"LightMeterROI", [](PartialScanDescriptor& m) { m.SetLightMeterROI({8, 2}, {512, 384}); },
                   SimBlock::ApplyLightMeter, 0},
        SetterCase{"LightMeterROISizeX", [](PartialScanDescriptor& m) { m.SetLightMeterROISizeX(1024); },
                   SimBlock::ApplyLightMeter, 0},
        SetterCase{"ExposureMode", [](PartialScanDescriptor& m) { m.SetExposureMode(ExposureMode::RollingShutter); },
                   SimBlock::ApplyValues, 0},
        SetterCase{"PolarizedOutput", [](PartialScanDescriptor& m) { m.SetPolarizedOutput(PolarizedOutput::Stokes1); },
                   kNoCommand, 1},
        SetterCase{"DualVideoOutputEnable", [](PartialScanDescriptor& m) { m.SetDualVideoOutputEnable(true); },
                   SimBlock::ApplyValues, 1},
        SetterCase{"DualPolarizedOutput",
                   [](PartialScanDescriptor& m) { m.SetDualPolarizedOutput(PolarizedOutput::Stokes0); }, kNoCommand,
                   1},
        SetterCase{"FrameCombinerSize", [](PartialScanDescriptor& m) { m.SetFrameCombinerSize(4); },
                   SimBlock::ApplyValues, 1},
        SetterCase{"EnableChunkData", [](PartialScanDescriptor& m) { m.SetEnableChunkData(false); },
                   SimBlock::ApplyValues, 1},
        SetterCase{"EnabledChunkDataFields",
                   [](PartialScanDescriptor& m) {
                       // This replaces the enabled chunk fields with a single one. The row expects
                       // an ApplyValues command and one format change.
                       m.SetEnabledChunkDataFields(Array<ChunkDataField>{ChunkDataField::FrameNumber});
                   },
                   SimBlock::ApplyValues, 1},
        SetterCase{"EnableChunkDataField",
                   [](PartialScanDescriptor& m) { m.EnableChunkDataField(ChunkDataField::LineNumber); },
                   SimBlock::ApplyValues, 0}),
    NameOf);

using Getter = std::function<void(ModeCamera&)>;

// With the register cache on, every getter answers from what the last
// refresh or setter read.
TEST(EveryGetter, CostsNoTransactionWithTheRegisterCacheOn)
{
    // Each getter lambda groups related getters and runs after its own mark, so a read by any of
    // them fails under its own index.
    ModeCamera camera(OneMode(RichMode()), RichPeripherals());
    PartialScanDescriptor& m = camera.Current();
    VideoController& c = camera.controller;
    const std::vector<Getter> getters{
        [&](ModeCamera&) { c.GetCurrentPartialScanDescriptor(); },
        [&](ModeCamera&) { c.GetAvailableVideoModes(); },
        [&](ModeCamera&) { c.IsVideoModeAvailable(0); },
        [&](ModeCamera&) { c.GetCurrentVideoMode(); },
        [&](ModeCamera&) { c.GetMonochromatic(); },
        [&](ModeCamera&) { c.GetLineGrouping(); },
        [&](ModeCamera&) { c.GetPacketSizeUnitInfo(); },
        [&](ModeCamera&) { c.GetLinePeriodUnitInfo(); },
        [&](ModeCamera&) { c.GetFrameRateUnitInfo(); },
        [&](ModeCamera&) { m.GetADCResolution(), m.GetMaxADCResolution(), m.GetMinADCResolution(); },
        [&](ModeCamera&) { m.GetAvailableADCResolutions(); },
        [&](ModeCamera&) { m.GetAvailableColorCoding(), m.GetCurrentColorCoding(); },
        [&](ModeCamera&) { m.GetChunkDataAvailable(), m.GetEnableChunkData(), m.GetChunkDataMask(); },
        [&](ModeCamera&) { m.GetEnabledChunkDataFields(); },
        [&](ModeCamera&) { m.GetFrameRate(), m.GetMaxFrameRate(), m.GetMinFrameRate(); },
        [&](ModeCamera&) { m.GetImageSize(), m.GetImageSizeX(), m.GetImageSizeY(), m.GetGeometryBlock(); },
        [&](ModeCamera&) { m.GetImageStart(), m.GetImageStartX(), m.GetImageStartY(); },
        [&](ModeCamera&) { m.GetImageGeometryInfo(); },
        [&](ModeCamera&) { m.GetLinePeriod(), m.GetMaxLinePeriod(), m.GetMinLinePeriod(); },
        [&](ModeCamera&) { m.GetPacketSize(), m.GetMaxPacketSize(), m.GetMinPacketSize(); },
        [&](ModeCamera&) { m.GetPreserveRates(), m.GetDisableOverlap(); },
        [&](ModeCamera&) { m.GetLightMeterROIStart(), m.GetLightMeterROISize(), m.GetLightMeterROIStartX(); },
        [&](ModeCamera&) { m.GetAvailableVerticalBinnings(), m.GetAvailableHorizontalBinnings(); },
        [&](ModeCamera&) { m.GetVerticalBinning(), m.GetHorizontalBinning(); },
        [&](ModeCamera&) { m.GetBinningModeAvailable(), m.GetAvailableBinningModes(), m.GetBinningMode(); },
        [&](ModeCamera&) { m.GetFrameCombinerAvailable(), m.GetMaxFrameCombinerSize(), m.GetFrameCombinerSize(); },
        [&](ModeCamera&) { m.GetShutterFloor(), m.GetMaxShutterFloor(), m.GetMinShutterFloor(); },
        [&](ModeCamera&) { m.GetExposureModeAvailable(), m.GetAvailableExposureModes(), m.GetExposureMode(); },
        [&](ModeCamera&) { m.GetAvailablePolarizedOutputs(), m.GetPolarizedOutput(); },
        [&](ModeCamera&) { m.GetDualVideoOutputEnable(), m.GetDualPolarizedOutput(); },
        [&](ModeCamera&) { m.GetProfilometerMode(), m.GetDequarteredMode(), m.GetIsometricBinning(); },
    };
    // Since(mark) returns every transaction after the mark, reads included. A size of 0 therefore
    // means the group was answered entirely from the library's cache.
    for (size_t i = 0; i < getters.size(); ++i) {
        const size_t mark = camera.Mark();
        getters[i](camera);
        EXPECT_EQ(camera.Since(mark).size(), 0u) << "getter " << i;
    }
    // The binning properties are read from the camera every time.
    const size_t mark = camera.Mark();
    // These two getters are the exceptions: the check below expects exactly one transaction from
    // each.
    m.GetAvailableBinningProperties();
    m.GetEnabledBinningProperties();
    EXPECT_EQ(camera.Since(mark).size(), 2u);
}

TEST(EveryGetter, ReadsTheCameraWithTheRegisterCacheOff)
{
    ModeCamera camera(OneMode(RichMode()), RichPeripherals());
    PartialScanDescriptor& mode = camera.Current();
    // Poke changes the simulator's registers directly, bypassing the library. Its cache keeps the
    // values it read earlier, which is what the first expectation shows.
    camera.Poke(0, SimBlock::PacketSize, 7u << 16);
    camera.Poke(0, SimBlock::Size, 0x01000100);
    EXPECT_NE(mode.GetPacketSize(), 7);
    // With the cache off, the next getters must read the poked registers. The test expects the
    // packet size to read back as 7 and the height as 256.
    GlobalOptions::SetRegisterCacheEnabled(false);
    EXPECT_EQ(mode.GetPacketSize(), 7);
    EXPECT_EQ(mode.GetImageSizeY(), 256);
}

} // namespace
