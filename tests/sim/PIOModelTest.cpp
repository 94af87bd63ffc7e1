#include "sim/Camera.h"
#include "sim/PIOModel.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using namespace CVynUSB3::Sim;

// The camera side alone, through its register transactions.
struct PIORig {
    explicit PIORig(bool strict)
    {
        CameraModel model = CameraModel::ForFamily(5);
        SimPIO pio;
        pio.strict = strict;
        pio.ports[1].configuration = 0;
        model.pio = pio;
        camera = std::make_unique<Camera>(model);
        area = camera->GetPIO()->GetAreaAddress();
    }
    uint32_t Read(uint32_t address)
    {
        uint32_t value = 0;
        EXPECT_EQ(camera->GetRegisters().ReadQuadlet(address, value), ResponseCode::Complete);
        return value;
    }
    void Write(uint32_t address, uint32_t value)
    {
        EXPECT_EQ(camera->GetRegisters().WriteQuadlet(address, value), ResponseCode::Complete);
    }
    std::unique_ptr<Camera> camera;
    uint32_t area = 0;
};

TEST(PIOModel, StrictCameraTakesConfigurationAtCommitAndShowsOnlySelectedPorts)
{
    for (bool strict : {true, false}) {
        SCOPED_TRACE(strict);
        PIORig rig(strict);
        EXPECT_EQ(rig.area, 0xF0F0E000u);
        EXPECT_EQ(rig.Read(0xF0F00414), 0xF0000000u);
        rig.Write(rig.area + 32 + 4, 0x00400000);
        EXPECT_EQ(rig.Read(rig.area + 32 + 4), strict ? 0u : 0x00400000u);
        rig.Write(rig.area + 0x400, 0x80000000); // another port's commit
        EXPECT_EQ(rig.Read(rig.area + 32 + 4), strict ? 0u : 0x00400000u);
        rig.Write(rig.area + 0x400, 0x40000000);
        EXPECT_EQ(rig.Read(rig.area + 32 + 4), 0x00400000u);

        rig.camera->GetPIO()->DriveInput(1, true);
        rig.Write(rig.area + 0x404, 0x80000000);
        EXPECT_EQ(rig.Read(rig.area + 0x414), strict ? 0u : 0x40000000u);
        EXPECT_EQ(rig.Read(rig.area + 0x410), strict ? 0u : 0x40000000u);
        rig.Write(rig.area + 0x404, 0x40000000);
        EXPECT_EQ(rig.Read(rig.area + 0x414), 0x40000000u);
        EXPECT_EQ(rig.Read(rig.area + 0x410), 0x40000000u);
        EXPECT_EQ(rig.Read(rig.area + 0x40C), 0u);
    }
}

TEST(PIOModel, SelectIsTheWriteMaskOfTheOutputLevels)
{
    PIORig rig(true);
    rig.Write(rig.area + 0x404, 0x30000000);
    rig.Write(rig.area + 0x41C, 0xFFFFFFFF);
    EXPECT_EQ(rig.Read(rig.area + 0x41C), 0x30000000u);
    rig.Write(rig.area + 0x404, 0x10000000);
    rig.Write(rig.area + 0x41C, 0);
    EXPECT_EQ(rig.Read(rig.area + 0x41C), 0x20000000u);
}

} // namespace
