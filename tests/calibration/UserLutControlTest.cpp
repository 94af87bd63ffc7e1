// The user LUTs through the simulated camera: geometry and writable tables,
// the table select, stored and volatile writes with their addresses and
// transaction counts, the refusals, the float forms and the curve-file form.

#include "LutCurveBytes.h"
#include "UserLutCamera.h"
#include "core/TempDirectory.h"

#include "calibration/LutCurveSampler.h"
#include "calibration/UserLutPacking.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using namespace VynLutTest;
namespace ULR = CVynUSB3::Sim::UserLutRegister;

namespace {

// 16 entries, 2 channels, 2 bytes per entry, 12 bits; tables 0 to 4, 0 and
// 1 writable, volatile writes.
SimUserLut SmallLut(uint32_t control = 0xC0001300)
{
    // The geometry word comes first and the control word second; callers pass another control word
    // to change the table range, the writable set or volatile support while the 16-entry,
    // 2-channel, 12-bit geometry stays.
    return {0x0010120C, control};
}

// Keeps, in log order, the block writes whose start address lies in [from, to); quadlet writes
// such as the table select are dropped, so a check on the result sees only table data that reached
// the camera.
std::vector<Transaction> BlockWritesIn(const std::vector<Transaction>& writes, uint32_t from, uint32_t to)
{
    std::vector<Transaction> blocks;
    for (const Transaction& t : writes)
        if (t.kind == TransactionKind::WriteBlock && t.address >= from && t.address < to)
            blocks.push_back(t);
    return blocks;
}

std::vector<uint32_t> Zeros(size_t count)
{
    return std::vector<uint32_t>(count, 0);
}

} // namespace

TEST(UserLutControl, ReadsGeometryAndWritableTablesFromTheCamera)
{
    UserLutCamera rig(SimUserLut{0x10001210, 0xC0000300});
    EXPECT_TRUE(rig.lut.GetAvailable());
    EXPECT_EQ(rig.lut.GetNumberOfLuts(), 4u);
    EXPECT_EQ(rig.lut.GetNumberOfChannels(), 2u);
    EXPECT_EQ(rig.lut.GetLutLength(), 4096u);
    EXPECT_EQ(rig.lut.GetLutWidth(), 16u);
    EXPECT_FALSE(rig.lut.GetVolatileAvailable());
    // LutWritable answers every index from 0 to 4, the first two writable; 5 is the first index
    // that throws, and the exception names the argument.
    const bool writable[] = {true, true, false, false, false};
    for (uint8_t index = 0; index < 5; ++index)
        EXPECT_EQ(rig.lut.LutWritable(index), writable[index]) << int{index};
    try {
        rig.lut.LutWritable(5);
        ADD_FAILURE() << "no error";
    } catch (const ArgumentOutOfRangeException& error) {
        EXPECT_STREQ(error.GetArgumentName(), L"index");
    }
}

// The select comes first (bits 3..0 of the control word), then each
// channel at its offset in bank 8; the camera keeps what it was sent.
TEST(UserLutControl, StoredWriteSelectsTheTableThenWritesEachChannel)
{
    UserLutCamera rig(SmallLut());
    // One array of 16 values goes to both channels of SmallLut, as the GetTable check below shows.
    const std::vector<uint32_t> values = LutRamp(16, 4095, 273);
    // Mark records the log position, so Writes(mark) returns only the transactions of the Write
    // that follows.
    const uint64_t mark = rig.Mark();
    rig.lut.Write(1, values.data(), values.size());
    const auto writes = rig.Writes(mark);
    // One select quadlet and one block per channel: 16 entries of 2 bytes fit in a single block.
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0].kind, TransactionKind::WriteQuadlet);
    EXPECT_EQ(writes[0].address, rig.Model().AddressOf(ULR::Control));
    // SmallLut's control word 0xC0001300 with table 1 in the select bits gives 0xC0001301.
    EXPECT_EQ(writes[0].value, 0xC0001301u);
    EXPECT_EQ(writes[1].address, rig.Model().GetStoredAddress());
    // Channel 1 starts one channel's bytes after channel 0: 16 entries × 2 bytes = 32.
    EXPECT_EQ(writes[2].address, rig.Model().GetStoredAddress() + 16 * 2);
    EXPECT_EQ(rig.Model().GetSelected(), 1u);
    EXPECT_EQ(rig.Model().GetTable(1), (std::vector<std::vector<uint32_t>>{values, values}));
    // Selecting another table keeps the first one in the camera.
    rig.lut.Write(0, Zeros(16).data(), 16);
    EXPECT_EQ(rig.Model().GetTable(1), (std::vector<std::vector<uint32_t>>{values, values}));
}

