#include "CameraLink.h"

#include "sim/ModeTiming.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

using namespace VynTest;
using namespace CVynUSB3::Sim::ModeBlock;
namespace Video = CVynUSB3::Sim::VideoRegister;

namespace {

// A camera with the given video registers, reached through the USB layer.
class VideoCamera {
public:
    explicit VideoCamera(SimVideo video = {}, CameraModel model = CameraModel::ForFamily(5))
    {
        model.video = std::move(video);
        link = std::make_unique<CameraLink>(std::move(model));
    }

    VideoRegisterMap& Map() { return *link->camera.GetVideo(); }
    ModeBlockModel& Block(uint8_t mode) { return *Map().GetModeBlock(mode); }
    uint32_t Read(uint32_t address) { return link->ReadQuadlet(address); }
    void Write(uint32_t address, uint32_t value) { ASSERT_EQ(link->WriteQuadlet(address, value), 0); }
    // The block of a mode where the camera's pointer says it is.
    uint32_t BlockOf(uint8_t mode) { return Video::BlockAddressOfPointer(Read(Video::PointerAddress(mode))); }
    uint32_t ReadMode(uint8_t mode, uint32_t offset) { return Read(BlockOf(mode) + offset); }
    void WriteMode(uint8_t mode, uint32_t offset, uint32_t value) { Write(BlockOf(mode) + offset, value); }
    float RateOf(uint8_t mode) { return std::bit_cast<float>(ReadMode(mode, FrameRate)); }

    std::unique_ptr<CameraLink> link;
};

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
    video.modes[0].blockPointer = 0x3C4B00;
    video.currentMode = 2;
    VideoCamera camera(video);

    EXPECT_EQ(camera.Read(Video::FormatInquiry) & (1u << 24), 1u << 24);
    EXPECT_EQ(camera.Read(Video::ModeInquiry), 0xA0000000u);
    EXPECT_EQ(camera.Read(Video::PointerAddress(2)), 0x3C4A00u);
    EXPECT_EQ(camera.BlockOf(2), 0xF0F02800u);
    EXPECT_EQ(camera.BlockOf(0), 0xF0F02C00u);
    EXPECT_EQ(camera.Read(0xF0F02800 + ValueSetting), BlockPresent);
    EXPECT_EQ(camera.Read(Video::CurrentMode), 2u << 29);
    EXPECT_EQ(camera.Read(Video::CurrentFormat), 7u << 29);
    camera.Write(Video::PointerAddress(2), 0);
    EXPECT_EQ(camera.BlockOf(2), 0xF0F02800u) << "pointers are read-only";
    EXPECT_EQ(camera.link->WriteQuadlet(Video::PointerAddress(1), 0), ResponseCode::AddressError)
        << "no pointer for a mode not offered";

    // A switch to an offered mode takes effect at its write; to another mode it does not.
    camera.Write(Video::CurrentMode, 0);
    EXPECT_EQ(camera.Read(Video::CurrentMode), 0u);
    camera.Write(Video::CurrentMode, 1u << 29);
    EXPECT_EQ(camera.Read(Video::CurrentMode), 0u);
    EXPECT_EQ(camera.Map().GetCurrentMode(), 0);
}

TEST(SimVideoModes, ACameraWithoutPartialScanStaysInItsFormat)
{
    SimVideo video;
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
    const uint32_t packetLimitsBefore = camera.ReadMode(0, PacketSizeLimits);
    ASSERT_EQ(camera.ReadMode(0, Size), Pair(1024, 768));
    ASSERT_FALSE(camera.Map().HasUnappliedValues());

    camera.WriteMode(0, Size, Pair(512, 256));
    EXPECT_EQ(camera.ReadMode(0, Size), Pair(1024, 768)) << "the size in effect until the command";
    EXPECT_EQ(block.GetUnappliedOffsets(), std::vector<uint32_t>{Size});
    EXPECT_TRUE(camera.Map().HasUnappliedValues());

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
    EXPECT_EQ(camera.ReadMode(0, PacketSizeLimits), Pair(1, 64));
    camera.WriteMode(0, Size, Pair(64, 64));
    camera.WriteMode(0, ValueSetting, ApplyValues);
    EXPECT_EQ(camera.ReadMode(0, PacketSizeLimits), Pair(1, 4));
    EXPECT_EQ(camera.ReadMode(0, PacketSize), 4u << 16) << "the value clamped into the new limits";
}

TEST(SimVideoModes, WritingTheValueInEffectAgainLeavesNothingWaiting)
{
    VideoCamera camera;
    camera.WriteMode(0, ColorCoding, 5u << 24);
    EXPECT_TRUE(camera.Block(0).HasUnappliedValues());
    camera.WriteMode(0, ColorCoding, 0);
    EXPECT_FALSE(camera.Block(0).HasUnappliedValues());
}

} // namespace
