/*
 * Tests the chunk-data settings of a partial-scan mode against a simulated camera. Each test takes
 * a mark on the camera's transaction log, calls the mode, then checks what was written since the
 * mark. The first fixture reads the 64-bit field mask straight from the simulated block. The
 * second fixture checks the sizes the video controller derives for a grouped-line camera.
 */
#include "ModeCamera.h"

#include "core/Exception.h"

#include <gtest/gtest.h>

namespace {

using namespace VynVideoTest;
namespace SimBlock = CVynUSB3::Sim::ModeBlock;

class ChunkDataMode : public testing::Test {
protected:
    // Members initialise in declaration order, so camera must stay declared before mode, which
    // binds to the descriptor camera.Current() returns.
    ChunkDataMode() : camera(OneMode(RichMode()), RichPeripherals()), mode(camera.Current()) {}

    uint64_t CameraMask()
    {
        // Joins the two 32-bit halves of the mask, with the word at ChunkMask + 4 as the high
        // half. FrameNumber plus LineNumber reads back as 0x80000000 in both halves, which gives
        // bits 63 and 31.
        return static_cast<uint64_t>(camera.Peek(0, SimBlock::ChunkMask + 4)) << 32 |
               camera.Peek(0, SimBlock::ChunkMask);
    }
    // The 8-byte mask writes since a mark.
    size_t MaskWrites(size_t mark)
    {
        size_t writes = 0;
        // Counts only block writes to the mask register that carry 8 bytes, so scalar writes and
        // block writes elsewhere are ignored.
        for (const Transaction& entry : camera.Since(mark))
            if (entry.kind == TransactionKind::WriteBlock &&
                entry.address == camera.BlockRegister(0, SimBlock::ChunkMask) && entry.data.size() == 8)
                ++writes;
        return writes;
    }

    ModeCamera camera;
    PartialScanDescriptor& mode;
};

TEST_F(ChunkDataMode, TheFieldListIsWrittenAsOneLittleEndianBlockAndOnlyWhenItChanges)
{
    size_t mark = camera.Mark();
    // Setting an empty list when no field is enabled is a no-op and sends nothing.
    mode.SetEnabledChunkDataFields(Array<ChunkDataField>());
    EXPECT_EQ(camera.WriteCount(mark), 0u);

    const Array<ChunkDataField> fields{ChunkDataField::FrameNumber, ChunkDataField::LineNumber};
    mark = camera.Mark();
    mode.SetEnabledChunkDataFields(fields);
    EXPECT_EQ(MaskWrites(mark), 1u);
    EXPECT_EQ(CameraMask(), (1ull << 63) | (1ull << 31));
    // WritesTo does not list the 8-byte mask write, so the single entry at 0x7C is the only other
    // write the change causes.
    EXPECT_EQ(camera.WritesTo(0, mark), (std::vector<BlockWrite>{{0x7C, 0x40000000}}));
    EXPECT_EQ(camera.formatChanges, 1);

    mark = camera.Mark();
    // The same list again matches the cached mask, so nothing is written.
    mode.SetEnabledChunkDataFields(fields);
    EXPECT_EQ(camera.WriteCount(mark), 0u);
    const Array<ChunkDataField> enabled = mode.GetEnabledChunkDataFields();
    ASSERT_EQ(enabled.Count(), 2u);
    // The getter returns the fields in the order they were set.
    EXPECT_EQ(enabled[1], ChunkDataField::LineNumber);
}

TEST_F(ChunkDataMode, AFieldTheCameraCannotSendIsNamed)
{
    const size_t mark = camera.Mark();
    ExpectError<InvalidOperationException>(
        [&] {
            mode.SetEnabledChunkDataFields(Array<ChunkDataField>{ChunkDataField::FrameNumber,
                                                                 ChunkDataField::LineInputStatus});
        },
        L"LineInputStatus unavailable.");
    ExpectError<InvalidOperationException>([&] { mode.EnableChunkDataField(ChunkDataField::FrameBurstNumber); },
                                           L"FrameBurstNumber unavailable.");
    // The list is checked whole before any write, so the valid FrameNumber in the refused list is
    // not written either.
    EXPECT_EQ(camera.WriteCount(mark), 0u);
}

TEST_F(ChunkDataMode, EncoderPositionsTravelInPairs)
{
    mode.EnableChunkDataField(ChunkDataField::FrameEncoderPosition32);
    // One encoder field sets two mask bits, 57 and 61, and disabling its 16-bit partner clears
    // both.
    EXPECT_EQ(CameraMask(), (1ull << 57) | (1ull << 61));
    EXPECT_TRUE(mode.HasChangeMark());
    mode.DisableChunkDataField(ChunkDataField::FrameEncoderPosition16);
    EXPECT_EQ(CameraMask(), 0u);
    const size_t mark = camera.Mark();
    mode.DisableChunkDataField(ChunkDataField::FrameEncoderPosition16);
    EXPECT_EQ(camera.WriteCount(mark), 0u);
    // After a call that writes nothing, HasChangeMark reports false.
    EXPECT_FALSE(mode.HasChangeMark());
}

TEST_F(ChunkDataMode, WhileChunkDataIsOffTheFieldsAreWrittenWithoutACommand)
{
    size_t mark = camera.Mark();
    mode.SetEnableChunkData(false);
    // Turning chunk data off writes 0 at 0x78 and then the same 0x7C write the field change sends.
    EXPECT_EQ(camera.WritesTo(0, mark), (std::vector<BlockWrite>{{0x78, 0}, {0x7C, 0x40000000}}));
    EXPECT_FALSE(mode.GetEnableChunkData());

    // What the camera sends per frame does not change, so no command goes
    // with the fields: the camera takes them as they come.
    mark = camera.Mark();
    mode.SetEnabledChunkDataFields(Array<ChunkDataField>{ChunkDataField::FrameTimeStamp});
    EXPECT_EQ(MaskWrites(mark), 1u);
    // With chunk data off, the mask goes out as its block write alone and no 0x7C write follows.
    EXPECT_EQ(camera.WritesTo(0, mark).size(), 0u);
    EXPECT_FALSE(camera.Unapplied());
    EXPECT_EQ(CameraMask(), 1ull << 62);
    // Turning chunk data back on keeps the field list set while it was off and leaves nothing
    // pending.
    mode.SetEnableChunkData(true);
    EXPECT_FALSE(camera.Unapplied());
    EXPECT_EQ(mode.GetEnabledChunkDataFields().Count(), 1u);
}

TEST(ChunkDataModeWithoutPeripheral, IsUnavailableEvenWhenTheModeOffersIt)
{
    ModeCamera camera(OneMode(RichMode()));
    PartialScanDescriptor& mode = camera.Current();
    // RichMode is paired here with no peripherals, so the mode reports chunk data unavailable.
    EXPECT_FALSE(mode.GetChunkDataAvailable());
    ExpectError<InvalidOperationException>([&] { mode.GetEnableChunkData(); }, L"ChunkData unavailable.");
    // Enabling a field fails with the same peripheral-level message, not a per-field one.
    ExpectError<InvalidOperationException>([&] { mode.EnableChunkDataField(ChunkDataField::FrameNumber); },
                                           L"ChunkData unavailable.");
}

} // namespace

