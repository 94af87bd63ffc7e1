/*
 * Checks the simulated camera's video mode registers through the USB link. The first cases cover
 * which formats and modes are announced and where their blocks lie, and which mode-block values
 * wait for a command and which take effect at their write. Others show how ApplyValues,
 * ApplyPacketSize and ApplyLightMeter each apply only their own group. Size, packet size, binning
 * and ADC resolution then move the frame-rate, shutter-floor and packet-size limits. VideoCamera
 * wraps a CameraLink and reaches each mode's block through the camera's own pointer register.
 */
#include "CameraLink.h"

#include "sim/SimFeature.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

using namespace VynTest;
using namespace CVynUSB3::Sim::ModeBlock;
namespace Video = CVynUSB3::Sim::VideoRegister;

namespace {

// A camera with the given video registers, reached through the USB layer.
class VideoCamera {
public:
    // The video settings replace those in the given model before the link is built; by default
    // that model is family 5's.
    explicit VideoCamera(SimVideo video = {}, CameraModel model = CameraModel::ForFamily(5))
    {
        model.video = std::move(video);
        link = std::make_unique<CameraLink>(std::move(model));
    }

    // Map and Block dereference without checks, so Block needs a mode the camera offers.
    VideoRegisterMap& Map() { return *link->camera.GetVideo(); }
    ModeBlockModel& Block(uint8_t mode) { return *Map().GetModeBlock(mode); }
    uint32_t Read(uint32_t address) { return link->ReadQuadlet(address); }
    // ASSERT_EQ here returns from Write alone on failure, not from the calling test.
    void Write(uint32_t address, uint32_t value) { ASSERT_EQ(link->WriteQuadlet(address, value), 0); }
    // The block of a mode where the camera's pointer says it is.
    uint32_t BlockOf(uint8_t mode) { return Video::BlockAddressOfPointer(Read(Video::PointerAddress(mode))); }
    uint32_t ReadMode(uint8_t mode, uint32_t offset) { return Read(BlockOf(mode) + offset); }
    void WriteMode(uint8_t mode, uint32_t offset, uint32_t value) { Write(BlockOf(mode) + offset, value); }
    // The frame-rate register holds the bit pattern of a float.
    float RateOf(uint8_t mode) { return std::bit_cast<float>(ReadMode(mode, FrameRate)); }

    // An 8-byte block as the camera answers it.
    std::vector<uint8_t> ReadBlock(uint32_t address, uint32_t bytes)
    {
        // The data follows a 16-byte header; a missing or short answer returns an empty vector,
        // which no expected byte list equals.
        std::optional<std::vector<uint8_t>> answer = link->Transact(ReadBlockRequest(label_++, address, bytes));
        if (!answer || answer->size() < 16 + bytes)
            return {};
        return std::vector<uint8_t>(answer->begin() + 16, answer->begin() + 16 + bytes);
    }
    void WriteBlock(uint32_t address, const std::vector<uint8_t>& data)
    {
        // Requires an answer of at least 12 bytes whose response code, bits 12..15 of the second
        // quadlet, is 0.
        std::optional<std::vector<uint8_t>> answer = link->Transact(WriteBlockRequest(label_++, address, data));
        ASSERT_TRUE(answer && answer->size() >= 12);
        ASSERT_EQ(QuadletAt(*answer, 1) >> 12 & 0xF, 0u);
    }

    std::unique_ptr<CameraLink> link;

private:
    // Labels for block requests start at 40 and rise by one per request.
    uint8_t label_ = 40;
};

// Least significant byte first, the layout the chunk-mask test expects from the camera.
std::vector<uint8_t> LittleEndian64(uint64_t value)
{
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 8; ++i)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return bytes;
}

// A default mode model with only its mode number changed.
VideoModeModel ModeNumbered(uint8_t number)
{
    VideoModeModel mode;
    mode.mode = number;
    return mode;
}

