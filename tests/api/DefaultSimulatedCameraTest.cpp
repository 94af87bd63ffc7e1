#include "api/UsbBackendChoice.h"

#include "cameras/GenericCamera.h"
#include "device/Device.h"
#include "sim/CameraModel.h"
#include "sim/SimBus.h"

#include <gtest/gtest.h>

namespace VynTest {
namespace {

// The simulated camera a host gets when it names none streams as a current
// camera does: many packets per bulk transfer, nothing lost.
TEST(DefaultSimulatedCamera, StreamsFramesInTransfersOfManyPackets)
{
    CVynUSB3::ChosenUsbBackend chosen = CVynUSB3::ChooseUsbBackend("sim", CVynUSB3::DefaultSimulatedCamera());
    static_cast<CVynUSB3::Sim::SimBus&>(*chosen.backend).FlushNotifications();
    CVynUSB3::GenericCamera camera(chosen.backend);
    camera.GetDevice().SetCamera(0);
    CVynUSB3::VideoController& video = camera.GetVideoController();
    video.SetColorCoding(CVynUSB3::ColorCoding::RGB24);
    video.SetImageSize({640, 480});
    camera.GetVideoSource().SetImageTimeout(5000);
    video.SetAcquire(true);
    constexpr int kFrames = 8;
    for (int i = 0; i < kFrames; ++i)
        ASSERT_TRUE(camera.GetVideoSource().GetImagePtr(true)) << "frame " << i;
    video.SetAcquire(false);

    // A 640 x 480 RGB frame is about 900 packets of 1 KiB; a camera without
    // the transfer-length register sends one packet per bulk transfer.
    const double frames = camera.GetVideoSource().GetNumOfAcquiredFrames();
    const double transfersPerFrame =
        static_cast<double>(camera.GetStreamingController().GetTransfersDispatched()) / frames;
    EXPECT_GE(frames, kFrames);
    EXPECT_LT(transfersPerFrame, 100.0) << "transfers of one packet each";
    EXPECT_EQ(camera.GetVideoSource().GetAssembler().GetNumOfLostFrames(), 0u);
}

} // namespace
} // namespace VynTest
