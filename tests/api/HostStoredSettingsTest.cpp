// Built as a host is: the settings a camera keeps, on the library's
// simulated camera: a user LUT from a curve file, the calibration
// coefficients, and a user set saved and loaded.
#include "VynUSB3/VynUSB3.h"

#include "api/HostDirectory.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

using VynHostTest::Directory;

class HostStoredSettings : public ::testing::Test {
protected:
    void SetUp() override { camera.SetCamera(0); }
    VynUSB3::GenericCamera camera;
};

// A LUT curve file of `curves` equal curves: little-endian words, the
// magic, version 1, the curve count, then per curve the point count and the
// points (x, y as float bits, type).
void WriteCurveFile(const std::string& path, uint32_t curves, const std::vector<std::pair<float, float>>& points)
{
    std::vector<uint32_t> words{0xAA01BB02u, 1u, curves};
    for (uint32_t curve = 0; curve < curves; ++curve) {
        words.push_back(static_cast<uint32_t>(points.size()));
        for (const auto& [x, y] : points) {
            words.push_back(std::bit_cast<uint32_t>(x));
            words.push_back(std::bit_cast<uint32_t>(y));
            words.push_back(1u);
        }
    }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(words.size() * 4));
}

TEST_F(HostStoredSettings, AUserLutIsWrittenFromACurveFile)
{
    const auto lut = camera.GetUserLut();
    ASSERT_TRUE(lut->GetAvailable());
    // The first table the host may write (the camera keeps some as they are).
    uint32_t index = 0;
    while (index < lut->GetNumberOfLuts() && !lut->LutWritable(index))
        ++index;
    ASSERT_LT(index, lut->GetNumberOfLuts());
    Directory directory;
    const std::string file = directory.File("curve.lut");
    WriteCurveFile(file, lut->GetNumberOfChannels(), {{0.0f, 0.0f}, {0.5f, 0.8f}, {1.0f, 1.0f}});
    lut->Write(index, file);

    // A file that holds no curve is refused, not written as an empty LUT.
    std::ofstream(directory.File("empty.lut")) << "not a curve";
    EXPECT_THROW(lut->Write(index, directory.File("empty.lut")), VynUSB3::Exception);
}

TEST_F(HostStoredSettings, CalibrationCoefficientsReadBackAsWritten)
{
    const auto calibration = camera.GetCalibration();
    ASSERT_TRUE(calibration->GetDSNUAvailable());
    ASSERT_TRUE(calibration->GetPRNUAvailable());
    std::vector<uint16_t> dsnu = calibration->GetDSNU();
    ASSERT_FALSE(dsnu.empty());
    for (size_t i = 0; i < dsnu.size(); ++i)
        dsnu[i] = static_cast<uint16_t>(i % 64);
    calibration->SetDSNU(dsnu);
    EXPECT_EQ(calibration->GetDSNU(), dsnu);

    std::vector<double> prnu = calibration->GetPRNU();
    ASSERT_FALSE(prnu.empty());
    const double low = calibration->GetMinPRNU();
    const double high = calibration->GetMaxPRNU();
    for (size_t i = 0; i < prnu.size(); ++i)
        prnu[i] = (i % 2 == 0) ? low : high;
    calibration->SetPRNU(prnu);
    EXPECT_EQ(calibration->GetPRNU(), prnu);

    EXPECT_THROW(calibration->SetDSNU(std::vector<uint16_t>(dsnu.size() + 1)), VynUSB3::ArgumentException);
}

TEST_F(HostStoredSettings, AUserSetSavedIsLoadedBack)
{
    const auto userConfig = camera.GetUserConfig();
    ASSERT_TRUE(userConfig->GetAvailable());
    ASSERT_GE(camera.GetMaxFlashIndex(), 1u);
    const uint32_t gain = camera.GetGain();
    camera.SetGain(gain + 20);
    camera.Save(1);
    camera.SetGain(gain);
    camera.Load(1);
    EXPECT_EQ(camera.GetGain(), gain + 20);

    camera.SetAcquire(true);
    EXPECT_THROW(camera.Save(1), VynUSB3::Exception) << "refused while acquiring";
    camera.SetAcquire(false);
}

} // namespace