TEST(SimVideoModes, AnnounceTheOfferedModesAndWhereTheirBlocksLie)
{
    SimVideo video;
    video.modes = {ModeNumbered(0), ModeNumbered(2)};
    video.modes[1].blockPointer = 0x3C4A00; // only the low 16 bits of 4 × value count: 0xF0F02800
    // The same rule puts mode 0's block at 0xF0F02C00, but blockPresent false makes its
    // value-setting word read 0.
    video.modes[0].blockPointer = 0x3C4B00;
    video.modes[0].blockPresent = false;
    video.currentMode = 2;
    VideoCamera camera(video);

    EXPECT_EQ(camera.Read(Video::FormatInquiry) & (1u << 24), 1u << 24);
    // Modes 0 and 2 are offered, with mode n at bit 31 − n: 0x80000000 | 0x20000000 = 0xA0000000.
    EXPECT_EQ(camera.Read(Video::ModeInquiry), 0xA0000000u);
    EXPECT_EQ(camera.Read(Video::PointerAddress(2)), 0x3C4A00u);
    EXPECT_EQ(camera.BlockOf(2), 0xF0F02800u);
    EXPECT_EQ(camera.BlockOf(0), 0xF0F02C00u);
    EXPECT_EQ(camera.Read(0xF0F02800 + ValueSetting), BlockPresent);
    EXPECT_EQ(camera.ReadMode(0, ValueSetting), 0u) << "a block without its bit 0";
    // The current mode sits in the top three bits, so mode 2 reads 2 << 29.
    EXPECT_EQ(camera.Read(Video::CurrentMode), 2u << 29);
    EXPECT_EQ(camera.Read(Video::CurrentFormat), 7u << 29);
    // A write to an offered mode's pointer succeeds but changes nothing, while mode 1 has no
    // pointer register at all.
    camera.Write(Video::PointerAddress(2), 0);
    EXPECT_EQ(camera.BlockOf(2), 0xF0F02800u) << "pointers are read-only";
    EXPECT_EQ(camera.link->WriteQuadlet(Video::PointerAddress(1), 0), ResponseCode::AddressError)
        << "no pointer for a mode not offered";

    // A switch to an offered mode takes effect at its write; to another mode it does not.
    camera.Write(Video::CurrentMode, 0);
    EXPECT_EQ(camera.Read(Video::CurrentMode), 0u);
    // Mode 1 is not offered, so the write is ignored and mode 0 stays current in both the register
    // and the map.
    camera.Write(Video::CurrentMode, 1u << 29);
    EXPECT_EQ(camera.Read(Video::CurrentMode), 0u);
    EXPECT_EQ(camera.Map().GetCurrentMode(), 0);
}

TEST(SimVideoModes, ACameraWithoutPartialScanStaysInItsFormat)
{
    SimVideo video;
    // Without partial scan, both inquiries read 0 and a write to the current format is ignored.
    video.partialScan = false;
    video.currentFormat = 0;
    VideoCamera camera(video);
    EXPECT_EQ(camera.Read(Video::FormatInquiry), 0u);
    EXPECT_EQ(camera.Read(Video::ModeInquiry), 0u);
    camera.Write(Video::CurrentFormat, 0xE0000000);
    EXPECT_EQ(camera.Read(Video::CurrentFormat), 0u);
}

TEST(SimVideoModes, LatchedValuesWaitForTheirOwnCommand)
{
    VideoCamera camera;
    ModeBlockModel& block = camera.Block(0);
    // Taken before any change, to compare with the limits after the new sizes.
    const uint32_t packetLimitsBefore = camera.ReadMode(0, PacketSizeLimits);
    ASSERT_EQ(camera.ReadMode(0, Size), Pair(1024, 768));
    ASSERT_FALSE(camera.Map().HasUnappliedValues());

    camera.WriteMode(0, Size, Pair(512, 256));
    EXPECT_EQ(camera.ReadMode(0, Size), Pair(1024, 768)) << "the size in effect until the command";
    EXPECT_EQ(block.GetUnappliedOffsets(), std::vector<uint32_t>{Size});
    EXPECT_TRUE(camera.Map().HasUnappliedValues());

    // Neither of these commands applies Size.
    camera.WriteMode(0, ValueSetting, ApplyPacketSize);
    camera.WriteMode(0, ValueSetting, ApplyLightMeter);
    EXPECT_TRUE(block.HasUnappliedValues()) << "the other commands leave the size waiting";
    EXPECT_EQ(camera.ReadMode(0, Size), Pair(1024, 768));

    camera.WriteMode(0, ValueSetting, ApplyValues);
    EXPECT_FALSE(camera.Map().HasUnappliedValues());
    EXPECT_EQ(camera.ReadMode(0, Size), Pair(512, 256));
    EXPECT_EQ(camera.ReadMode(0, ValueSetting), BlockPresent) << "commands are not stored";
    // 512 × 256 Mono 8 fills 128 KiB: the largest packet shrinks with the frame.
    EXPECT_EQ(packetLimitsBefore, Pair(1, 64));
    // The largest packet is the frame size in KiB capped at 64 units: 512 × 256 = 128 KiB still
    // allows 64, while 64 × 64 = 4 KiB allows 4.
    EXPECT_EQ(camera.ReadMode(0, PacketSizeLimits), Pair(1, 64));
    camera.WriteMode(0, Size, Pair(64, 64));
    camera.WriteMode(0, ValueSetting, ApplyValues);
    EXPECT_EQ(camera.ReadMode(0, PacketSizeLimits), Pair(1, 4));
    // The packet size of 64 in effect is clamped down to the new maximum of 4.
    EXPECT_EQ(camera.ReadMode(0, PacketSize), 4u << 16) << "the value clamped into the new limits";
}

