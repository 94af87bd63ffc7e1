/*
 * Tests the chunk-data field table (names, mask bits and the pairing of 32-bit encoder fields with
 * their 16-bit ones), the rule that halves the line count for grouped lines, and ChunkDataControl
 * against a simulated camera. The control covers part sizes, parsing within the part's bounds,
 * listing and setting the time stamp exponent, reading the time stamp, and saving and loading the
 * exponent as XML. Each control test builds a camera with only the chunk-data peripheral and calls
 * InquireAvailable before anything else.
 */
#include "VideoCamera.h"

#include "core/XmlConvert.h"
#include "video/ChunkDataControl.h"
#include "video/ChunkDataFields.h"
#include "video/ChunkSizes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

using namespace VynVideoTest;

namespace {

using F = ChunkDataField;

constexpr uint64_t Bit(unsigned index)
{
    return uint64_t{1} << index;
}

TEST(ChunkDataFields, NamesBitsAndTheEncoderPairs)
{
    struct Case {
        F field;
        const wchar_t* name;
        unsigned bit;
    };
    const Case cases[] = {
        {F::FrameNumber, L"FrameNumber", 63},
        {F::FrameTimeStamp, L"FrameTimeStamp", 62},
        {F::FrameEncoderPosition16, L"FrameEncoderPosition16", 61},
        {F::FrameEncoderPosition32, L"FrameEncoderPosition32", 57},
        {F::FrameInputStatus, L"FrameInputStatus", 60},
        {F::FrameBurstNumber, L"FrameBurstNumber", 59},
        {F::FrameSequencerPage, L"FrameSequencerPage", 58},
        {F::FrameRawStream, L"FrameRawStream", 32},
        {F::LineNumber, L"LineNumber", 31},
        {F::LineEncoderPosition16, L"LineEncoderPosition16", 30},
        {F::LineEncoderPosition32, L"LineEncoderPosition32", 28},
        {F::LineInputStatus, L"LineInputStatus", 29},
    };
    uint64_t all = 0;
    for (const Case& c : cases) {
        EXPECT_STREQ(ChunkDataFieldName(c.field), c.name);
        EXPECT_EQ(ChunkDataFieldFromName(c.name), c.field);
        EXPECT_EQ(ChunkDataFieldMask(c.field), Bit(c.bit));
        all |= Bit(c.bit);
    }
    // Id 12 lies past the last field and has an empty name.
    EXPECT_STREQ(ChunkDataFieldName(static_cast<F>(12)), L"");
    // Name lookup is case-sensitive, so a lowercase name is refused.
    ExpectError<ArgumentException>([] { ChunkDataFieldFromName(L"framenumber"); }, L"Invalid ChunkDataField id.");

    // Every field back in id order; bits of no field are dropped.
    const Array<F> fields = ChunkDataMaskToFields(all | Bit(40) | Bit(0));
    ASSERT_EQ(fields.Count(), 12u);
    for (uint32_t id = 0; id < 12; ++id)
        EXPECT_EQ(fields[id], static_cast<F>(id));

    // A 32-bit encoder position brings its 16-bit field; id 12 is ignored.
    EXPECT_EQ(FieldsToMask({F::FrameEncoderPosition32, static_cast<F>(12)}), Bit(57) | Bit(61));
    EXPECT_EQ(FieldsToMask({F::LineEncoderPosition32}), Bit(28) | Bit(30));
    const uint64_t enabled = WithChunkField(Bit(63), F::FrameEncoderPosition32);
    EXPECT_EQ(enabled, Bit(63) | Bit(57) | Bit(61));
    // Removing a 16-bit encoder field also removes the 32-bit field that depends on it, for frame
    // and line positions alike.
    EXPECT_EQ(WithoutChunkField(enabled, F::FrameEncoderPosition16), Bit(63));
    EXPECT_EQ(WithoutChunkField(Bit(28) | Bit(30) | Bit(31), F::LineEncoderPosition16), Bit(31));
    // Disabling the 32-bit field keeps the 16-bit one.
    EXPECT_EQ(WithoutChunkField(enabled, F::FrameEncoderPosition32), Bit(63) | Bit(61));
}

TEST(ChunkSizes, LineCountHalvesOnlyForGroupedMonochromeOrRawLinesWithoutVerticalBinning)
{
    // This baseline halves 1000 lines to 500: grouping is supported with value 2, the camera is
    // monochrome, and vertical binning is 1. Each case below changes one input from it.
    LineGroupingInputs grouped;
    grouped.peripheralSupportsGrouping = true;
    grouped.groupingValue = 2;
    grouped.monochrome = true;
    grouped.hasBinning = true;
    grouped.verticalBinning = 1;
    EXPECT_EQ(GroupedChunkLines(1000, grouped), 500u);

    struct Case {
        const char* what;
        void (*change)(LineGroupingInputs&);
        uint64_t lines;
    };
    // With no binning at all, a vertical binning of 2 is ignored and the lines still halve. Of the
    // colour codings only Raw 8 and Raw 16 halve; RGB and Raw 12 do not. The comma operator lets
    // one lambda set two inputs.
    const Case cases[] = {
        {"vertical binning 2", [](LineGroupingInputs& in) { in.verticalBinning = 2; }, 1000},
        {"no binning at all", [](LineGroupingInputs& in) { in.hasBinning = false, in.verticalBinning = 2; }, 500},
        {"grouping value 1", [](LineGroupingInputs& in) { in.groupingValue = 1; }, 1000},
        {"peripheral without grouping", [](LineGroupingInputs& in) { in.peripheralSupportsGrouping = false; }, 1000},
        {"colour camera, RGB", [](LineGroupingInputs& in) { in.monochrome = false, in.coding = ColorCoding::RGB24; },
         1000},
        {"colour camera, Raw 8", [](LineGroupingInputs& in) { in.monochrome = false, in.coding = ColorCoding::Raw8; },
         500},
        {"colour camera, Raw 16", [](LineGroupingInputs& in) { in.monochrome = false, in.coding = ColorCoding::Raw16; },
         500},
        {"colour camera, Raw 12", [](LineGroupingInputs& in) { in.monochrome = false, in.coding = ColorCoding::Raw12; },
         1000},
    };
    for (const Case& c : cases) {
        LineGroupingInputs inputs = grouped;
        c.change(inputs);
        EXPECT_EQ(GroupedChunkLines(1000, inputs), c.lines) << c.what;
    }
}

SimVideoPeripherals ChunkCamera(SimChunkData chunk)
{
    SimVideoPeripherals peripherals;
    peripherals.chunkData = chunk;
    return peripherals;
}

SimChunkData AllFields(uint32_t bytesPerField)
{
    SimChunkData chunk;
    chunk.bytesPerField = bytesPerField;
    // Bits 63..57, 32 and 31..28 make up the twelve field bits from the table above, so every
    // field is offered.
    chunk.offeredFields = 0xFE000001F0000000ull | Bit(32);
    chunk.rawStreamSize = 96;
    return chunk;
}

TEST(ChunkDataControl, SizesCountNBytesPerFieldAndTheRawStreamOnce)
{
    VideoCamera sim(ChunkCamera(AllFields(2)));
    ChunkDataControl chunk(&sim.device);
    chunk.InquireAvailable();
    EXPECT_EQ(chunk.GetAvailableFields().Count(), 12u);

    const uint64_t mask = FieldsToMask({F::FrameNumber, F::FrameTimeStamp, F::LineNumber, F::LineEncoderPosition16});
    // For N = 2, two frame fields give 4 bytes and two line fields give 4 bytes per line. The
    // expected tuple is total 4 + 1000 × 4 = 4004, then 4, 1000, 4 and no raw stream.
    EXPECT_EQ(chunk.GetChunkSizes(mask, 1000), (ChunkSizes{4004, 4, 1000, 4, 0}));
    // FrameEncoderPosition32 sets bits 57 and 61: two frame fields more.
    const uint64_t withRaw = WithChunkField(WithChunkField(mask, F::FrameEncoderPosition32), F::FrameRawStream);
    // Four frame fields give 8 bytes. The raw stream is not counted as an N-byte field and adds
    // its 96 bytes once, so the total is 8 + 4000 + 96.
    EXPECT_EQ(chunk.GetChunkSizes(withRaw, 1000), (ChunkSizes{4000 + 8 + 96, 8, 1000, 4, 96}));

    VideoCamera wide(ChunkCamera(AllFields(4)));
    ChunkDataControl wideChunk(&wide.device);
    wideChunk.InquireAvailable();
    // With N = 4 every per-field figure doubles: 8 frame bytes, 8 bytes per line, and a total of 8
    // + 8000.
    EXPECT_EQ(wideChunk.GetChunkSizes(mask, 1000), (ChunkSizes{8008, 8, 1000, 8, 0}));
}

TEST(ChunkDataControl, APartSizedForNarrowFieldsIsParsedWithinItsBounds)
{
    // N = 1: the camera sends half of what a 2-byte parser would look for.
    VideoCamera sim(ChunkCamera(AllFields(1)));
    ChunkDataControl chunk(&sim.device);
    chunk.InquireAvailable();
    const uint64_t mask = FieldsToMask({F::FrameNumber, F::LineNumber, F::LineInputStatus});
    const ChunkSizes sizes = chunk.GetChunkSizes(mask, 100);
    // The part holds the header plus exactly the payload the camera would send, with the payload
    // filled with 0x5A; the copied header claims 100 lines.
    std::vector<uint8_t> part(ChunkData::kHeaderSize + sizes.total, 0x5A);
    const Array<uint8_t> header = ChunkData::Header(mask, 100, 0).ToBytes();
    std::copy(header.begin(), header.end(), part.begin());

    const ChunkData parsed(part.data(), part.size()); // ASan: nothing past the part is read
    EXPECT_EQ(parsed.GetLineCount(), 100u);
    // The parser keeps only as many line records as the payload holds, total / 4, instead of the
    // 100 the header claims.
    EXPECT_EQ(parsed.GetLines().Count(), (sizes.total) / 4);
}

TEST(ChunkDataControl, OfferedExponentsAndTheExponentWord)
{
    struct Case {
        const char* what;
        bool settable;
        uint16_t offered;
        uint8_t code;
        std::vector<int16_t> exponents;
        uint8_t codeAfterOpen;
    };
    // Case 2: code 0 is not offered, so opening writes code 6, the lowest offered exponent (-3). A
    // camera whose exponent is fixed lists only -3, and its code is left untouched.
    const Case cases[] = {
        {"+0x1C low half 0x0040", true, 0x0040, 6, {-3}, 6},
        {"code 0 (-9) where only -3 and 0 are offered", true, 0x0240, 0, {-3, 0}, 6},
        {"every exponent", true, 0xFFFF, 15, {-9, -8, -7, -6, -5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6}, 15},
        {"exponent fixed", false, 0xFFFF, 0, {-3}, 0},
    };
    for (const Case& c : cases) {
        SimChunkData config;
        config.exponentSettable = c.settable;
        config.offeredExponents = c.offered;
        config.exponentCode = c.code;
        VideoCamera sim(ChunkCamera(config));
        ChunkDataControl chunk(&sim.device);
        chunk.InquireAvailable();
        const Array<int16_t> exponents = chunk.GetAvailableTimeStampExponents();
        EXPECT_EQ(std::vector<int16_t>(exponents.begin(), exponents.end()), c.exponents) << c.what;
        EXPECT_EQ((sim.Model().GetTimeStampControl() >> 16) & 0xF, c.codeAfterOpen) << c.what;
        // A settable camera reports its code minus 9 (code 6 is -3); a fixed one always reports
        // -3.
        EXPECT_EQ(chunk.GetTimeStampExponent(), c.settable ? c.codeAfterOpen - 9 : -3) << c.what;
    }
}

TEST(ChunkDataControl, SetTimeStampExponentWritesOnlyAChangedOfferedCode)
{
    SimChunkData config;
    config.offeredExponents = 0x0240; // -3 and 0
    VideoCamera sim(ChunkCamera(config));
    ChunkDataControl chunk(&sim.device);
    chunk.InquireAvailable();

    size_t mark = sim.Mark();
    chunk.SetTimeStampExponent(0);
    std::vector<Transaction> writes = sim.Writes(mark);
    ASSERT_EQ(writes.size(), 1u);
    // Code 9 goes into bits 19..16 and the offered mask is written back unchanged in the low half.
    EXPECT_EQ(writes[0].value, 0x00090240u);
    EXPECT_EQ(chunk.GetTimeStampExponent(), 0);

    mark = sim.Mark();
    chunk.SetTimeStampExponent(0);
    // An unchanged exponent writes nothing. Exponent 1 (code 10) is not offered and is refused
    // before any write, so the model counts no refusal.
    ExpectError<ArgumentException>([&] { chunk.SetTimeStampExponent(1); },
                                   L"Invalid value for argument TimeStampExponent.");
    EXPECT_TRUE(sim.Writes(mark).empty());
    EXPECT_EQ(sim.Model().GetRefusedWrites(), 0u);

    // With the cache off the getter follows the camera.
    GlobalOptions::SetRegisterCacheEnabled(false);
    // Poke sets code 6 without going through the link; only an uncached getter can see it.
    sim.camera.GetRegisters().Poke(sim.Block(5) + VideoPeripheralModel::ChunkTimeStampControl, 0x00060240);
    EXPECT_EQ(chunk.GetTimeStampExponent(), -3);
}

// Such a camera keeps its own exponent, which also loads back as it is
// without a write; any other exponent is refused and has none to fall to.
TEST(ChunkDataControl, ACameraOfferingNoExponentStillOpensAndTakesItsOwnBack)
{
    SimChunkData config;
    config.offeredExponents = 0;
    config.exponentCode = 4;
    VideoCamera sim(ChunkCamera(config));
    ChunkDataControl chunk(&sim.device);
    const size_t mark = sim.Mark();
    EXPECT_NO_THROW(chunk.InquireAvailable());
    EXPECT_TRUE(sim.Writes(mark).empty());
    EXPECT_TRUE(chunk.GetAvailable());
    EXPECT_EQ(chunk.GetAvailableTimeStampExponents().Count(), 0u);
    // Code 4 minus 9 gives -5; it is reported even though no exponent is offered.
    EXPECT_EQ(chunk.GetTimeStampExponent(), -5);
    chunk.ApplySavedTimeStampExponent(-5);
    chunk.SetTimeStampExponent(-5);
    EXPECT_TRUE(sim.Writes(mark).empty());
    ExpectError<ArgumentException>([&] { chunk.SetTimeStampExponent(-4); },
                                   L"Invalid value for argument TimeStampExponent.");
    ExpectError<InvalidOperationException>([&] { chunk.ApplySavedTimeStampExponent(-4); }, L"Array bound exceeded.");
}

TEST(ChunkDataControl, TimeStampGroupingAndAvailability)
{
    SimChunkData config;
    // The counter starts at 0x12345 and runs in milliseconds, so its low 16 bits minus 0x2345 give
    // the time elapsed since construction.
    config.timeStamp = 0x12345; // counting milliseconds from there
    config.lineGrouping = 2;
    const auto before = std::chrono::steady_clock::now();
    VideoCamera sim(ChunkCamera(config));
    ChunkDataControl chunk(&sim.device);
    chunk.InquireAvailable();
    EXPECT_TRUE(chunk.GetTimeStampReadable());
    // Casting to uint16_t keeps the subtraction correct if the low 16 bits wrap.
    const auto since = static_cast<uint16_t>(chunk.GetTimeStamp() - 0x2345u); // the low 16 bits
    EXPECT_LE(since, std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before)
                         .count());
    EXPECT_TRUE(chunk.GetLineGroupingSupported());

