/*
 * Exercises the simulated camera's video peripheral model through the USB link: which peripherals
 * the directory lists, the chunk-data inquiry, field mask and time stamp, the writes the camera
 * refuses, the self-clearing flush flag, forced read-back values, and a flip joining a full
 * camera's feature registers. VideoCamera builds a family-5 camera model with the chosen
 * peripherals, wraps it in a CameraLink, and turns peripheral indices into block addresses for
 * quadlet reads and writes. A refused value still completes at the link with status 0, so tests
 * count refusals through the model's GetRefusedWrites rather than through write failures.
 */
#include "CameraLink.h"

#include "sim/DeviceRegisters.h"
#include "sim/SimFeature.h"
#include "sim/VideoPeripheralModel.h"

#include <gtest/gtest.h>

#include "support/WaitUntil.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>

using namespace VynTest;
using namespace CVynUSB3::Sim;
using namespace CVynUSB3::Sim::VideoPeripheral;

namespace {

// A camera with every video peripheral, reached through the USB layer.
class VideoCamera {
public:
    // The default argument, Every(), gives the camera all seven peripherals; tests pass a narrower
    // set to check what absence changes.
    explicit VideoCamera(SimVideoPeripherals peripherals = Every())
    {
        CameraModel model = CameraModel::ForFamily(5);
        model.videoPeripherals = peripherals;
        link = std::make_unique<CameraLink>(model);
    }

    // Each optional peripheral is set to its default-constructed configuration, so every one is
    // present with default settings.
    static SimVideoPeripherals Every()
    {
        SimVideoPeripherals every;
        every.chunkData = SimChunkData{};
        every.patternGenerator = SimPatternGenerator{};
        every.lineDelay = SimLineDelay{};
        every.frameCombiner = SimFrameCombiner{};
        every.exposureMode = SimExposureMode{};
        every.subsampling = SimSubsampling{};
        every.flip = SimFlip{};
        return every;
    }

    VideoPeripheralModel& Model() { return *link->camera.GetVideoPeripherals(); }
    uint32_t Block(uint32_t index) { return Model().GetBlockAddress(index); }
    uint32_t Read(uint32_t address) { return link->ReadQuadlet(address); }
    // ASSERT_EQ here only returns from Write on failure. A refused value still returns status 0,
    // so this assertion trips only on a transport error.
    void Write(uint32_t address, uint32_t value) { ASSERT_EQ(link->WriteQuadlet(address, value), 0); }
    // Bit 31 of IsoEnable starts acquisition and 0 stops it; several peripheral registers refuse
    // writes while it is set.
    void SetAcquiring(bool on) { Write(CameraRegister::IsoEnable, on ? 0x80000000u : 0u); }