TEST(SimVideoModes, WritingTheValueInEffectAgainLeavesNothingWaiting)
{
    VideoCamera camera;
    camera.WriteMode(0, ColorCoding, 5u << 24);
    EXPECT_TRUE(camera.Block(0).HasUnappliedValues());
    // Writing back the value in effect removes the waiting entry instead of leaving one that
    // changes nothing.
    camera.WriteMode(0, ColorCoding, 0);
    EXPECT_FALSE(camera.Block(0).HasUnappliedValues());
}

TEST(SimVideoModes, FrameRateLimitsCarryTheScaleOfTheFeatureWord)
{
    // A 64 × 64 frame runs at the mode's cap of 500 Hz; the smallest rate is 20 Hz.
    struct Case {
        uint32_t scaleCode;
        uint32_t limits;
    };
    // Limits read as (min, max) times the scale: code 0 gives ×100 (2000, 50000), code 1's
    // 0x00C81388 is (200, 5000), ×10, and codes 2 and 3 both read (20, 500).
    const Case cases[] = {{0, Pair(2000, 50000)}, {1, 0x00C81388}, {2, Pair(20, 500)}, {3, Pair(20, 500)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scaleCode);
        SimVideo video;
        VideoModeModel& mode = video.modes[0];
        // Replaces only the scale-code bits, keeping the mode's other features.
        mode.features = (mode.features & ~ScaleCodeMask) | c.scaleCode << ScaleCodeShift;
        mode.sizeX = mode.sizeY = 64;
        mode.minimumFrameRate = 20.0f;
        VideoCamera camera(video);
        EXPECT_EQ(camera.ReadMode(0, FrameRateLimits), c.limits);
        EXPECT_EQ(camera.RateOf(0), 500.0f) << "a mode starts at its largest rate";
    }
}