// Each channel of B bytes costs ceil(B / largest block) block writes, the
// address advancing by each piece.
TEST(UserLutControl, StoredChannelsGoInTheLargestBlocks)
{
    // The largest block size is read back from the device for each packet size rather than derived
    // from packetBytes.
    for (uint32_t packetBytes : {1024u, 512u, 200u}) {
        SCOPED_TRACE(packetBytes);
        UserLutCamera rig(SimUserLut{}, packetBytes);
        const uint32_t length = rig.lut.GetLutLength();
        const std::vector<uint32_t> red = LutRamp(length, 4095, 3), green = LutRamp(length, 4095, 5),
                                    blue = LutRamp(length, 4095, 7);
        const uint64_t mark = rig.Mark();
        rig.lut.Write(2, red.data(), green.data(), blue.data(), length);
        const uint32_t channelBytes = length * 2;
        const uint32_t block = rig.device.GetMaxWriteBlockBytes();
        const uint32_t stored = rig.Model().GetStoredAddress();
        const auto blocks = BlockWritesIn(rig.Writes(mark), stored, stored + 3 * channelBytes);
        // Each channel is split on its own; for example, a 512-byte channel with 200-byte blocks
        // takes ceil(512 / 200) = 3 pieces, so 9 for three channels.
        ASSERT_EQ(blocks.size(), 3 * ((channelBytes + block - 1) / block));
        uint32_t expected = stored;
        // The expected address runs on across channel boundaries, so the pieces must be
        // contiguous, with channel c starting at stored + c × channelBytes.
        for (const Transaction& piece : blocks) {
            EXPECT_EQ(piece.address, expected);
            expected += static_cast<uint32_t>(piece.data.size());
        }
        EXPECT_EQ(rig.Model().GetTable(2), (std::vector<std::vector<uint32_t>>{red, green, blue}));
    }
}

// A volatile write goes on during acquisition: per channel its pointer set
// to 0, then every piece to its one data port. A stored write selects the
// table and then refuses.
TEST(UserLutControl, VolatileWritesStreamIntoTheWorkingTableWhileAcquiring)
{
    UserLutCamera rig(SimUserLut{}, 200);
    const uint32_t length = rig.lut.GetLutLength();
    const std::vector<uint32_t> red = LutRamp(length, 4095, 11), green = LutRamp(length, 4095, 13),
                                blue = LutRamp(length, 4095, 17);
    // While the simulated camera acquires, volatile writes go through and stored writes are
    // refused.
    rig.SetAcquiring(true);
    uint64_t mark = rig.Mark();
    rig.lut.VolatileWrite(red.data(), green.data(), blue.data(), length);
    const auto writes = rig.Writes(mark);
    // Pieces per channel: ceil(channel bytes / largest block), the same split as for stored
    // writes.
    const size_t pieces = (length * 2 + rig.device.GetMaxWriteBlockBytes() - 1) / rig.device.GetMaxWriteBlockBytes();
    // Each channel costs one pointer quadlet plus its pieces, in channel order; with 3 pieces that
    // is 3 × (1 + 3) = 12 transactions.
    ASSERT_EQ(writes.size(), 3 * (1 + pieces));
    for (uint32_t c = 0; c < 3; ++c) {
        const Transaction& pointer = writes[c * (1 + pieces)];
        EXPECT_EQ(pointer.kind, TransactionKind::WriteQuadlet);
        EXPECT_EQ(pointer.address, rig.Model().GetPointerAddress(c));
        EXPECT_EQ(pointer.value, 0u);
        // Every piece of one channel goes to the same port address; unlike a stored write, the
        // address does not step.
        for (size_t p = 1; p <= pieces; ++p)
            EXPECT_EQ(writes[c * (1 + pieces) + p].address, rig.Model().GetPortAddress(c));
    }
    EXPECT_EQ(rig.Model().GetWorkingTable(), (std::vector<std::vector<uint32_t>>{red, green, blue}));

    mark = rig.Mark();
    ExpectError<InvalidOperationException>([&] { rig.lut.Write(1, red.data(), length); },
                                           L"Cannot write LUTs during acquisition.");
    // The select quadlet is the only logged transaction: the refusal comes after the select and
    // before any data.
    const auto refused = rig.Writes(mark);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].address, rig.Model().AddressOf(ULR::Control));
    // Stored table 1 keeps its three zero channels, so nothing of the refused write landed.
    EXPECT_EQ(rig.Model().GetTable(1), (std::vector<std::vector<uint32_t>>(3, Zeros(length))));
}

