// Frames from the simulated camera through the streaming transport (transfer
// threads, collector) into frame assembly.

#include "AssemblyRig.h"

#include "device/StreamingSupport.h"
#include "sim/StreamFaults.h"
#include "sim/TestPattern.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

using namespace CVynUSB3::Testing;
using namespace VynDeviceTest;
using namespace std::chrono_literals;
using VynTestSupport::WaitUntil;

namespace {

#if defined(__SANITIZE_THREAD__)
constexpr uint32_t kFrames = 3000;
#else
constexpr uint32_t kFrames = 100000;
#endif

bool WaitForFrames(const FrameAssembler& assembler, uint32_t frames, std::chrono::seconds timeout)
{
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (assembler.GetNumOfAcquiredFrames() < frames) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(TransportAssembly, EveryFrameIsAssembledWhenNothingIsLostOnTheWay)
{
    struct Case {
        const char* name;
        size_t ports;
        bool bulk;
        uint32_t frames;
        double framesPerSecond; // 0: as fast as the host takes them
    };
    const Case cases[] = {
        {"one port, bulk", 1, true, kFrames, 0},
        {"one port, isochronous", 1, false, kFrames / 10, 0},
        {"two ports, bulk", 2, true, kFrames / 50, 1000},
        {"two ports, isochronous", 2, false, kFrames / 50, 1000},
        // Unpaced, the host sets the pace: a port whose transfers lag holds
        // the camera back (its queue is bounded), so the other port never
        // runs more frame ids ahead than assembly waits for.
        {"two ports, bulk, unpaced", 2, true, kFrames / 5, 0},
        {"two ports, isochronous, unpaced", 2, false, kFrames / 20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimCameras cameras;
        Sim::Camera& camera = cameras.Add(CameraModel::ForFamily(kNumberedFamily, L"SIM00001", c.ports));
        Sim::StreamSettings settings = camera.GetStreamer().GetSettings();
        settings.width = 64;
        settings.height = 16; // 1024 bytes: two packets a frame
        settings.framesPerSecond = c.framesPerSecond;
        camera.GetStreamer().Configure(settings);

        AssemblyRig rig(1024);
        rig.fifo.SetEnabled(false); // nobody reads it here: its frames would hold the pool
        StreamingDevice device(kNumberedFamily);
        device.Iso().RegisterConsumer(&rig.assembler);
        device->SetCamera(0);
        device.Iso().SetUseBulkEndPoint(c.bulk);
        device.Start();
        const bool arrived = WaitForFrames(rig.assembler, c.frames, 300s);
        const uint32_t lost = rig.assembler.GetNumOfLostFrames();
        device.Stop();
        EXPECT_TRUE(arrived) << rig.assembler.GetNumOfAcquiredFrames() << " frames";
        EXPECT_EQ(lost, 0u);
        EXPECT_EQ(rig.assembler.GetMultiFrameAssembly(), c.ports > 1);
    }
}

// Sequential packets carry no place in their frame. The camera loses the
// tail of frame 3 (its last three packets), and the transfer that carries
// the start of frame 4 (its first three packets) fails: the head of frame 3
// and the rest of frame 4 add up to a whole frame's bytes. Both frames are
// lost; every frame delivered is one the camera sent, whole. The camera
// holds the rest of frame 4 until the failure has reached assembly: the
// transport resets the endpoint after a failed transfer, which cancels the
// transfers in flight with whatever they hold, and a camera that went on at
// once could lose the rest of frame 4 (or a later frame) that way too.
TEST(TransportAssembly, ALostTransferGivesUpTheSequentialFrameInProgress)
{
    using Sim::StreamFault;
    constexpr uint32_t kFamily = 5; // a family with version 0 headers
    for (bool bulk : {true, false}) {
        SCOPED_TRACE(bulk ? "bulk" : "isochronous");
        SimCameras cameras;
        CameraModel model = CameraModel::ForFamily(kFamily, L"SIM00001");
        // Transfers of many packets: one carries a whole frame.
        model.capabilityInquiry |= ISOController::kTransferLengthRegisterBit;
        Sim::Camera& camera = cameras.Add(model);
        Sim::StreamSettings settings = camera.GetStreamer().GetSettings();
        settings.width = 256;
        settings.height = 24; // 6144 bytes: seven packets a frame
        settings.headerVersion = 0;
        settings.framesPerSecond = 400;
        camera.GetStreamer().Configure(settings);
        for (uint32_t packet = 4; packet < 7; ++packet)
            camera.GetStreamer().GetFaults().Add({StreamFault::Kind::Lose, 0, 3, packet, 1});
        camera.GetStreamer().GetFaults().Add({StreamFault::Kind::FailTransfer, 0, 4, 3, 1});
        camera.GetStreamer().GetFaults().Add({StreamFault::Kind::Hang, 0, 4, 3, 1});

        AssemblyRig rig(Sim::ImageBytes(settings));
        rig.fifo.SetCapacity(4096);
        StreamingDevice device(kFamily);
        device.Iso().RegisterConsumer(&rig.assembler);
        device->SetCamera(0);
        device.Iso().SetUseBulkEndPoint(bulk);
        device.Start();
        // The transport resets the endpoint before it hands the failed
        // transfer on, so frame 3 given up means the reset is done.
        EXPECT_TRUE(WaitUntil([&] { return rig.assembler.GetNumOfLostFrames() >= 1; }, 60s));
        // Released again until frames come: the camera may not hold yet.
        const bool arrived = WaitUntil(
            [&] {
                camera.GetStreamer().ReleaseHang();
                return rig.assembler.GetNumOfAcquiredFrames() >= 12;
            },
            60s);
        device.Stop();
        ASSERT_TRUE(arrived) << rig.assembler.GetNumOfAcquiredFrames() << " frames";
        EXPECT_GE(device.Iso().GetTransferErrors(), 1u);

        std::set<uint32_t> numbers;
        for (const BufferPtr& frame : rig.TakeCompleted()) {
            const Buffer& buffer = *frame.GetSharedPtr();
            const std::span<const uint8_t> image(buffer.GetPayload(), buffer.GetPayloadSize());
            const std::optional<uint32_t> number = Sim::TestPattern::IdentifyFrame(settings, 0, image, 0, 4096);
            ASSERT_TRUE(number.has_value()) << "a frame the camera never sent";
            EXPECT_TRUE(Sim::TestPattern::CheckFrame(settings, 0, *number, image).ok) << "frame " << *number;
            numbers.insert(*number);
        }
        ASSERT_FALSE(numbers.empty());
        for (uint32_t n = 0; n <= *numbers.rbegin(); ++n)
            EXPECT_EQ(numbers.count(n), n == 3 || n == 4 ? 0u : 1u) << "frame " << n;
        EXPECT_EQ(rig.assembler.GetNumOfLostFrames(), 2u);
    }
}

} // namespace