TEST(SimVideoModes, APacketSizeCommandRecomputesTheRatesAndPreserveRatesKeepsThem)
{
    // 1024 × 768 Mono 8 (768 KiB): 768 lines of 10 µs plus 100 µs give
    // 128.5 Hz at scale 10; one KiB per packet at 8000 packets a second
    // carries 10.4 Hz.
    VideoCamera camera;
    // At scale 10, Pair(10, 1285) is 1 Hz to 128.5 Hz.
    ASSERT_EQ(camera.ReadMode(0, FrameRateLimits), Pair(10, 1285));
    ASSERT_EQ(camera.RateOf(0), 128.5f);
    // The packet size sits in the high half: 64 units.
    ASSERT_EQ(camera.ReadMode(0, PacketSize), 64u << 16);

    camera.WriteMode(0, PacketSize, 1u << 16);
    // ApplyValues does not apply a packet size, so the limits stay as well.
    camera.WriteMode(0, ValueSetting, ApplyValues);
    EXPECT_EQ(camera.ReadMode(0, PacketSize), 64u << 16) << "the packet size waits for its own command";
    EXPECT_EQ(camera.ReadMode(0, FrameRateLimits), Pair(10, 1285));
    camera.WriteMode(0, ValueSetting, ApplyPacketSize);
    EXPECT_EQ(camera.ReadMode(0, PacketSize), 1u << 16);
    // 1 KiB × 8000 packets a second is 8000 KiB/s, and 8000 / 768 ≈ 10.4 Hz, read as 104 at scale
    // 10.
    EXPECT_EQ(camera.ReadMode(0, FrameRateLimits), Pair(10, 104));
    EXPECT_EQ(camera.RateOf(0), 10.4f) << "without PreserveRates the rate follows the largest";
    // 1 s / 10.4 Hz ≈ 96153 µs, which exceeds 16 bits, so the maximum reads 0xFFFF.
    EXPECT_EQ(camera.ReadMode(0, ShutterFloorLimits), Pair(10, 0xFFFF)) << "the frame period, bounded by 16 bits";

    // Flags waits for ApplyPacketSize, so this command is what lets PreserveRates read back.
    camera.WriteMode(0, Flags, PreserveRates);
    camera.WriteMode(0, ValueSetting, ApplyPacketSize);
    ASSERT_EQ(camera.ReadMode(0, Flags), PreserveRates);
    camera.WriteMode(0, FrameRate, std::bit_cast<uint32_t>(5.0f));
    EXPECT_EQ(camera.RateOf(0), 5.0f) << "the frame rate takes effect at once";
    camera.WriteMode(0, PacketSize, 64u << 16);
    camera.WriteMode(0, ValueSetting, ApplyPacketSize);
    // Back at 64 units the limits return to 1..128.5 Hz, and 5 Hz lies inside them.
    EXPECT_EQ(camera.ReadMode(0, FrameRateLimits), Pair(10, 1285));
    EXPECT_EQ(camera.RateOf(0), 5.0f) << "PreserveRates keeps a rate inside the new limits";
    camera.WriteMode(0, FrameRate, std::bit_cast<uint32_t>(100.0f));
    camera.WriteMode(0, PacketSize, 1u << 16);
    // 100 Hz exceeds the 10.4 Hz maximum for 1 unit, so PreserveRates still clamps it.
    camera.WriteMode(0, ValueSetting, ApplyPacketSize);
    EXPECT_EQ(camera.RateOf(0), 10.4f) << "and clamps one outside them";
}

TEST(SimVideoModes, AShorterFramePeriodLowersTheShutterFloorMaximumAndClampsTheFloor)
{
    // 1024 × 768 runs at 128.5 Hz, a frame period of 7782 µs; 64 lines run
    // at the sensor's cap of 500 Hz, 2000 µs.
    VideoCamera camera;
    // 1 s / 128.5 Hz ≈ 7782 µs, rounded down.
    ASSERT_EQ(camera.ReadMode(0, ShutterFloorLimits), Pair(10, 7782));
    camera.WriteMode(0, ShutterFloor, 7782u << 16);
    camera.WriteMode(0, ValueSetting, ApplyValues);
    ASSERT_EQ(camera.ReadMode(0, ShutterFloor), 7782u << 16);

    camera.WriteMode(0, Size, Pair(1024, 64));
    camera.WriteMode(0, ValueSetting, ApplyValues);
    // 64 lines reach the 500 Hz cap, a 2000 µs period, so the maximum drops and the floor of 7782
    // is clamped to 2000.
    EXPECT_EQ(camera.ReadMode(0, ShutterFloorLimits), Pair(10, 2000));
    EXPECT_EQ(camera.ReadMode(0, ShutterFloor), 2000u << 16);
}

