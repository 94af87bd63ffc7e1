/*
 * Checks LegacyLutIndexControl on old firmware, where the LUT index has no register of its own and
 * shares Gamma's register with the Gamma control. The fixture builds the Gamma and LutIndex
 * inquiries, a Gamma control, and the LUT control on top of it, then refreshes them in that order.
 * Helpers read the shared register straight from the simulated camera and split out the bit
 * fields, so tests can compare them with what each control caches. The tests cover the register
 * and write layout, coherence with the register cache on, and reads served from the cache.
 */
#include "SimulatedCamera.h"

#include "controls/Control.h"
#include "controls/ControlInquiry.h"
#include "controls/LegacyLutIndexControl.h"
#include "core/Exception.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace VynControlsTest;
namespace Reg = CVynUSB3::Sim::FeatureRegister;

namespace {

constexpr uint32_t kManual = Reg::Readable | Reg::Writable;
constexpr uint32_t kGammaRegister = 0xF0F00818;
constexpr uint8_t kGammaIndex = 6;
constexpr uint32_t kGammaId = 6;
constexpr uint32_t kLutIndexId = 12;

// Old firmware: Gamma (40..100, on/off) and the LutIndex inquiry (index 29,
// 0..4), whose value the camera keeps in bits 23..12 of Gamma's register.
struct OldFirmwareCamera {
    explicit OldFirmwareCamera(bool gammaOn = false)
        : sim({Gamma(gammaOn), SimFeature::Integer(29, 0, 4, 0, kManual)}), gammaInquiry(&sim.device, kGammaId),
          lutInquiry(&sim.device, kLutIndexId), gamma(&sim.device, &gammaInquiry),
          lut(&sim.device, &lutInquiry, &gamma)
    {
        // The inquiries are read before the controls refresh; lut is built on gamma and takes its
        // range from lutInquiry.
        gammaInquiry.RefreshFromDevice();
        lutInquiry.RefreshFromDevice();
        gamma.Refresh();
        lut.Refresh();
    }
    static SimFeature Gamma(bool on)
    {
        SimFeature gamma = SimFeature::Integer(kGammaIndex, 40, 100, 45, kManual | Reg::OnOffCapable);
        if (on)
            gamma.control |= Reg::On;
        return gamma;
    }
    // The LUT index field is the register shifted right 12 with 12 bits kept, so a register of 3
    // << 12 | 45 gives 3.
    uint32_t LutInCamera() const { return (sim.features.GetControl(kGammaIndex) >> 12) & 0xFFF; }
    // Gamma's own value is the low 12 bits of the same register.
    uint32_t GammaInCamera() const { return sim.features.GetControl(kGammaIndex) & 0xFFF; }
    bool GammaOnInCamera() const { return (sim.features.GetControl(kGammaIndex) & Reg::On) != 0; }

    SimulatedCamera sim;
    ControlInquiry gammaInquiry;
    ControlInquiry lutInquiry;
    Control gamma;
    LegacyLutIndexControl lut;
};

} // namespace

TEST(LegacyLutIndexControl, LivesInTheHighBitsOfTheGammaRegister)
{
    OldFirmwareCamera camera;
    EXPECT_EQ(camera.lut.GetRegisterAddress(), kGammaRegister);
    EXPECT_STREQ(camera.lut.GetName().CStr(), L"LutIndex");

    const size_t mark = camera.sim.Mark();
    camera.lut.SetValue(3);
    const std::vector<Transaction> writes = camera.sim.Writes(mark);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].address, kGammaRegister);
    // SetValue(3) writes a single word that keeps Gamma's 45 in the low bits: 3 << 12 is 12288,
    // plus 45 gives 12333.
    EXPECT_EQ(writes[0].value, 3u << 12 | 45u);
    EXPECT_EQ(camera.lut.GetValue(), 3u);
    EXPECT_EQ(camera.gamma.GetValue(), 45u);
    EXPECT_EQ(camera.GammaInCamera(), 45u);

    // The range is the LutIndex inquiry's.
    ExpectError<ArgumentOutOfRangeException>([&] { camera.lut.SetValue(5); },
                                             L"Invalid value for argument LutIndex: Argument LutIndex out of range.");
}

// Each control caches the shared register; with the cache on neither may
// write the other's stale bits back, whichever changes first.
TEST(LegacyLutIndexControl, StaysCoherentWithGammaWithTheRegisterCacheOn)
{
    struct Row {
        const char* name;
        std::function<void(OldFirmwareCamera&)> steps;
        bool gammaOn;
        uint32_t gammaValue;
        uint32_t lutIndex;
    };
    // Each row ends with the fields the camera must hold; the last row writes the LUT index twice
    // around a Gamma change, to catch either control writing back an older field.
    const Row rows[] = {
        {"gamma on, then LUT index",
         [](OldFirmwareCamera& c) {
             c.gamma.SetOn(true);
             c.lut.SetValue(3);
         },
         true, 45, 3},
        {"LUT index, then gamma on",
         [](OldFirmwareCamera& c) {
             c.lut.SetValue(3);
             c.gamma.SetOn(true);
         },
         true, 45, 3},
        {"gamma value, then LUT index",
         [](OldFirmwareCamera& c) {
             c.gamma.SetValue(60);
             c.lut.SetValue(2);
         },
         false, 60, 2},
        {"LUT index, then gamma value, then LUT index",
         [](OldFirmwareCamera& c) {
             c.lut.SetValue(4);
             c.gamma.SetValue(70);
             c.lut.SetValue(1);
             c.gamma.SetOn(true);
         },
         true, 70, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        OldFirmwareCamera camera;
        // The rows are meaningful only with the cache on, where each control holds its own copy of
        // the shared register.
        ASSERT_TRUE(GlobalOptions::GetRegisterCacheEnabled());
        row.steps(camera);
        EXPECT_EQ(camera.GammaOnInCamera(), row.gammaOn);
        EXPECT_EQ(camera.GammaInCamera(), row.gammaValue);
        EXPECT_EQ(camera.LutInCamera(), row.lutIndex);
        // The cached copies agree with the camera.
        EXPECT_EQ(camera.gamma.GetOn(), row.gammaOn);
        EXPECT_EQ(camera.gamma.GetValue(), row.gammaValue);
        EXPECT_EQ(camera.lut.GetValue(), row.lutIndex);
    }
}

TEST(LegacyLutIndexControl, GetValueCostsNoTransactionWithTheRegisterCacheOn)
{
    OldFirmwareCamera camera(true);
    camera.lut.SetValue(2);
    const size_t mark = camera.sim.Mark();
    EXPECT_EQ(camera.lut.GetValue(), 2u);
    // With the cache on, GetValue returns the value just written without reading the register.
    EXPECT_TRUE(camera.sim.Since(mark).empty());
}
