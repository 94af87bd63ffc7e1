// Frames from the simulated camera through the streaming transport (transfer
// threads, collector) into frame assembly.

#include "AssemblyRig.h"

#include "device/StreamingSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace CVynUSB3::Testing;
using namespace VynDeviceTest;
using namespace std::chrono_literals;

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

} // namespace