namespace {

// A monochrome camera grouping lines by 2, with a peripheral that groups
// them (N = 2 bytes per field), showing 1000 lines of mode 0.
class ChunkSizesOfTheCurrentMode : public testing::Test {
protected:
    static SimVideo Video()
    {
        VideoModeModel mode = RichMode();
        mode.sizeX = 1024;
        mode.sizeY = 1000;
        SimVideo video = OneMode(mode);
        // Only the video side declares line grouping of 2; the peripheral keeps a grouping of 1.
        video.extendedInquiry = CVynUSB3::Sim::VideoRegister::HasLineGrouping;
        video.lineGrouping = 2;
        return video;
    }
    static SimVideoPeripherals Peripherals()
    {
        SimVideoPeripherals peripherals = RichPeripherals();
        peripherals.chunkData->lineGrouping = 1;
        return peripherals;
    }

    ChunkSizesOfTheCurrentMode() : camera(Video(), Peripherals()) {}

    ModeCamera camera;
};

TEST_F(ChunkSizesOfTheCurrentMode, GroupedLinesAreHalvedOnlyWithoutVerticalBinning)
{
    PartialScanDescriptor& mode = camera.Current();
    mode.SetEnabledChunkDataFields(
        Array<ChunkDataField>{ChunkDataField::FrameNumber, ChunkDataField::FrameTimeStamp, ChunkDataField::LineNumber});
    ASSERT_TRUE(camera.controller.GetMonochromatic());
    EXPECT_EQ(camera.controller.GetEnabledChunkDataMask(), (1ull << 63) | (1ull << 62) | (1ull << 31));
    // GetChunkDataSize counts all 1000 lines at 2 bytes each, plus 4 bytes: 2004.
    EXPECT_EQ(camera.controller.GetChunkDataSize(), 2u * 1000 + 4);
    const ChunkSizes grouped = camera.controller.GetChunkSizes();
    // GetChunkSizes counts grouped lines instead: 1000 / 2 = 500 lines, 2 × 500 + 4 = 1004 in
    // total.
    EXPECT_EQ(grouped, (ChunkSizes{2 * 500 + 4, 4, 500, 2, 0}));

    mode.SetVerticalBinning(2);
    mode.SetImageSizeY(500);
    // Under vertical binning 2 the 500 lines are not halved again.
    EXPECT_EQ(camera.controller.GetChunkSizes().lines, 500u);
    mode.SetVerticalBinning(1);
    // Without binning the same 500 lines are grouped by 2 into 250.
    EXPECT_EQ(camera.controller.GetChunkSizes().lines, 250u);
}

} // namespace
