// The bandwidth-limit step that a camera object takes from the camera's unit
// map when it opens the camera.

#include "CameraRig.h"
#include "sim/ImageFeatures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace {

using namespace CVynUSB3;
using namespace VynCamerasTest;

constexpr uint32_t kByte = 1;

// A camera with bandwidth-limit registers whose unit map gives entry 64
// this code and factor.
void AddLimitedCamera(SimulatedCameras& rig, uint32_t code, std::optional<float> factor)
{
    Sim::CameraModel model = Sim::CameraModel::ForFullOpen(11);
    model.capabilityInquiry |= ISOController::kBandwidthLimitAvailableBit;
    Sim::Camera& sim = rig.Add(model);
    sim.GetRegisters().Define(ISOController::kBandwidthLimitRegister, {48});
    sim.GetImageFeatures()->GetPeripherals().WriteUnitMap(Sim::UnitMapImage::Default().SetUnit(64, code, factor));
}

TEST(CameraBandwidthLimitUnit, TheOpenTakesEntry64OfTheUnitMap)
{
    SimulatedCameras rig;
    // 1 B x 1024: the same amount as the built-in 1 KiB, told another way.
    AddLimitedCamera(rig, Sim::UnitMapImage::Code(false, 0, kByte), 1024.0f);
    auto camera = rig.Make<GenericCamera>();
    camera->GetDevice().SetCamera(0);

    const BandwidthLimitUnit unit = camera->GetStreamingController().GetBandwidthLimitUnitInfo();
    EXPECT_STREQ(unit.displayText.CStr(), L"1024.000 * 1 B");
    EXPECT_EQ(unit.base, 10);
    EXPECT_EQ(unit.exponent, 0);
    EXPECT_EQ(unit.factor, 1024.0f);
    EXPECT_EQ(unit.multiplier, 1024.0);
}

} // namespace