    config.timeStampReadable = false;
    config.lineGrouping = 0;
    // The same configuration with the time stamp unreadable and grouping 0 makes GetTimeStamp
    // throw and reports grouping as unsupported.
    VideoCamera blind(ChunkCamera(config));
    ChunkDataControl blindChunk(&blind.device);
    blindChunk.InquireAvailable();
    ExpectError<InvalidOperationException>([&] { blindChunk.GetTimeStamp(); }, L"TimeStampRead not available.");
    EXPECT_FALSE(blindChunk.GetLineGroupingSupported());

    // A camera without chunk data opens as unavailable, and its field queries throw.
    VideoCamera none{SimVideoPeripherals{}};
    ChunkDataControl absent(&none.device);
    absent.InquireAvailable();
    EXPECT_FALSE(absent.GetAvailable());
    ExpectError<InvalidOperationException>([&] { absent.GetAvailableFields(); }, L"ChunkData control not available.");
}

TEST(ChunkDataControl, SavedExponentLoadsBackOrFallsToTheFirstOffered)
{
    SimChunkData config;
    config.offeredExponents = 0x0240;
    VideoCamera sim(ChunkCamera(config));
    ChunkDataControl chunk(&sim.device);
    chunk.InquireAvailable();
    chunk.SetTimeStampExponent(0);

    Xml::XmlNode element(L"ChunkData");
    chunk.ToXml(element.children);
    // Only the exponent is saved, as a single TimeStampExponent child holding the decimal text
    // "0".
    ASSERT_EQ(element.children.Count(), 1u);
    const Xml::XmlNode* saved = Xml::XmlNode::FindChild(element.children, L"TimeStampExponent");
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->text, L"0");

    chunk.SetTimeStampExponent(-3);
    chunk.FromXml(&element);
    EXPECT_EQ(chunk.GetTimeStampExponent(), 0);

    // Exponent 5 is not offered, so loading falls to -3, the lowest offered exponent, instead of
    // throwing.
    Xml::XmlNode::FindChild(element.children, L"TimeStampExponent")->text = L"5";
    chunk.FromXml(&element);
    EXPECT_EQ(chunk.GetTimeStampExponent(), -3);
}

} // namespace
