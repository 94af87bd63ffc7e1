// Built as a host is: only the public headers, linked to libvynusb3.so, on
// the library's simulated camera (chosen for the whole suite in
// HostCameraTest.cpp), a colour camera with the matrix peripheral.
#include "VynUSB3/VynUSB3.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using VynUSB3::Feature;
using VynUSB3::Matrix;

class HostFeatures : public ::testing::Test {
protected:
    // Each test gets its own camera object and opens camera 0, the simulated camera, before its
    // body runs.
    void SetUp() override { camera.SetCamera(0); }
    VynUSB3::GenericCamera camera;
};

// Casts any number to Feature, including values that are no enumerator, so ids such as 256 or 283
// can be passed.
Feature Id(uint32_t value)
{
    return static_cast<Feature>(value);
}

// What a call raised: "" when nothing, else the message and parameter of
// an argument error.
std::string ArgumentOutcome(const std::function<void()>& call)
{
    // Returns "" only when the call finishes. The ArgumentException handler comes first so that
    // argument errors report their parameter. Other library exceptions become a text that matches
    // no expected outcome. Anything else propagates out of the test.
    try {
        call();
    } catch (const VynUSB3::ArgumentException& error) {
        // The result reads as the message, a space, then the parameter in brackets, as in "Matrix
        // must be a 3 x 3 array. [matrix]".
        return std::string(error.what()) + " [" + error.ParamName() + "]";
    } catch (const VynUSB3::Exception& error) {
        return std::string("not an argument error: ") + error.what();
    }
    return "";
}

// The facade's own checks: a Feature counts by its low 8 bits, and the
// matrix must be 3 x 3. A refused id never reaches the camera, which would
// answer with an error of its own.
TEST_F(HostFeatures, FeatureIdsAndMatrixShapesAreCheckedBeforeTheCamera)
{
    // The identity is written first so that the last check can show that no refused matrix
    // replaced it.
    const Matrix<float> identity{3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}};
    camera.SetColorCorrectionMatrix(identity);
    // The id check names no parameter, so the brackets stay empty.
    const std::string badId = "Invalid Feature id. []";
    const std::string badMatrix = "Matrix must be a 3 x 3 array. [matrix]";
    struct Case {
        const char* what;
        std::function<void()> call;
        std::string outcome;
    };
    // An expected outcome of "" means the call must succeed. The EXPECTs inside the lambdas report
    // on their own. Only the low 8 bits are checked: 256 acts as Brightness's id and 283 = 256 +
    // 27 acts as 27, the first refused id after 26.
    const Case cases[] = {
        {"max of 26", [&] { EXPECT_EQ(camera.GetFeatureMax(Id(26)), 4095u); }, ""},
        {"max of 256", [&] { EXPECT_EQ(camera.GetFeatureMax(Id(256)), camera.GetFeatureMax(Feature::Brightness)); },
         ""},
        {"set 256", [&] { camera.SetFeatureValue(Id(256), 300); }, ""},
        {"max of 27", [&] { camera.GetFeatureMax(Id(27)); }, badId},
        {"presence of 255", [&] { camera.GetFeaturePresence(Id(255)); }, badId},
        {"unit of 283", [&] { camera.GetFeatureUnitInfo(Id(283)); }, badId},
        {"set 283", [&] { camera.SetFeatureValue(Id(283), 1); }, badId},
        {"off 27", [&] { camera.SetFeatureOff(Id(27)); }, badId},
        {"one-push 255", [&] { camera.FeatureOnePush(Id(255)); }, badId},
        {"2 x 3", [&] { camera.SetColorCorrectionMatrix({2, 3, {2, 0, 0, 0, 2, 0}}); }, badMatrix},
        {"3 x 3 of 8", [&] { camera.SetColorCorrectionMatrix({3, 3, {2, 0, 0, 0, 2, 0, 0, 0}}); }, badMatrix},
        {"1 x 9", [&] { camera.SetColorCorrectionMatrix({1, 9, {2, 0, 0, 0, 2, 0, 0, 0, 2}}); }, badMatrix},
        {"4 x 4", [&] { camera.SetColorCorrectionMatrix({4, 4, std::vector<float>(16, 2.0f)}); }, badMatrix},
        {"empty", [&] { camera.SetColorCorrectionMatrix({}); }, badMatrix},
    };
    // The case name labels each failure.
    for (const Case& c : cases)
        EXPECT_EQ(ArgumentOutcome(c.call), c.outcome) << c.what;
    // The 300 comes from "set 256", which reached Brightness.
    EXPECT_EQ(camera.GetBrightness(), 300u);
    EXPECT_EQ(camera.GetColorCorrectionMatrix().Values, identity.Values) << "a refused matrix was written";
}

