// Long streaming runs through the transfer threads and the collector.

#include "StreamingSupport.h"

#include "sim/StreamFaults.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace VynDeviceTest;
using namespace std::chrono_literals;
using Sim::StreamFault;

#if defined(__SANITIZE_THREAD__)
constexpr uint32_t kFrames = 3000;
#else
constexpr uint32_t kFrames = 100000;
#endif

// Follows the frames of one head by their version-1 headers (frame id,
// packet counter): a frame is complete when all its packets came in order;
// a packet of an earlier frame, or one that does not move the counter on,
// is stale (a packet that already reached a frame, coming again).
class FrameChecker final : public IISOConsumer {
public:
    explicit FrameChecker(uint16_t packetsPerFrame) : packetsPerFrame_(packetsPerFrame) {}

    void SetMultiFrameAssembly(bool) override {}
    void SetPacketMode(uint8_t) override {}
    void OnTransferLost(uint8_t) override {}
    void OnPacket(const PacketHeader& header, uint8_t, PacketPayload) override
    {
        std::lock_guard lock(mutex_);
        const auto ahead = static_cast<int8_t>(static_cast<uint8_t>(header.frameId - frameId_));
        if (!started_) {
            started_ = true;
            frameId_ = header.frameId;
        } else if (ahead < 0 || (ahead == 0 && header.packetCounter <= lastCounter_) ||
                   header.packetCounter >= packetsPerFrame_) {
            ++stale_;
            return;
        } else if (ahead > 0) {
            lost_ += static_cast<uint64_t>(ahead - 1) + (seen_ == packetsPerFrame_ ? 0 : 1);
            frameId_ = header.frameId;
            seen_ = 0;
            lastCounter_ = -1;
        }
        lastCounter_ = header.packetCounter;
        if (++seen_ == packetsPerFrame_) {
            ++complete_;
            changed_.notify_all();
        }
    }
    bool WaitForFrames(uint64_t count, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return complete_ >= count; });
    }
    struct Tally {
        uint64_t complete, lost, stale;
    };
    Tally Read() const
    {
        std::lock_guard lock(mutex_);
        return {complete_, lost_, stale_};
    }

private:
    const uint16_t packetsPerFrame_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool started_ = false;
    uint8_t frameId_ = 0;
    int32_t lastCounter_ = -1;
    uint16_t seen_ = 0;
    uint64_t complete_ = 0;
    uint64_t lost_ = 0;
    uint64_t stale_ = 0;
};

// Frames of 64 x `rows` Mono8 pixels, version-1 headers.
void SmallFrames(Sim::Camera& camera, uint32_t rows, double framesPerSecond)
{
    Sim::StreamSettings settings = camera.GetStreamer().GetSettings();
    settings.width = 64;
    settings.height = rows;
    settings.framesPerSecond = framesPerSecond;
    settings.headerVersion = 1;
    camera.GetStreamer().Configure(settings);
}

TEST(StreamingFlow, EveryFrameArrivesWholeAndInOrder)
{
    SimCameras cameras;
    Sim::Camera& camera = cameras.Add(CameraModel::ForFamily(8));
    SmallFrames(camera, 16, 0); // 1024 bytes: two packets
    FrameChecker checker(2);
    StreamingDevice device(8);
    device.Iso().RegisterConsumer(&checker);
    device->SetCamera(0);
    device.Start();
    const bool arrived = checker.WaitForFrames(kFrames, 600s);
    // Before the stop, which gives up what is still on its way.
    const FrameChecker::Tally tally = checker.Read();
    const uint64_t overruns = device.Iso().GetOverrunTransfers();
    device.Stop();
    EXPECT_TRUE(arrived) << tally.complete << " frames";
    EXPECT_EQ(tally.lost, 0u);
    EXPECT_EQ(tally.stale, 0u);
    EXPECT_EQ(overruns, 0u);
}

TEST(StreamingFlow, StreamingRecoversFromFailedTransfersWithoutStalePackets)
{
    constexpr uint32_t kFaults = 60;
    struct FaultCase {
        StreamFault::Kind kind;
        const char* name;
        uint32_t lostPerFault;
    };
    // A failed transfer costs its frame; a stall fails every transfer in
    // flight, and those begun until the halt is cleared.
    const FaultCase cases[] = {{StreamFault::Kind::FailTransfer, "failed transfer", 1},
                               {StreamFault::Kind::Stall, "stalled endpoint", 3}};
    for (const FaultCase& fault : cases) {
        for (bool bulk : {true, false}) {
            SCOPED_TRACE(std::string(fault.name) + (bulk ? ", bulk" : ", isochronous"));
            SimCameras cameras;
            Sim::Camera& camera = cameras.Add(CameraModel::ForFamily(8));
            // Four packets a frame; bulk transfers of three packets take a frame
            // in two, so a buffer that held a failed transfer's packets may come
            // back for a shorter one.
            SmallFrames(camera, 60, 2000);
            for (uint32_t i = 0; i < kFaults; ++i)
                camera.GetStreamer().GetFaults().Add({fault.kind, 0, 40 + 10 * i, 2, 1});
            FrameChecker checker(4);
            StreamingDevice device(8);
            device.Iso().RegisterConsumer(&checker);
            device->SetCamera(0);
            device.Iso().SetUseBulkEndPoint(bulk);
            device.Iso().SetXferRequests(3);
            device.Iso().SetXferPeriods(1);
            device.Start();
            // Frames keep coming after every fault.
            const bool arrived = checker.WaitForFrames(700, 30s);
            const FrameChecker::Tally tally = checker.Read();
            device.Stop();
            EXPECT_TRUE(arrived) << tally.complete << " frames";
            EXPECT_GE(device.Iso().GetTransferErrors(), 1u);
            EXPECT_LE(tally.lost, kFaults * fault.lostPerFault) << "each fault costs a bounded number of frames";
            EXPECT_EQ(tally.stale, 0u) << "no stale packet reaches a frame";
        }
    }
}

} // namespace
