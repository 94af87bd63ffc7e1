// The process-wide options as a host uses them (public headers, the
// simulated camera).
#include "VynUSB3/VynUSB3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

using VynUSB3::Feature;
using VynUSB3::GlobalOptions;

// Puts the register cache back on, its setting at load, whatever a test left.
struct RegisterCacheBackOn {
    ~RegisterCacheBackOn() { GlobalOptions::SetRegisterCacheEnabled(true); }
};

// A getter of a register-backed setting answers from the library's copy of
// the register while the cache is on, and reads the camera while it is off:
// a value written behind the library's back (a raw register write) shows
// only with the cache off. Brightness is inquiry index 0: its value is bits
// 11..0 of the control register 0xF0F00800.
TEST(HostGlobalOptions, WithTheRegisterCacheOffAGetterReadsTheCamera)
{
    constexpr uint32_t kBrightnessControl = 0xF0F00800;
    VynUSB3::GenericCamera camera;
    camera.SetCamera(0);
    RegisterCacheBackOn backOn;
    ASSERT_TRUE(GlobalOptions::GetRegisterCacheEnabled()) << "on at load";

    const uint32_t kept = camera.GetFeatureValue(Feature::Brightness);
    const uint32_t changed = kept == camera.GetFeatureMin(Feature::Brightness) ? kept + 1 : kept - 1;
    const auto writeBehind = [&](uint32_t value) {
        camera.WriteRegister(kBrightnessControl, (camera.ReadRegister(kBrightnessControl) & ~0xFFFu) | value);
    };
    writeBehind(changed);
    EXPECT_EQ(camera.GetFeatureValue(Feature::Brightness), kept) << "the cached copy";

    GlobalOptions::SetRegisterCacheEnabled(false);
    EXPECT_FALSE(GlobalOptions::GetRegisterCacheEnabled());
    EXPECT_EQ(camera.GetFeatureValue(Feature::Brightness), changed) << "read from the camera";

    // On again: the copy is what the last read found, and the camera is not
    // asked any more.
    writeBehind(kept);
    GlobalOptions::SetRegisterCacheEnabled(true);
    EXPECT_TRUE(GlobalOptions::GetRegisterCacheEnabled());
    EXPECT_EQ(camera.GetFeatureValue(Feature::Brightness), changed);
}

// The computer's facts are found once and kept: cores (hardware threads not
// counted, so no more than the hardware threads) and the manufacturer the
// system names (empty when it names none).
TEST(HostGlobalOptions, TheCoreCountAndTheManufacturerAreTheComputers)
{
    const uint32_t cores = GlobalOptions::GetNumberOfCores();
    EXPECT_GE(cores, 1u);
    EXPECT_LE(cores, std::max(1u, std::thread::hardware_concurrency()));
    EXPECT_EQ(GlobalOptions::GetNumberOfCores(), cores);

    std::string vendor;
    if (std::ifstream file("/sys/class/dmi/id/sys_vendor"); file)
        vendor.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    while (!vendor.empty() && (vendor.back() == '\n' || vendor.back() == '\r' || vendor.back() == ' '))
        vendor.pop_back();
    EXPECT_EQ(GlobalOptions::GetManufacturer(), vendor);
    EXPECT_EQ(GlobalOptions::GetManufacturer(), GlobalOptions::GetManufacturer());
}

} // namespace