TEST(SimVideoModes, BinningMovesTheLargestSizeAndUnitsAtItsCommandAndItsModeAtOnce)
{
    VideoCamera camera;
    ASSERT_EQ(camera.ReadMode(0, UnitSize), Pair(8, 2));
    // Average, vertical 2, Centered, horizontal 2.
    camera.WriteMode(0, Binning, 0x10018001);
    // Of 0x10018001, the bits 0x10008000 take effect at once, while the factor bits 0x00010001
    // wait for ApplyValues.
    EXPECT_EQ(camera.ReadMode(0, Binning), 0x10008000u) << "mode and properties at once, factors latched";
    EXPECT_EQ(camera.Block(0).GetUnappliedOffsets(), std::vector<uint32_t>{Binning});
    EXPECT_EQ(camera.ReadMode(0, MaxSize), Pair(1024, 768));

    camera.WriteMode(0, ValueSetting, ApplyValues);
    EXPECT_EQ(camera.ReadMode(0, Binning), 0x10018001u);
    // 2 × 2 binning halves the largest size, 1024 × 768 to 512 × 384, and the unit size, 8 × 2 to
    // 4 × 1.
    EXPECT_EQ(camera.ReadMode(0, MaxSize), Pair(512, 384));
    EXPECT_EQ(camera.ReadMode(0, UnitSize), Pair(4, 1));
    EXPECT_EQ(camera.ReadMode(0, UnitPosition), Pair(2, 1));
    EXPECT_EQ(camera.ReadMode(0, Size), Pair(512, 384)) << "a size that no longer fits is clamped";
    EXPECT_EQ(camera.ReadMode(0, LightMeterSize), Pair(512, 384)) << "and so is the light-meter region";

    // The factors written equal those in effect, so only the immediate bits change and nothing is
    // left waiting.
    camera.WriteMode(0, Binning, 0x00010001);
    EXPECT_EQ(camera.ReadMode(0, Binning), 0x00010001u) << "mode and properties cleared at once";
    EXPECT_FALSE(camera.Block(0).HasUnappliedValues());
}

TEST(SimVideoModes, ValuesWithoutACommandTakeEffectAtTheirWrite)
{
    SimVideo video;
    // Both polarized outputs need their feature bits; the 0x00FF offered here is kept in the low
    // half of the output word.
    video.modes[0].features |= HasPolarizedOutput | HasDualVideoOutput;
    video.modes[0].offeredPolarizedOutputs = 0x00FF;
    VideoCamera camera(video);

    camera.WriteMode(0, FrameRate, std::bit_cast<uint32_t>(25.0f));
    camera.WriteMode(0, LinePeriod, 2000);
    camera.WriteMode(0, PolarizedOutput, 9u << 24);
    camera.WriteMode(0, SecondPolarizedOutput, 3u << 24);
    camera.WriteMode(0, Position, Pair(16, 8));
    EXPECT_EQ(camera.RateOf(0), 25.0f);
    EXPECT_EQ(camera.ReadMode(0, LinePeriod), 2000u);
    EXPECT_EQ(camera.ReadMode(0, PolarizedOutput), 9u << 24 | 0x00FF) << "the offered outputs stay";
    EXPECT_EQ(camera.ReadMode(0, SecondPolarizedOutput), 3u << 24);
    EXPECT_EQ(camera.ReadMode(0, Position), Pair(16, 0)) << "a horizontal move at once, a vertical one latched";
    EXPECT_EQ(camera.Block(0).GetUnappliedOffsets(), std::vector<uint32_t>{Position});
}

TEST(SimVideoModes, EachCommandAppliesOnlyItsOwnGroup)
{
    VideoCamera camera;
    ModeBlockModel& block = camera.Block(0);
    camera.WriteMode(0, LightMeterStart, Pair(8, 8));
    camera.WriteMode(0, LightMeterSize, Pair(64, 32));
    camera.WriteMode(0, Flags, EnableChunkData | PreserveRates);
    camera.WriteMode(0, AdcResolution, 12u << 16);
    // Flags waits for ApplyPacketSize, the light-meter region for ApplyLightMeter and the ADC
    // resolution for ApplyValues; the list is not in write order.
    EXPECT_EQ(block.GetUnappliedOffsets(), (std::vector<uint32_t>{AdcResolution, LightMeterStart, LightMeterSize, Flags}));

    camera.WriteMode(0, ValueSetting, ApplyValues);
    EXPECT_EQ(block.GetUnappliedOffsets(), (std::vector<uint32_t>{LightMeterStart, LightMeterSize, Flags}));
    EXPECT_EQ(camera.ReadMode(0, Flags), EnableChunkData);
    EXPECT_EQ(camera.ReadMode(0, AdcResolution), 12u << 16);
    // The higher resolution raises the line-period minimum, and the line period in effect follows
    // it to 1500.
    EXPECT_EQ(camera.ReadMode(0, LinePeriodMinimum), 1500u) << "12 bits read out half as slow again";
    EXPECT_EQ(camera.ReadMode(0, LinePeriod), 1500u);
    // Only ApplyValues has run, so the light-meter region is still the whole frame.
    EXPECT_EQ(camera.ReadMode(0, LightMeterSize), Pair(1024, 768));

    camera.WriteMode(0, ValueSetting, ApplyPacketSize);
    EXPECT_EQ(camera.ReadMode(0, Flags), EnableChunkData | PreserveRates);
    camera.WriteMode(0, ValueSetting, ApplyLightMeter);
    EXPECT_EQ(camera.ReadMode(0, LightMeterStart), Pair(8, 8));
    EXPECT_EQ(camera.ReadMode(0, LightMeterSize), Pair(64, 32));
    EXPECT_FALSE(block.HasUnappliedValues());
    // Each write of a command to ValueSetting counts once.
    EXPECT_EQ(block.GetCommandCount(ApplyValues), 1u);
    EXPECT_EQ(block.GetCommandCount(ApplyPacketSize), 1u);
    EXPECT_EQ(block.GetCommandCount(ApplyLightMeter), 1u);
}