// The simulated camera's white balance finishes a one-push at its second
// read; in auto mode its shutter moves by 2500 a read towards 20000.
TEST_F(HostFeatures, OnePushAutoAndValuesReachTheCamera)
{
    ASSERT_TRUE(camera.GetFeatureOnePushCapability(Feature::WhiteBalance));
    // On the first read the camera is still adjusting, so WhiteBalance() is false. After Refresh,
    // the second read completes with 511.
    EXPECT_FALSE(camera.WhiteBalance()) << "the camera was still adjusting";
    camera.Refresh();
    EXPECT_EQ(camera.GetWhiteBalanceVR(), 511u) << "the camera's one-push result";

    ASSERT_TRUE(camera.GetFeatureAutoCapability(Feature::Shutter));
    EXPECT_EQ(camera.GetFeatureUnitInfo(Feature::Shutter).ToString(), "1 us");
    camera.SetShutter(5000);
    camera.SetAutoExposure(true);
    EXPECT_TRUE(camera.GetFeatureAuto(Feature::Shutter));
    // The shutter is read until two reads in a row agree, or 20 reads are taken. Starting from
    // 5000 this yields 7500, 10000, 12500, 15000, 17500, 20000 and 20000, which is seven reads.
    std::vector<uint32_t> seen{camera.GetShutter()};
    while (seen.size() < 20 && (seen.size() < 2 || seen.back() != seen[seen.size() - 2]))
        seen.push_back(camera.GetShutter());
    // The first read is already one 2500 step above the 5000 that was set.
    EXPECT_EQ(seen.front(), 7500u) << "auto mode is read from the camera";
    EXPECT_EQ(seen.back(), 20000u) << "where the camera settles";
    camera.SetAutoExposure(false);
    EXPECT_EQ(camera.GetShutter(), 20000u) << "the value auto mode reached stays";
    camera.SetShutter(6000);
    EXPECT_EQ(camera.GetFeatureValue(Feature::Shutter), 6000u);

    camera.SetFeatureValue(Feature::Gain, 300);
    EXPECT_EQ(camera.GetGain(), 300u);
    // 4096 is one past the gain's maximum of 4095. The test uses find so that any further text in
    // the message does not matter.
    const std::string outOfRange = ArgumentOutcome([&] { camera.SetGain(4096); });
    EXPECT_NE(outOfRange.find("Gain must not exceed 4095. [Gain]"), std::string::npos) << outOfRange;
    // The refused set leaves the earlier 300 in place.
    EXPECT_EQ(camera.GetFeatureValue(Feature::Gain), 300u);
    ASSERT_TRUE(camera.GetLightMeterROIAvailable());
    camera.SetLightMeterROI(8, 16, 128, 64);
    EXPECT_EQ(camera.GetLightMeterROIStartX(), 8u);
    EXPECT_EQ(camera.GetLightMeterROIStartY(), 16u);
    EXPECT_EQ(camera.GetLightMeterROISizeX(), 128u);
    EXPECT_EQ(camera.GetLightMeterROISizeY(), 64u);

    camera.SetFeatureOff(Feature::Gamma);
    EXPECT_FALSE(camera.GetGammaEnabled());
    camera.SetFeatureOn(Feature::Gamma, true);
    EXPECT_TRUE(camera.GetFeatureOn(Feature::Gamma));
}

// Row by row in both directions; values on the camera's step of 1/4096,
// negative ones too, come back exactly.
TEST_F(HostFeatures, TheColorCorrectionMatrixAndOffsetRoundTrip)
{
    ASSERT_TRUE(camera.GetColorCorrectionMatrixAvailable());
    // The limits are -32768/4096 and 32767/4096, which agree with the step of 1/4096.
    EXPECT_EQ(camera.GetColorCorrectionMatrixMinCoefficient(), -8.0f);
    EXPECT_EQ(camera.GetColorCorrectionMatrixMaxCoefficient(), 32767.0f / 4096.0f);
    // Every entry is a multiple of 1/4096. The last entry, 7.999755859375, is exactly the maximum
    // coefficient.
    const Matrix<float> matrix{3, 3, {1.5f, -0.25f, 0, 0.125f, 1, 0, 0, 2, 7.999755859375f}};
    camera.SetColorCorrectionMatrix(matrix);
    camera.SetColorCorrectionOffset({0.5f, 0, -1});
    camera.SetColorCorrectionMatrixEnabled(true);

    const Matrix<float> back = camera.GetColorCorrectionMatrix();
    ASSERT_EQ(back.Rows, 3u);
    ASSERT_EQ(back.Columns, 3u);
    ASSERT_EQ(back.Values.size(), 9u);
    // Both sides use At, so this loop cannot tell a transposed layout from the right one.
    for (uint32_t row = 0; row < 3; ++row) {
        for (uint32_t column = 0; column < 3; ++column)
            EXPECT_EQ(back.At(row, column), matrix.At(row, column)) << row << ", " << column;
    }
    // This entry is the eighth value in the list, which pins down row-major order: 2 * 3 + 1 = 7.
    EXPECT_EQ(back.At(2, 1), 2.0f);
    const std::vector<float> offset = camera.GetColorCorrectionOffset();
    ASSERT_EQ(offset.size(), 3u);
    EXPECT_EQ(offset[0], 0.5f);
    EXPECT_EQ(offset[2], -1.0f);
    EXPECT_TRUE(camera.GetColorCorrectionMatrixEnabled());

    try {
        // 8.0 lies just above the maximum of 32767/4096, so it must be refused as out of range for
        // the "matrix" parameter.
        camera.SetColorCorrectionMatrix({3, 3, {8, 0, 0, 0, 1, 0, 0, 0, 1}});
        ADD_FAILURE() << "8.0 accepted";
    } catch (const VynUSB3::ArgumentOutOfRangeException& error) {
        EXPECT_EQ(error.ParamName(), "matrix");
    }
    // The refused matrix must leave the one set earlier, whose first entry is 1.5.
    EXPECT_EQ(camera.GetColorCorrectionMatrix().At(0, 0), 1.5f);
}

} // namespace