    std::unique_ptr<CameraLink> link;
};

// Only the configured peripherals, plus the unit map entry that is always listed, get presence
// bits, and the capabilities word announces that peripherals exist.
TEST(VideoPeripheralModel, EachConfiguredPeripheralIsListedInTheDirectory)
{
    SimVideoPeripherals some;
    some.chunkData = SimChunkData{};
    some.subsampling = SimSubsampling{};
    VideoCamera camera(some);
    const uint32_t presence = camera.Read(PeripheralRegister::PeripheralPresence);
    // Chunk data and subsampling were configured, so the expected mask has exactly three bits; any
    // other peripheral's bit would fail the comparison.
    EXPECT_EQ(presence, PeripheralRegister::PresenceBit(PeripheralRegister::UnitMapIndex) |
                            PeripheralRegister::PresenceBit(ChunkDataIndex) |
                            PeripheralRegister::PresenceBit(SubsamplingIndex));
    EXPECT_NE(camera.Read(PeripheralRegister::Capabilities) & PeripheralRegister::HasPeripherals, 0u);
    // Without a flip, inquiry 28 is not in the feature presence mask.
    EXPECT_FALSE(camera.link->camera.GetRegisters().IsDefined(FlipInquiry));
}

// The time stamp control packs the exponent code into bits 19..16 and the camera's
// offered-exponent mask into the low half. A code is the exponent plus 9, so bit 6 of the mask
// stands for -3 and bit 9 for 0.
TEST(VideoPeripheralModel, ChunkDataInquiryFieldMaskAndTimeStamp)
{
    SimVideoPeripherals peripherals;
    SimChunkData chunk;
    chunk.bytesPerField = 4;
    chunk.lineGrouping = 1;
    // Bits 63..60 and 31..30 are offered, and the block read below must show them in that byte
    // order.
    chunk.offeredFields = 0xF0000000C0000000ull;
    chunk.rawStreamSize = 96;
    chunk.offeredExponents = 0x0240; // -3 and 0
    chunk.exponentCode = 6;
    chunk.timeStamp = 0x1FFFE;
    peripherals.chunkData = chunk;
    VideoCamera camera(peripherals);
    const uint32_t base = camera.Block(ChunkDataIndex);

    // The expected inquiry places 4, the configured bytes per field, at bit 10.
    EXPECT_EQ(camera.Read(base + VideoPeripheralModel::ChunkInquiry), 0x01000000u | 1u << 15 | 1u << 14 | 4u << 10);
    // One 8-byte block: a little-endian 64-bit mask, +0x04 holding bits 31..0.
    std::array<uint8_t, 8> bytes{};
    // ReadBlock reads the register space directly rather than through the link, which is what lets
    // eight bytes be checked in one call.
    ASSERT_EQ(camera.link->camera.GetRegisters().ReadBlock(base + VideoPeripheralModel::ChunkFieldsLow, bytes), 0);
    // The first four bytes hold 0xC0000000 lowest byte first, and the next four hold 0xF0000000.
    EXPECT_EQ(bytes, (std::array<uint8_t, 8>{0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0xF0}));
    EXPECT_EQ(camera.Read(base + VideoPeripheralModel::ChunkRawSize), 96u);

    // The offered exponents are the camera's; only an offered code is taken.
    const uint32_t control = base + VideoPeripheralModel::ChunkTimeStampControl;
    EXPECT_EQ(camera.Read(control), 0x00060240u);
    // Code 9 (exponent 0) is offered, so it is taken. The written low half of 0 is ignored and the
    // offered mask 0x0240 stays.
    camera.Write(control, 0x00090000);
    EXPECT_EQ(camera.Read(control), 0x00090240u);
    // Code 10 has no bit in 0x0240, so the write is refused, the register keeps code 9, and this
    // is the one refused write counted.
    camera.Write(control, 0x000A0240);
    EXPECT_EQ(camera.Read(control), 0x00090240u);
    EXPECT_EQ(camera.Model().GetRefusedWrites(), 1u);

    // The clock counts from its reading at power-up in the unit of the
    // exponent in effect: now code 9, seconds.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point now = Clock::now();
    // With code 9 the unit is seconds, so readings three seconds apart differ by 3.
    EXPECT_EQ(camera.Model().GetTimeStampAt(now + std::chrono::seconds(3)) - camera.Model().GetTimeStampAt(now), 3u);
    // Code 6 means exponent -3, so the same 40 ms span now reads as 40.
    camera.Write(control, 0x00060000); // milliseconds
    EXPECT_EQ(camera.Model().GetTimeStampAt(now + std::chrono::milliseconds(40)) - camera.Model().GetTimeStampAt(now),
              40u);
}

// The time-stamp register reads the clock as time passes, not as it is
// read: between two reads at least 50 ms apart it moves by at least 50 ms
// and by no more than the time from before the first to after the second.
TEST(VideoPeripheralModel, TheTimeStampRegisterFollowsTime)
{
    using Clock = std::chrono::steady_clock;
    SimVideoPeripherals peripherals;
    peripherals.chunkData = SimChunkData{}; // milliseconds
    VideoCamera camera(peripherals);
    const uint32_t clock = camera.Block(ChunkDataIndex) + VideoPeripheralModel::ChunkTimeStamp;
    const Clock::time_point before = Clock::now();
    const uint32_t first = camera.Read(clock);
    const Clock::time_point firstRead = Clock::now();
    // The wait starts after the first read has returned, so at least 50 ms lie between the two
    // reads.
    ASSERT_TRUE(VynTestSupport::WaitUntil([&] { return Clock::now() >= firstRead + std::chrono::milliseconds(50); },
                                          std::chrono::seconds(10)));
    const uint32_t second = camera.Read(clock);
    const auto spanned = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - before).count();
    EXPECT_GE(second - first, 50u);
    // The bound allows 1 extra because duration_cast truncates to whole milliseconds while the
    // counter may already have ticked within that fraction. Unsigned subtraction keeps the
    // difference right if the 32-bit counter wraps between the reads.
    EXPECT_LE(second - first, static_cast<uint32_t>(spanned) + 1);
}

