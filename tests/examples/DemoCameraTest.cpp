/*
 * Runs the demo's ConfigureCamera against the library's simulated camera. Default DemoOptions must
 * give 640 x 480 RGB24 and stream eight frames without a FrameLost callback. A mode, size or rate
 * the camera does not offer must be refused with an error that quotes the demo's option and the
 * camera's own explanation. The simulated USB backend is chosen once per suite. Each test's
 * fixture then opens camera 0 in SetUp.
 */
#include "CameraSettings.h"
#include "DemoOptions.h"

#include "VynUSB3/GenericCamera.h"
#include "VynUSB3/UsbBackend.h"

#include <gtest/gtest.h>

#include <exception>
#include <string>

using namespace VynDemo;

namespace {

// The camera `vynusb3-demo` finds when no camera is attached: the library's
// simulated one.
class DemoCamera : public ::testing::Test {
protected:
    // gtest runs SetUpTestSuite before it constructs any test's fixture, so camera_ is always
    // built with the simulated backend already selected.
    static void SetUpTestSuite() { VynUSB3::SelectUsbBackend(VynUSB3::UsbBackend::Simulated); }
    void SetUp() override { camera_.SetCamera(0); }

    VynUSB3::GenericCamera& Camera() { return camera_; }

private:
    VynUSB3::GenericCamera camera_;
};

TEST_F(DemoCamera, TheDemosSettingsStreamWithoutLoss)
{
    ConfigureCamera(Camera(), DemoOptions{});
    EXPECT_EQ(Camera().GetImageSizeX(), 640);
    EXPECT_EQ(Camera().GetImageSizeY(), 480);
    EXPECT_EQ(Camera().GetColorCoding(), VynUSB3::ColorCoding::RGB24);
    int lost = 0;
    // Each FrameLost callback adds one to lost, which must still be 0 after the camera is
    // disposed.
    Camera().FrameLost().Add([&](auto&, const auto&) { ++lost; });
    Camera().SetImageTimeout(5000);
    Camera().SetAcquire(true);
    constexpr int kFrames = 8;
    for (int i = 0; i < kFrames; ++i)
        ASSERT_TRUE(Camera().GetImagePtr(true).has_value()) << "frame " << i;
    Camera().SetAcquire(false);
    Camera().Dispose();
    EXPECT_EQ(lost, 0);
}

TEST_F(DemoCamera, TheCameraRefusesWhatItDoesNotOfferInItsOwnWords)
{
    struct Row {
        const char* name;
        DemoOptions options;
        const char* message; // contained in the error's text
    };
    // Each row changes one option from its defaults. The expected texts stop mid-sentence, such as
    // "(mode 0 takes ", so only the start of the camera's explanation is fixed, not the figures
    // that follow.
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
            ConfigureCamera(Camera(), row.options);
            ADD_FAILURE() << "accepted";
        } catch (const std::exception& error) {
            EXPECT_NE(std::string(error.what()).find(row.message), std::string::npos) << error.what();
        }
    }
}

} // namespace