TEST(SimVideoModes, AnAdcWriteKeepsTheCamerasListFormBit)
{
    SimVideo video;
    video.modes[0].adcListForm = true;
    video.modes[0].adcInquiry = 0x00000880; // 8 and 12 bits
    VideoCamera camera(video);
    // In list form the low bit of the ADC word is set, and a 12-bit write without it still reads
    // back with it.
    ASSERT_EQ(camera.ReadMode(0, AdcResolution), 8u << 16 | 1);
    camera.WriteMode(0, AdcResolution, 12u << 16);
    camera.WriteMode(0, ValueSetting, ApplyValues);
    EXPECT_EQ(camera.ReadMode(0, AdcResolution), 12u << 16 | 1);
}

TEST(SimVideoModes, TheChunkMaskIsALittleEndianWordOverTwoQuadlets)
{
    SimVideo video;
    video.modes[0].flags = EnableChunkData;
    VideoCamera camera(video);
    const uint64_t mask = 0x2200000100000003ull; // Position32 and Position16 (bits 57, 61), line fields 0 and 1
    camera.WriteBlock(camera.BlockOf(0) + ChunkMask, LittleEndian64(mask));
    // The two-quadlet write is latched as a whole: both quadlets read 0 and both wait.
    EXPECT_EQ(camera.ReadBlock(camera.BlockOf(0) + ChunkMask, 8), LittleEndian64(0));
    EXPECT_EQ(camera.Block(0).GetUnappliedOffsets(), (std::vector<uint32_t>{ChunkMask, ChunkMask + 4}));
    camera.WriteMode(0, ValueSetting, ApplyValues);
    // With 0x2200000100000003, the low 32 bits are 0x00000003 and the high 32 bits 0x22000001.
    EXPECT_EQ(camera.ReadMode(0, ChunkMask), 0x00000003u) << "+0 holds bits 31..0";
    EXPECT_EQ(camera.ReadMode(0, ChunkMask + 4), 0x22000001u);
    EXPECT_EQ(camera.ReadBlock(camera.BlockOf(0) + ChunkMask, 8), LittleEndian64(mask));

    // While chunk data is off the camera sends none: a mask needs no command.
    camera.WriteMode(0, Flags, 0);
    camera.WriteMode(0, ValueSetting, ApplyValues);
    camera.WriteBlock(camera.BlockOf(0) + ChunkMask, LittleEndian64(0x3));
    EXPECT_EQ(camera.ReadBlock(camera.BlockOf(0) + ChunkMask, 8), LittleEndian64(0x3));
    EXPECT_FALSE(camera.Block(0).HasUnappliedValues());
}

