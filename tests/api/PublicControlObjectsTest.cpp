// The camera's control objects and flash members through the public facade,
// over a simulated camera that has user LUTs, user sets and a calibration.
#include "VynUSB3/Exceptions.h"
#include "VynUSB3/GenericCamera.h"
#include "api/FacadeState.h"
#include "api/UsbBackendChoice.h"
#include "cameras/GenericCamera.h"
#include "device/Device.h"
#include "sim/CalibrationModel.h"
#include "sim/Camera.h"
#include "sim/CameraModel.h"
#include "sim/SimBus.h"
#include "sim/UserLutModel.h"
#include "sim/UserSetModel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

namespace VynTest {
namespace {

// The public facade over an internal camera the test builds, as a model
// class hands its own to the set-up.
class FacadeOver : public VynUSB3::GenericCamera {
public:
    // Passes the built internal camera to the public base by move, so after construction the test
    // reaches the internal camera only through the facade.
    explicit FacadeOver(std::unique_ptr<VynUSB3::Detail::InternalCamera> internal)
        : VynUSB3::GenericCamera(std::move(internal))
    {
    }
};

// Builds the model from ForFullOpen with the given serial and attaches a default-constructed
// SimCalibration, so the camera has a calibration for the availability checks and the DSNU test to
// read.
CVynUSB3::Sim::CameraModel FullModel()
{
    CVynUSB3::Sim::CameraModel model = CVynUSB3::Sim::CameraModel::ForFullOpen(11, L"PUB00001");
    model.calibration = CVynUSB3::Sim::SimCalibration{};
    return model;
}

class PublicControls : public ::testing::Test {
protected:
    PublicControls()
    {
        // Empties the simulated bus's queued notifications before the internal camera is built on
        // that backend.
        static_cast<CVynUSB3::Sim::SimBus&>(*chosen.backend).FlushNotifications();
        auto internal = std::make_unique<VynUSB3::Detail::InternalCamera>();
        internal->camera = std::make_unique<CVynUSB3::GenericCamera>(chosen.backend);
        // Waits of the camera's commands pass at once.
        internal->camera->GetDevice().SetSleepFunction([this](std::chrono::milliseconds pause) {
            skipped_.fetch_add(pause.count());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        // The clock is real time plus every skipped pause, so code that waits and then checks this
        // clock sees the full wait as elapsed; after that 500 ms pause it reads now + 500 ms.
        internal->camera->GetDevice().SetClock(
            [this] { return std::chrono::steady_clock::now() + std::chrono::milliseconds(skipped_.load()); });
        camera = std::make_unique<FacadeOver>(std::move(internal));
        // Opens index 0, the one simulated camera on the chosen backend; every test starts with an
        // open camera.
        camera->SetCamera(0);
    }

    CVynUSB3::Sim::Camera& Sim() { return *chosen.simulatedCamera; }

    // Members are built in declaration order before the constructor body runs, so the backend
    // exists when the body uses it. They are destroyed in reverse order, so the camera, whose
    // lambdas capture this, goes before skipped_ and the backend.
    CVynUSB3::ChosenUsbBackend chosen = CVynUSB3::ChooseUsbBackend("sim", FullModel());
    // Total of the skipped pauses in milliseconds; the sleep function adds to it and the clock
    // reads it.
    std::atomic<int64_t> skipped_{0};
    std::unique_ptr<FacadeOver> camera;
};

// Checks that each getter returns the same control object on every read. After Dispose, calls on a
// control already held and on the getter itself must raise InvalidOperationException with the
// disposed message.
TEST_F(PublicControls, EachControlIsTheSameObjectAtEveryReadAndRefusesAfterDispose)
{
    const auto lut = camera->GetUserLut();
    const auto calibration = camera->GetCalibration();
    const auto userConfig = camera->GetUserConfig();
    EXPECT_EQ(camera->GetUserLut(), lut);
    EXPECT_EQ(camera->GetCalibration(), calibration);
    EXPECT_EQ(camera->GetUserConfig(), userConfig);
    EXPECT_TRUE(lut->GetAvailable());
    EXPECT_TRUE(calibration->GetAvailable());
    EXPECT_TRUE(userConfig->GetAvailable());

    camera->Dispose();
    // Each call must throw. A call that returns records a failure, and an exception of any other
    // type escapes and fails the test.
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { lut->GetNumberOfLuts(); }, [&] { calibration->GetDSNU(); }, [&] { userConfig->Save(); },
             [&] { camera->GetUserLut(); }}) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const VynUSB3::InvalidOperationException& error) {
            EXPECT_STREQ(error.what(), "The camera object has been disposed.");
        }
    }
}

