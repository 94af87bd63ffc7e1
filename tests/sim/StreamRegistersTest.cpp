/*
 * Drives the simulated camera through its register space alone and checks that the frames it then
 * streams match what those writes describe. The test builds a camera model with video, chunk data,
 * a frame combiner and flip, then writes a mode block and the flip control. It builds the expected
 * StreamSettings from the streamer's own settings plus those values, and feeds each received
 * transfer into an Assembler from the pump's callback. Acquisition is switched on and off through
 * IsoEnable, and each write is followed by reads of the register. Every assembled frame is then
 * checked against the test pattern by its frame id.
 */
#include "StreamLink.h"

#include "sim/TestPattern.h"
#include "sim/VideoPeripheralModel.h"
#include "sim/VideoRegisterMap.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace VynTest;
using namespace std::chrono_literals;

namespace {

TEST(SimStreamRegisters, TheCameraStreamsWhatItsRegistersSayOnceAcquisitionShows)
{
    CameraModel model = CameraModel::ForFamily(8);
    model.video = SimVideo{};
    model.videoPeripherals = SimVideoPeripherals{};
    model.videoPeripherals->chunkData = SimChunkData{};
    model.videoPeripherals->chunkData->offeredFields = ChunkBit::LineNumber | ChunkBit::FrameNumber;
    model.videoPeripherals->frameCombiner = SimFrameCombiner{};
    model.videoPeripherals->flip = SimFlip{};
    // Set to 2 here: after the IsoEnable write below, no frame is expected until the register has
    // been read back, and the test then makes three reads.
    model.acquisition.readsBeforeFollowing = 2;
    StreamCamera link(model);
    link.Select(5);
    RegisterSpace& space = link.camera.GetRegisters();

    // What a host writes: a 128 x 64 Mono 16 mode with chunk data, the camera's horizontal flip.
    const ModeBlockModel& block = *link.camera.GetVideo()->GetModeBlock(0);
    ASSERT_EQ(space.WriteQuadlet(block.AddressOf(ModeBlock::Size), ModeBlock::Pair(128, 64)), 0);
    ASSERT_EQ(space.WriteQuadlet(block.AddressOf(ModeBlock::ColorCoding), 5u << 24), 0);
    ASSERT_EQ(space.WriteQuadlet(block.AddressOf(ModeBlock::ChunkMask), uint32_t(ChunkBit::LineNumber)), 0);
    // The chunk mask spans two quadlets. LineNumber fits the low one written above, while
    // FrameNumber's bit lies in the high one, hence the shift by 32.
    ASSERT_EQ(space.WriteQuadlet(block.AddressOf(ModeBlock::ChunkMask + 4), uint32_t(ChunkBit::FrameNumber >> 32)), 0);
    ASSERT_EQ(space.WriteQuadlet(block.AddressOf(ModeBlock::Flags), ModeBlock::EnableChunkData), 0);
    ASSERT_EQ(space.WriteQuadlet(block.AddressOf(ModeBlock::ValueSetting), ModeBlock::ApplyValues), 0);
    // This is a read-modify-write: only the low four bits are replaced, set to 1, which is the
    // value expected.flip holds below.
    ASSERT_EQ(space.WriteQuadlet(VideoPeripheral::FlipControl, (space.Peek(VideoPeripheral::FlipControl) & ~0xFu) | 1), 0);

    // Starting from the streamer's own settings leaves every field not set below as the camera
    // already has it.
    StreamSettings expected = link.camera.GetStreamer().GetSettings();
    expected.width = 128;
    expected.height = 64;
    expected.colorCoding = StreamCoding::Mono16;
    expected.flip = 1;
    expected.chunk.enabled = true;
    expected.chunk.fieldMask = ChunkBit::LineNumber | ChunkBit::FrameNumber;
    expected.packetMode = 2; // the frame combiner's version

    std::mutex mutex;
    Assembler assembler(expected);
    TransferPump pump(link, 131072, 4, [&](Received&& r) {
        std::lock_guard lock(mutex);
        assembler.AddTransfer(r);
    });
    ASSERT_EQ(space.WriteQuadlet(CameraRegister::IsoEnable, 0x80000000u), 0);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(link.camera.GetStreamer().GetFramesSent(), 0u); // the camera has not started yet
    uint32_t shown = 0;
    for (int i = 0; i < 3; ++i)
        space.ReadQuadlet(CameraRegister::IsoEnable, shown);
    EXPECT_EQ(shown, 0x80000000u);
    EXPECT_TRUE(link.camera.GetStreamer().WaitForFramesSent(3, 5s));
    // Polls for up to 1000 x 5 ms, about five seconds, for three assembled frames, taking the same
    // lock the callback holds.
    for (int i = 0; i < 1000; ++i) {
        {
            std::lock_guard lock(mutex);
            if (assembler.complete.size() >= 3)
                break;
        }
        std::this_thread::sleep_for(5ms);
    }
    // As after switching on, the write is followed by reads of the register before the pump is
    // stopped.
    space.WriteQuadlet(CameraRegister::IsoEnable, 0);
    for (int i = 0; i < 3; ++i)
        space.ReadQuadlet(CameraRegister::IsoEnable, shown);
    pump.Stop();

    ASSERT_GE(assembler.complete.size(), 3u);
    for (const AssembledFrame& frame : assembler.complete) {
        const TestPattern::FrameCheck check =
            TestPattern::CheckFrame(expected, 0, frame.frameId, frame.image, frame.chunk);
        EXPECT_TRUE(check.ok) << check.message;
    }
}

} // namespace
