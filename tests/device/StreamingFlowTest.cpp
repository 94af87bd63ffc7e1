// Long streaming runs through the transfer threads and the collector.

#include "StreamingSupport.h"

#include "sim/StreamFaults.h"

#include <gtest/gtest.h>

namespace {

using namespace VynDeviceTest;
using namespace std::chrono_literals;
using Sim::StreamFault;

#if defined(__SANITIZE_THREAD__)
constexpr uint32_t kFrames = 3000;
#else
constexpr uint32_t kFrames = 100000;
#endif

// Puts frames of two packets together from version-1 headers (frame id,
// packet counter) and checks that every frame of one head arrives whole, in
// order, once: a stale packet shows up as a repeated or misplaced counter.
class FrameChecker final : public IISOConsumer {
public:
    void SetMultiFrameAssembly(bool) override {}
    void SetPacketMode(uint8_t) override {}
    void OnPacket(const PacketHeader& header, uint8_t, const uint8_t*) override
    {
        std::lock_guard lock(mutex_);
        if (header.packetCounter > 1 || (header.packetCounter == 0) == inFrame_ ||
            (inFrame_ && header.frameId != frameId_)) {
            ++misplaced_;
            inFrame_ = false;
            return;
        }
        if (header.packetCounter == 0) {
            if (complete_ > 0 && header.frameId != static_cast<uint8_t>(frameId_ + 1))
                ++gaps_;
            frameId_ = header.frameId;
            inFrame_ = true;
            return;
        }
        inFrame_ = false;
        ++complete_;
        changed_.notify_all();
    }
    bool WaitForFrames(uint64_t count, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return complete_ >= count; });
    }
    uint64_t Complete() const
    {
        std::lock_guard lock(mutex_);
        return complete_;
    }
    uint64_t Gaps() const
    {
        std::lock_guard lock(mutex_);
        return gaps_;
    }
    uint64_t Misplaced() const
    {
        std::lock_guard lock(mutex_);
        return misplaced_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool inFrame_ = false;
    uint8_t frameId_ = 0;
    uint64_t complete_ = 0;
    uint64_t gaps_ = 0;
    uint64_t misplaced_ = 0;
};

void TwoPacketFrames(Sim::Camera& camera, double framesPerSecond)
{
    Sim::StreamSettings settings = camera.GetStreamer().GetSettings();
    settings.width = 64;
    settings.height = 16; // 1024 bytes: two packets
    settings.framesPerSecond = framesPerSecond;
    settings.headerVersion = 1;
    camera.GetStreamer().Configure(settings);
}

TEST(StreamingFlow, EveryFrameArrivesWholeAndInOrder)
{
    SimCameras cameras;
    Sim::Camera& camera = cameras.Add(CameraModel::ForFamily(8));
    TwoPacketFrames(camera, 0);
    StreamingDevice device(8);
    FrameChecker checker;
    device.Iso().RegisterConsumer(&checker);
    device->SetCamera(0);
    device.Start();
    const bool arrived = checker.WaitForFrames(kFrames, 600s);
    // Before the stop, which gives up what is still on its way.
    const uint64_t overruns = device.Iso().GetOverrunTransfers();
    const uint64_t gaps = checker.Gaps();
    const uint64_t misplaced = checker.Misplaced();
    device.Stop();
    EXPECT_TRUE(arrived) << checker.Complete() << " frames";
    EXPECT_EQ(gaps, 0u);
    EXPECT_EQ(misplaced, 0u);
    EXPECT_EQ(overruns, 0u);
}

TEST(StreamingFlow, StreamingRecoversFromAFailedTransferWithoutStalePackets)
{
    SimCameras cameras;
    Sim::Camera& camera = cameras.Add(CameraModel::ForFamily(8));
    TwoPacketFrames(camera, 2000);
    camera.GetStreamer().GetFaults().Add({StreamFault::Kind::FailTransfer, 0, 50, 1, 1});
    StreamingDevice device(8);
    FrameChecker checker;
    device.Iso().RegisterConsumer(&checker);
    device->SetCamera(0);
    device.Iso().SetXferRequests(8);
    device.Start();
    // The frames after the failed transfer keep coming within a bounded time.
    EXPECT_TRUE(checker.WaitForFrames(400, 30s)) << checker.Complete() << " frames";
    device.Stop();
    EXPECT_GE(device.Iso().GetTransferErrors(), 1u);
    EXPECT_LE(checker.Gaps(), 1u) << "only the frame of the failed transfer is lost";
    EXPECT_LE(checker.Misplaced(), 1u) << "no stale packet reaches a frame";
}

} // namespace