// A float table reaches the camera's table as the control scales it: every
// channel, top value 2^width - 1.
TEST_F(PublicControls, AFloatLutIsStoredInTheNumberedTable)
{
    const auto lut = camera->GetUserLut();
    const uint32_t length = lut->GetLutLength();
    // Both spellings of the length getter must report the same length.
    EXPECT_EQ(lut->GetLutLenght(), length);
    // The largest value a table entry can hold; for example, a width of 12 gives 4095.
    const uint32_t top = (1u << lut->GetLutWidth()) - 1;
    std::vector<float> red(length), green(length), blue(length);
    for (uint32_t i = 0; i < length; ++i) {
        // Red ramps from 0 to exactly 1.0 because the divisor is length - 1, which is why the last
        // red entry must equal top. Green runs the opposite way, and blue stays at one half.
        red[i] = static_cast<float>(i) / static_cast<float>(length - 1);
        green[i] = 1.0f - red[i];
        blue[i] = 0.5f;
    }
    ASSERT_TRUE(lut->LutWritable(2));
    lut->Write(2, red, green, blue);

    // Reads table 2 straight from the simulated camera, bypassing the facade, as one vector per
    // channel.
    const std::vector<std::vector<uint32_t>> table = Sim().GetUserLut()->GetTable(2);
    ASSERT_EQ(table.size(), 3u);
    // Checks a sample of entries, every 97th, rather than all of them.
    for (uint32_t i = 0; i < length; i += 97) {
        // Each entry must be the rounded product of value and top; with top 4095, 0.5 gives 2047.5
        // and rounds to 2048.
        EXPECT_EQ(table[0][i], static_cast<uint32_t>(std::lround(red[i] * top))) << i;
        EXPECT_EQ(table[1][i], static_cast<uint32_t>(std::lround(green[i] * top))) << i;
        EXPECT_EQ(table[2][i], static_cast<uint32_t>(std::lround(0.5f * top))) << i;
    }
    EXPECT_EQ(table[0][length - 1], top);
}

// The facade's own checks, before the camera is reached: three arrays of one
// length, and an index past 255 taken as 255 (which the control refuses).
TEST_F(PublicControls, TheLutChecksLengthsAndClampsTheIndex)
{
    const auto lut = camera->GetUserLut();
    const uint32_t length = lut->GetLutLength();
    const std::vector<uint32_t> full(length, 1), shorter(length - 1, 1);
    // The simulated camera's log count, taken so that any command the refused writes send would
    // show as a change.
    const uint64_t before = Sim().GetLog().GetCount();
    try {
        lut->Write(1, full, shorter, full);
        ADD_FAILURE() << "no error";
    } catch (const VynUSB3::ArgumentException& error) {
        EXPECT_STREQ(error.what(), "Array length of the three LUT arrays must be the same.");
    }
    try {
        lut->VolatileWrite(full, full, shorter);
        ADD_FAILURE() << "no error";
    } catch (const VynUSB3::ArgumentException& error) {
        EXPECT_STREQ(error.what(), "Array length of the three LUT arrays must be the same.");
    }
    EXPECT_EQ(Sim().GetLog().GetCount(), before) << "the camera was reached";

    // 256 and 300 are table 255, not 0 or 44 (their low byte).
    for (const uint32_t index : {256u, 300u}) {
        std::string message;
        try {
            // On refusal the message must name 255. If nothing is thrown the message stays empty
            // and the find check fails.
            lut->Write(index, full);
        } catch (const VynUSB3::ArgumentOutOfRangeException& error) {
            message = error.what();
        }
        EXPECT_NE(message.find("255"), std::string::npos) << index << ": " << message;
        EXPECT_THROW(lut->LutWritable(index), VynUSB3::ArgumentOutOfRangeException) << index;
    }
    // Table 0 is still all zero, which shows that index 256 was not cut down to its low byte 0.
    EXPECT_EQ(Sim().GetUserLut()->GetTable(0), std::vector<std::vector<uint32_t>>(3, std::vector<uint32_t>(length)));
}

TEST_F(PublicControls, DSNUCoefficientsGoToTheCameraAndBack)
{
    const auto calibration = camera->GetCalibration();
    // GetDSNU must report a non-empty vector, so that its size fixes the length SetDSNU accepts.
    ASSERT_TRUE(calibration->GetDSNUAvailable());
    const std::vector<uint16_t> before = calibration->GetDSNU();
    ASSERT_FALSE(before.empty());
    std::vector<uint16_t> coeffs(before.size());
    // Fills the coefficients with 100, 101, 102 and so on, distinct values so that a reordered or
    // shifted round trip fails the comparison.
    std::iota(coeffs.begin(), coeffs.end(), uint16_t{100});
    calibration->SetDSNU(coeffs);
    EXPECT_EQ(calibration->GetDSNU(), coeffs);

    // One coefficient short of the camera's count must be refused with an ArgumentException.
    coeffs.pop_back();
    EXPECT_THROW(calibration->SetDSNU(coeffs), VynUSB3::ArgumentException);
}

TEST_F(PublicControls, TheCameraSavesAUserSetAndLoadsItBack)
{
    // With 15 as the highest flash index, Save(16) at the end is one past the range.
    EXPECT_EQ(camera->GetMaxFlashIndex(), 15);
    EXPECT_TRUE(camera->GetEraseAvailable());
    // Values that differ from the ones set before Load, so that the check after Load shows set 1
    // was restored.
    camera->SetVideoMode(1);
    camera->SetImageTimeout(4321);
    camera->Save(1);
    EXPECT_TRUE(Sim().GetUserSets()->IsSlotFilled(1));

    camera->SetVideoMode(0);
    camera->SetImageTimeout(1000);
    camera->Load(1);
    EXPECT_EQ(camera->GetVideoMode(), 1);
    EXPECT_EQ(camera->GetImageTimeout(), 4321u);

    // The forms without an index work on set 0.
    camera->Save();
    EXPECT_TRUE(Sim().GetUserSets()->IsSlotFilled(0));
    // Erase without an index clears set 0, the one Save() just filled.
    camera->Erase();
    EXPECT_FALSE(Sim().GetUserSets()->IsSlotFilled(0));
    EXPECT_THROW(camera->Save(16), VynUSB3::ArgumentOutOfRangeException);
}

} // namespace
} // namespace VynTest
