#include "CameraBackend.h"
#include "CameraSettings.h"
#include "DemoOptions.h"

#include "api/UsbBackendChoice.h"
#include "cameras/GenericCamera.h"
#include "device/DeviceRegistry.h"
#include "device/USBManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

using namespace CVynUSB3;
using namespace VynDemo;

namespace {

// The demo's own simulated camera, as `vynusb3-demo` finds it when no
// camera is attached.
class DemoCamera : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* chosen = std::getenv(UsbBackendVariable))
            saved_ = chosen;
        setenv(UsbBackendVariable, "sim", 1);
        backend_.emplace(ChooseCameraBackend());
        ASSERT_TRUE(backend_->IsSimulated());
        camera_.emplace(backend_->GetUsb());
        camera_->GetDevice().GetRegistry().GetHotplugManager().Flush();
        camera_->GetDevice().SetCamera(0);
    }

    void TearDown() override
    {
        camera_.reset();
        backend_.reset();
        if (saved_)
            setenv(UsbBackendVariable, saved_->c_str(), 1);
        else
            unsetenv(UsbBackendVariable);
    }

    GenericCamera& Camera() { return *camera_; }

private:
    std::optional<std::string> saved_;
    std::optional<CameraBackend> backend_; // outlives the camera object
    std::optional<GenericCamera> camera_;
};

TEST_F(DemoCamera, StreamsFramesInTransfersOfManyPackets)
{
    ConfigureCamera(Camera().GetVideoController(), DemoOptions{});
    Camera().GetVideoSource().SetImageTimeout(5000);
    Camera().GetVideoController().SetAcquire(true);
    constexpr int kFrames = 8;
    for (int i = 0; i < kFrames; ++i)
        ASSERT_TRUE(Camera().GetVideoSource().GetImagePtr(true)) << "frame " << i;
    Camera().GetVideoController().SetAcquire(false);

    // A 640 x 480 RGB frame is about 900 packets of 1 KiB; a camera without
    // the transfer-length register sends one packet per bulk transfer.
    const double frames = Camera().GetVideoSource().GetNumOfAcquiredFrames();
    const double transfersPerFrame = static_cast<double>(Camera().GetStreamingController().GetTransfersDispatched()) / frames;
    EXPECT_GE(frames, kFrames);
    EXPECT_LT(transfersPerFrame, 100.0) << "transfers of one packet each";
    EXPECT_EQ(Camera().GetVideoSource().GetAssembler().GetNumOfLostFrames(), 0u);
}

TEST_F(DemoCamera, TheCameraRefusesWhatItDoesNotOfferInItsOwnWords)
{
    struct Row {
        const char* name;
        DemoOptions options;
        const char* message; // contained in the error's text
    };
    DemoOptions mode;
    mode.mode = 200;
    DemoOptions size;
    size.size = ImageSizeOption{60000, 480};
    DemoOptions rate;
    rate.framesPerSecond = 100000.0f;
    const Row rows[] = {
        {"mode", mode, "--mode 200: Invalid value for argument VideoMode: Unsupported video mode: 200. (this camera has modes 0, 1)"},
        {"size", size,
         "--size 60000x480: Invalid value for argument ImageStartX + ImageSizeX: Argument ImageStartX + "
         "ImageSizeX out of range: Invalid value 0 + 60000: ImageStartX + ImageSizeX cannot exceed 1024. "
         "(mode 0 takes "},
        {"rate", rate, "--fps 100000: Invalid value for argument FrameRate: Argument FrameRate out of range. (mode 0 "
                       "at 640 x 480 runs at "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            ConfigureCamera(Camera().GetVideoController(), row.options);
            ADD_FAILURE() << "accepted";
        } catch (const std::exception& error) {
            EXPECT_NE(std::string(error.what()).find(row.message), std::string::npos) << error.what();
        }
    }
}

} // namespace
