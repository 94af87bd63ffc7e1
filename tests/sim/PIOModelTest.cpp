#include "sim/Camera.h"
#include "sim/PIOModel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace {

using namespace CVynUSB3::Sim;

// The camera side alone, through its register transactions.
struct PIORig {
    explicit PIORig(bool strict, std::vector<SimPIOWire> wires = {})
    {
        CameraModel model = CameraModel::ForFamily(5);
        SimPIO pio;
        pio.strict = strict;
        pio.wires = std::move(wires);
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

// A read of an edge word answers the selected ports' latches and clears
// them: each edge is shown once, and the next edge latches anew. The other
// word and the other ports keep theirs.
TEST(PIOModel, AnEdgeWordReadClearsTheSelectedPortsLatchesOnly)
{
    for (bool strict : {true, false}) {
        SCOPED_TRACE(strict);
        PIORig rig(strict);
        const uint32_t others = strict ? 0u : 0x80000000u; // port 0, shown but not selected
        rig.camera->GetPIO()->DriveInput(0, true);
        for (int edge = 0; edge < 2; ++edge) {
            SCOPED_TRACE(edge);
            rig.camera->GetPIO()->DriveInput(1, true);
            rig.camera->GetPIO()->DriveInput(1, false);
            rig.Write(rig.area + 0x404, 0x40000000);
            EXPECT_EQ(rig.Read(rig.area + 0x410), 0x40000000u | others);
            EXPECT_EQ(rig.Read(rig.area + 0x410), others);
            EXPECT_EQ(rig.Read(rig.area + 0x40C), 0x40000000u);
            EXPECT_EQ(rig.Read(rig.area + 0x40C), 0u);
        }
        rig.Write(rig.area + 0x404, 0x80000000);
        EXPECT_EQ(rig.Read(rig.area + 0x410), 0x80000000u);
        EXPECT_EQ(rig.Read(rig.area + 0x410), 0u);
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

// A wire carries port 0's output level to port 1's input only while port 0
// is an output (from its commit on), with an edge at each change.
TEST(PIOModel, AWireCarriesAnOutputsLevelToTheInputItReaches)
{
    PIORig rig(true, {SimPIOWire{0, 1}});
    rig.Write(rig.area + 0x404, 0x80000000);
    rig.Write(rig.area + 0x41C, 0x80000000); // port 0 still an input
    rig.Write(rig.area + 0x404, 0x40000000);
    EXPECT_EQ(rig.Read(rig.area + 0x414), 0u);
    rig.Write(rig.area + 4, 0x80000000); // port 0: output ...
    EXPECT_EQ(rig.Read(rig.area + 0x414), 0u);
    rig.Write(rig.area + 0x400, 0x80000000); // ... from its commit on
    EXPECT_EQ(rig.Read(rig.area + 0x414), 0x40000000u);
    EXPECT_EQ(rig.Read(rig.area + 0x410), 0x40000000u);
    EXPECT_EQ(rig.Read(rig.area + 0x40C), 0u);
    rig.Write(rig.area + 0x404, 0x80000000);
    rig.Write(rig.area + 0x41C, 0);
    rig.Write(rig.area + 0x404, 0x40000000);
    EXPECT_EQ(rig.Read(rig.area + 0x414), 0u);
    EXPECT_EQ(rig.Read(rig.area + 0x40C), 0x40000000u);
}

TEST(PIOModel, AWireToAPortTheCameraLacksIsRefused)
{
    CameraModel model = CameraModel::ForFamily(5);
    model.pio = SimPIO{};
    model.pio->wires = {SimPIOWire{0, 4}};
    EXPECT_ANY_THROW(Camera camera(model));
}

} // namespace
