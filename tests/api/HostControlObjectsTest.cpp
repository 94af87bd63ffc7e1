// The camera's control objects and flash members as a host sees them: the
// same object at every read, and on the simulated two-head camera, which
// has no user LUTs, user sets or calibration, each says so in its own words.
#include "VynUSB3/VynUSB3.h"

#include "api/HostSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

class HostControls : public ::testing::Test {
protected:
    void SetUp() override { camera.SetCamera(0); }
    VynUSB3::GenericCamera camera;
};

std::string RefusalOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const VynUSB3::Exception& error) {
        return error.what();
    }
    return "no refusal";
}

TEST_F(HostControls, EachControlIsTheSameObjectAtEveryRead)
{
    EXPECT_EQ(camera.GetUserLut(), camera.GetUserLut());
    EXPECT_EQ(camera.GetCalibration(), camera.GetCalibration());
    EXPECT_EQ(camera.GetUserConfig(), camera.GetUserConfig());
}

class HostControlsWithout : public VynHostTest::WithSimulatedCamera<VynUSB3::UsbBackend::SimulatedTwoHead> {
protected:
    void SetUp() override { camera.SetCamera(0); }
    VynUSB3::VantorMPCamera camera;
};

TEST_F(HostControlsWithout, ACameraWithoutThePeripheralsRefusesInTheirWords)
{
    const auto lut = camera.GetUserLut();
    const auto calibration = camera.GetCalibration();
    const auto userConfig = camera.GetUserConfig();
    EXPECT_FALSE(lut->GetAvailable());
    EXPECT_FALSE(userConfig->GetAvailable());
    EXPECT_FALSE(calibration->GetDSNUAvailable());

    struct Case {
        const char* what;
        std::function<void()> call;
        std::string message;
    };
    const std::vector<Case> cases{
        {"UserLut.GetNumberOfLuts", [&] { lut->GetNumberOfLuts(); }, "UserLutParameters control not available."},
        {"UserLut.VolatileWrite", [&] { lut->VolatileWrite(std::vector<float>(4)); },
         "UserLutParameters control not available."},
        {"Calibration.GetDSNU", [&] { calibration->GetDSNU(); },
         "Non uniformity coefficient list control unavailable."},
        {"UserConfig.Save", [&] { userConfig->Save(1); }, "User configuration unavailable."},
        {"camera Save", [&] { camera.Save(); }, "Save operation unavailable."},
        {"camera MaxFlashIndex", [&] { camera.GetMaxFlashIndex(); }, "User configuration unavailable."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RefusalOf(c.call), c.message) << c.what;
    // A missing peripheral is an invalid operation; missing user sets are the
    // library's own kind.
    EXPECT_THROW(lut->GetNumberOfLuts(), VynUSB3::InvalidOperationException);
    EXPECT_THROW(userConfig->Save(1), VynUSB3::VynException);
}

} // namespace