TEST(VideoPeripheralModel, ChangesTheCameraRefusesLeaveTheRegisterAsItWas)
{
    VideoCamera camera;
    const uint32_t lineDelay = camera.Block(LineDelayIndex);
    // The subsampling mode register sits 4 bytes into its block.
    const uint32_t subsampling = camera.Block(SubsamplingIndex) + 4;
    const uint32_t combiner = camera.Block(FrameCombinerIndex);

    camera.Write(lineDelay, 0x3);
    camera.Write(subsampling, 1);
    camera.Write(FlipControl, 0x2);
    EXPECT_EQ(camera.Read(lineDelay), 0x3u);
    EXPECT_EQ(camera.Read(subsampling), 1u);
    // Bit 27 stays the camera's whatever is written.
    EXPECT_EQ(camera.Read(FlipControl), FeatureRegister::NotWritableDuringAcquisition | 0x2u);

    // While acquiring, the next three writes are each refused and counted, and every register
    // keeps its earlier value.
    camera.SetAcquiring(true);
    camera.Write(lineDelay, 0x0);
    camera.Write(subsampling, 0);
    camera.Write(FlipControl, FeatureRegister::NotWritableDuringAcquisition | 0x1);
    EXPECT_EQ(camera.Read(lineDelay), 0x3u);
    EXPECT_EQ(camera.Read(subsampling), 1u);
    // Only the low nibble, which holds the flip value, is compared, because bit 27 is the camera's
    // own.
    EXPECT_EQ(camera.Read(FlipControl) & 0xFu, 0x2u);
    camera.SetAcquiring(false);

    // Values it does not have: a time-out above the maximum, an input or a
    // subsampling mode it does not offer.
    camera.Write(combiner + VideoPeripheralModel::CombinerTimeout, 1001);
    camera.Write(combiner + VideoPeripheralModel::CombinerTimeout, 1000);
    camera.Write(combiner + VideoPeripheralModel::CombinerInput, 3);
    camera.Write(combiner + VideoPeripheralModel::CombinerInput, 15);
    camera.Write(subsampling, 2);
    EXPECT_EQ(camera.Read(combiner + VideoPeripheralModel::CombinerTimeout), 1000u);
    EXPECT_EQ(camera.Read(combiner + VideoPeripheralModel::CombinerInput), 0x8001000Fu);
    EXPECT_EQ(camera.Read(subsampling), 1u);
    // Six refusals in all: three during acquisition, plus the time-out 1001, input 3 and
    // subsampling mode 2.
    EXPECT_EQ(camera.Model().GetRefusedWrites(), 6u);
}

TEST(VideoPeripheralModel, FlushBitClearsItselfAndOtherFlagsStay)
{
    VideoCamera camera;
    const uint32_t flags = camera.Block(FrameCombinerIndex) + VideoPeripheralModel::CombinerFlags;
    // Bit 0 asks for a flush and reads back as 0, while bits 1 and 2 stay set. Writing 0x6
    // afterwards lacks bit 0, so the flush count stays at one.
    camera.Write(flags, 0x7);
    EXPECT_EQ(camera.Read(flags), 0x6u);
    camera.Write(flags, 0x6);
    EXPECT_EQ(camera.Model().GetFlushes(), 1u);
}

TEST(VideoPeripheralModel, ReadBackFaultsShowIdsTheCameraCannotHave)
{
    VideoCamera camera;
    // The forced read-back values replace what reads return without changing the stored setting.
    // Clearing the flip fault with nullopt shows the real value, 0, again.
    camera.Model().SetFlipReadBack(5);
    camera.Model().SetSubsamplingReadBack(2);
    EXPECT_EQ(camera.Read(FlipControl) & 0xFu, 5u);
    EXPECT_EQ(camera.Read(camera.Block(SubsamplingIndex) + 4) & 0xFFu, 2u);
    camera.Model().SetFlipReadBack(std::nullopt);
    EXPECT_EQ(camera.Read(FlipControl) & 0xFu, 0u);
}

TEST(VideoPeripheralModel, FlipJoinsTheFeatureRegistersOfAFullCamera)
{
    // fullFeatureSet 2 with only a flip peripheral checks that the flip is added to an existing
    // full feature set rather than replacing it.
    CameraModel model = CameraModel::ForFamily(5);
    model.fullFeatureSet = 2;
    model.videoPeripherals = SimVideoPeripherals{};
    model.videoPeripherals->flip = SimFlip{0b1011};
    CameraLink link(model);
    EXPECT_NE(link.ReadQuadlet(FeatureRegister::PresenceMaskHigh) & (1u << 3), 0u);
    // The mask keeps bits 31..30 and the low nibble: the inquiry must report the integer-presence
    // flag and 0xB, the configured flip mask 0b1011.
    EXPECT_EQ(link.ReadQuadlet(FlipInquiry) & 0xC000000Fu, FeatureRegister::PresenceInteger | 0xBu);
    // The full camera's own peripherals stay.
    EXPECT_NE(link.ReadQuadlet(PeripheralRegister::PeripheralPresence) & PeripheralRegister::PresenceBit(13), 0u);
}

} // namespace