TEST(UserLutControl, RefusesWritesItCannotCarryOut)
{
    // Sixteen zeros match SmallLut's length, so only the wrong-length case breaks the length rule.
    const std::vector<uint32_t> sixteen = Zeros(16);
    const uint32_t* data = sixteen.data();
    struct Case {
        const char* name;
        SimUserLut config;
        std::function<void(UserLutControl&)> write;
        const wchar_t* message;
    };
    const Case cases[] = {
        {"index above the tables", SmallLut(), [data](UserLutControl& l) { l.Write(5, data, 16); },
         L"Invalid value for argument LutIndex: Argument LutIndex out of range: Invalid value 5: LutIndex must not "
         L"exceed 4."},
        // 16 tables, all writable: 16 would select table 0 through the 4-bit field.
        {"index beyond the select field", SimUserLut{0x0010120C, 0xFFFF1F00},
         [data](UserLutControl& l) { l.Write(16, data, 16); },
         L"Invalid value for argument LutIndex: Argument LutIndex out of range: Invalid value 16: LutIndex must not "
         L"exceed 15."},
        {"table not writable", SmallLut(), [data](UserLutControl& l) { l.Write(2, data, 16); }, L"Lut 2 not accessible."},
        {"RGB on two channels", SmallLut(), [data](UserLutControl& l) { l.Write(1, data, data, data, 16); },
         L"RGB lut unavailable."},
        {"volatile RGB on two channels", SmallLut(), [data](UserLutControl& l) { l.VolatileWrite(data, data, data, 16); },
         L"RGB lut unavailable."},
        {"no volatile writes", SmallLut(0xC0000300), [data](UserLutControl& l) { l.VolatileWrite(data, 16); },
         L"Volatile write not available on this device."},
        {"wrong length", SmallLut(), [data](UserLutControl& l) { l.VolatileWrite(data, 15); },
         L"Invalid value for argument Array: Array length must be 16."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh camera, so no write from one case shows up in the next.
        UserLutCamera rig(c.config);
        const uint64_t mark = rig.Mark();
        EXPECT_EQ(MessageOf([&] { c.write(rig.lut); }), c.message);
        // Only block writes are counted: none may reach the camera in any refused case, and a
        // select quadlet does not fail this check.
        EXPECT_TRUE(BlockWritesIn(rig.Writes(mark), 0, 0xFFFFFFFF).empty());
    }

    // A camera built without the user LUT register: GetAvailable is false, and both a geometry
    // read and a write throw the same message.
    UserLutCamera without(std::nullopt);
    EXPECT_FALSE(without.lut.GetAvailable());
    ExpectError<InvalidOperationException>([&] { without.lut.GetLutLength(); },
                                           L"UserLutParameters control not available.");
    ExpectError<InvalidOperationException>([&] { without.lut.Write(0, data, 16); },
                                           L"UserLutParameters control not available.");
}

// Floats scale to the width; a bad float in a later channel leaves the
// channels before it written.
TEST(UserLutControl, FloatFormsScaleAndStopAtTheFirstBadChannel)
{
    UserLutCamera rig(SimUserLut{});
    const uint32_t length = rig.lut.GetLutLength();
    std::vector<float> red(length, 1.0f), green(length, 0.5f), blue(length, 0.0f);
    // At the 12-bit width, 1.0 gives 4095 and 0.5 gives 2047.5, which rounds up to 2048.
    rig.lut.Write(1, red.data(), green.data(), blue.data(), length);
    EXPECT_EQ(rig.Model().GetTable(1),
              (std::vector<std::vector<uint32_t>>{std::vector<uint32_t>(length, 4095),
                                                  std::vector<uint32_t>(length, 2048), Zeros(length)}));

    // The NaN in green's entry 7 breaks the 0-to-1 range rule.
    green[7] = std::nanf("");
    const std::vector<float> quarter(length, 0.25f);
    // Table 2 is first filled with 0.25 × 4095 = 1023.75, rounded to 1024, so the failed write
    // below shows which channels it reached.
    rig.lut.Write(2, quarter.data(), length);
    EXPECT_EQ(MessageOf([&] { rig.lut.Write(2, red.data(), green.data(), blue.data(), length); }),
              L"Invalid value for argument Array: Argument Array out of range: All LUT values must be between 0 and 1.");
    const auto table = rig.Model().GetTable(2);
    // Red was written before green was checked, so channel 0 holds 4095, while green keeps the
    // 1024 from the quarter write.
    EXPECT_EQ(table[0], std::vector<uint32_t>(length, 4095));
    EXPECT_EQ(table[1], std::vector<uint32_t>(length, 1024));
}

// A channel whose start would pass the 16-bit offset is refused rather than
// written over channel 0.
TEST(UserLutControl, RefusesAChannelBeyondTheOffsetRange)
{
    // 32768 entries × 2 bytes = 0x10000 bytes: channel 0 fills offsets 0 to 0xFFFF, and channel 1
    // would start at 0x10000, one past the 16-bit range.
    UserLutCamera rig(SimUserLut{0x80001210, 0xC0000300}); // 32768 entries of 2 bytes, 2 channels
    const std::vector<uint32_t> values = LutRamp(32768, 65535, 3);
    const uint64_t mark = rig.Mark();
    EXPECT_EQ(MessageOf([&] { rig.lut.Write(0, values.data(), values.size()); }),
              L"LUT channel 1 lies beyond the camera's table area.");
    const uint32_t block = rig.device.GetMaxWriteBlockBytes();
    // Only channel 0's blocks reach the camera, ceil(0x10000 / block) of them.
    EXPECT_EQ(BlockWritesIn(rig.Writes(mark), 0, 0xFFFFFFFF).size(), (0x10000 + block - 1) / block);
    const auto table = rig.Model().GetTable(0);
    EXPECT_EQ(table[0], values);
    EXPECT_EQ(table[1], Zeros(32768));
}

// A curve file written here, loaded and written to the camera, reads back
// from the camera's table as the sampled curves.
TEST(UserLutControl, CurveFileReadsBackAsTheSampledCurves)
{
    TempDirectory dir;
    const LutCurve degenerate = {{0.0f, 0.0f, 2}, {0.5f, 0.5f, 0}, {1.0f, 1.0f, 2}};
    const LutCurve bump = {{0.0f, 0.0f, 2}, {0.2f, 0.9f, 0}, {0.7f, 0.6f, 0}, {1.0f, 0.1f, 2}};
    // The file's channel order is the straight line from 0 to 1, then the degenerate curve, then
    // the bump.
    const std::vector<LutCurve> curves = {StraightLutCurve(0.0f, 1.0f), degenerate, bump};
    dir.Write("three.lut", LutCurveBytes::Of(curves));
    dir.Write("one.lut", LutCurveBytes::Of({degenerate}));
    // Bytes built by hand from a header and a single curve rather than by Of; the load below
    // refuses them as unparsable.
    dir.Write("broken.lut", LutCurveBytes().Header(1, 2).Curve(degenerate).Bytes());

    UserLutCamera rig(SimUserLut{});
    const uint32_t length = rig.lut.GetLutLength();
    rig.lut.Write(3, dir.WidePath("three.lut").c_str());
    const auto table = rig.Model().GetTable(3);
    ASSERT_EQ(table.size(), 3u);
    for (size_t c = 0; c < 3; ++c) {
        const std::vector<float> samples = SampleLutCurve(length, curves[c]);
        // Each channel must equal its curve as sampled at the table length by the library's own
        // sampler and scaled to 12 bits by its float conversion.
        EXPECT_EQ(table[c], UserLutValuesOfFloats(samples.data(), samples.size(), 12)) << "channel " << c;
    }
    // The identity line and the degenerate quadratic are x itself.
    for (uint32_t i = 0; i < length; i += 97) {
        // For example, the last entry, i = length − 1, gives 4095; the 0.5 allows for rounding to
        // a whole value and the 1e-3 for float error.
        const double ideal = 4095.0 * i / (length - 1);
        EXPECT_NEAR(table[0][i], ideal, 0.5 + 1e-3) << i;
        EXPECT_NEAR(table[1][i], ideal, 0.5 + 1e-3) << i;
    }

    EXPECT_EQ(MessageOf([&] { rig.lut.Write(1, dir.WidePath("one.lut").c_str()); }),
              L"Incorrect number of channels. Camera expects 3 channels, but lut file has 1 channels.");
    EXPECT_EQ(MessageOf([&] { rig.lut.Write(1, dir.WidePath("broken.lut").c_str()); }),
              L"Unable to parse input file.");
    // A missing file gets the same message as a malformed one.
    EXPECT_EQ(MessageOf([&] { rig.lut.Write(1, dir.WidePath("missing.lut").c_str()); }),
              L"Unable to parse input file.");
}