TEST(SimVideoModes, ExtendedInquirySensorTypeAndLineGroupingAreThereWhenAskedFor)
{
    struct Case {
        std::optional<uint32_t> extended;
        bool sensorType;
        bool lineGrouping;
    };
    const Case cases[] = {
        {std::nullopt, false, false},
        {Video::HasSensorType, true, false},
        {Video::HasSensorType | Video::HasLineGrouping, true, true},
    };
    for (const Case& c : cases) {
        // 0xFFFF marks the case with no extended inquiry in the trace.
        SCOPED_TRACE(c.extended.value_or(0xFFFF));
        SimVideo video = SimVideo::Colour();
        video.extendedInquiry = c.extended;
        video.lineGrouping = 2;
        CameraModel model = CameraModel::ForFamily(5);
        model.capabilityInquiry = 0; // the extended inquiry brings bit 4 with it
        VideoCamera camera(video, model);
        // Response code of a raw read with label 1; these cases expect 0 when a register is
        // present and 7 when it is absent.
        const auto rcode = [&](uint32_t address) {
            std::optional<std::vector<uint8_t>> answer = camera.link->Transact(ReadQuadletRequest(1, address));
            return answer ? QuadletAt(*answer, 1) >> 12 & 0xF : 0xFFu;
        };
        // The present bit in the capability word follows the extended inquiry, even though
        // capabilityInquiry is 0.
        EXPECT_EQ(camera.Read(CameraRegister::CapabilityInquiry) & Video::ExtendedInquiryPresent,
                  c.extended ? Video::ExtendedInquiryPresent : 0u);
        EXPECT_EQ(rcode(Video::ExtendedInquiry), c.extended ? 0u : 7u);
        EXPECT_EQ(rcode(Video::SensorType), c.sensorType ? 0u : 7u);
        EXPECT_EQ(rcode(Video::LineGrouping), c.lineGrouping ? 0u : 7u);
        if (c.sensorType) {
            EXPECT_EQ(camera.Read(Video::SensorType), 1u);
        }
        if (c.lineGrouping) {
            // Reads back the line grouping of 2 set above.
            EXPECT_EQ(camera.Read(Video::LineGrouping), 2u);
        }
    }
}

TEST(SimVideoModes, TheBitThatAnnouncesTheCapabilityWordAlsoAnnouncesTheExtendedInquiry)
{
    CameraModel model = CameraModel::ForFamily(5);
    model.capabilityInquiry = Video::ExtendedInquiryPresent;
    VideoCamera camera(SimVideo{}, model);
    // The bit alone, with no extended inquiry set, makes ExtendedInquiry readable, and it reads 0.
    EXPECT_EQ(camera.Read(Video::ExtendedInquiry), 0u);
}

TEST(SimVideoModes, TheShutterRangeFollowsTheFramePeriod)
{
    CameraModel model = CameraModel::ForFamily(5);
    model.fullFeatureSet = 2;
    VideoCamera camera(SimVideo{}, model);
    constexpr uint8_t shutter = 7;
    // Feature 7's offset word sits at 0xF0F00700 + 4 × 7 and converts to its block address; +0
    // holds the minimum, +4 the maximum and +8 the value.
    const uint32_t block =
        CVynUSB3::Sim::FeatureRegister::BlockAddressOfOffset(camera.Read(0xF0F00700 + 4 * shutter));
    EXPECT_EQ(camera.Read(block + 4), 7782u) << "1 s / 128.5 in µs";
    EXPECT_LE(camera.Read(block + 8), 7782u) << "the exposure inside it";

    camera.WriteMode(0, PacketSize, 1u << 16);
    camera.WriteMode(0, ValueSetting, ApplyPacketSize);
    EXPECT_EQ(camera.Read(block + 4), 96153u) << "1 s / 10.4 in µs";
    EXPECT_EQ(camera.Read(block), 10u) << "the minimum stays";

    // Mode 1 (512 × 384, 5 µs lines, scale 100) runs at 495.04 Hz: after the
    // switch its command brings its range; mode 0's commands no longer do.
    camera.Write(Video::CurrentMode, 1u << 29);
    // After the switch, mode 1's own command brings its range: 1 s / 495.04 Hz ≈ 2020 µs.
    camera.WriteMode(1, ValueSetting, ApplyPacketSize);
    EXPECT_EQ(camera.ReadMode(1, FrameRateLimits), Pair(100, 49504));
    EXPECT_EQ(camera.Read(block + 4), 2020u);
    // Mode 0 is no longer current, so its command leaves the shutter range at mode 1's value.
    camera.WriteMode(0, ValueSetting, ApplyPacketSize);
    EXPECT_EQ(camera.Read(block + 4), 2020u);
}

} // namespace
