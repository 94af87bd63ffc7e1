// The camera side of the reduced camera: the IIDC trigger features with the
// frame gate they drive, and the basic I/O block, through the register
// transactions the camera answers.

#include "core/Exception.h"
#include "sim/BasicIOModel.h"
#include "sim/Camera.h"
#include "sim/DeviceRegisters.h"
#include "sim/LegacyTriggerModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>

using namespace CVynUSB3::Sim;
using namespace std::chrono_literals;
namespace LR = LegacyTriggerRegister;
namespace BR = BasicIORegister;

namespace {

// Owns one reduced camera and reads and writes its registers directly, with no USB layer in
// between.
struct ReducedCamera {
    explicit ReducedCamera(CameraModel model = CameraModel::ForReducedCamera())
        : camera(std::make_unique<Camera>(std::move(model)))
    {
    }

    RegisterSpace& Space() { return camera->GetRegisters(); }
    LegacyTriggerModel& Trigger() { return *camera->GetLegacyTrigger(); }
    BasicIOModel& Lines() { return *camera->GetBasicIO(); }
    uint32_t Read(uint32_t address)
    {
        uint32_t value = 0;
        // The address goes out in hex with any failed check, so a refused access names its
        // register.
        EXPECT_EQ(Space().ReadQuadlet(address, value), ResponseCode::Complete) << std::hex << address;
        return value;
    }
    void Write(uint32_t address, uint32_t value)
    {
        EXPECT_EQ(Space().WriteQuadlet(address, value), ResponseCode::Complete) << std::hex << address;
    }

    std::unique_ptr<Camera> camera;
};

} // namespace

// Beside the image features and the device's capability bits.
TEST(ReducedCameraModel, TheCameraAnnouncesItsTriggerFeaturesAndStrobe)
{
    ReducedCamera sim;
    const uint32_t presence = sim.Read(0xF0F00404);
    EXPECT_NE(presence & LR::TriggerPresent, 0u);
    EXPECT_NE(presence & LR::DelayPresent, 0u);
    // The trigger bits join the presence word without removing the image features' own bits.
    EXPECT_NE(presence & (1u << 31), 0u) << "the image features' bits went";
    EXPECT_NE(sim.Read(CameraRegister::CapabilityInquiry) & BR::HasStrobe, 0u);
    EXPECT_NE(sim.Read(CameraRegister::CapabilityInquiry) & 0x10u, 0u) << "the device's bits went";
    EXPECT_EQ(sim.Read(LR::Inquiry), 0x8E81C000u);
    EXPECT_EQ(sim.Read(BR::StrobeCapability), 1u);
    // The reduced camera has the legacy trigger model and no triggers block.
    EXPECT_EQ(sim.camera->GetTriggers(), nullptr);
}

TEST(ReducedCameraModel, TheModeWordTakesOnlyWhatTheInquiryOffers)
{
    CameraModel model = CameraModel::ForReducedCamera();
    // With inquiry bit 25 cleared the polarity is fixed, so a write that changes it is refused
    // like the other writes below.
    model.legacyTrigger->inquiry &= ~(1u << 25); // polarity fixed
    ReducedCamera sim(model);
    const uint32_t start = sim.Read(LR::Mode);
    struct Case {
        const char* what;
        uint32_t written;
    };
    for (const Case c : {Case{"source 2", start | 2u << LR::SourceShift}, Case{"mode 3", start | 3u << LR::ModeShift},
                         Case{"polarity", start & ~LR::Polarity}}) {
        SCOPED_TRACE(c.what);
        const uint32_t refused = sim.Trigger().GetRefusedWrites();
        sim.Write(LR::Mode, c.written);
        // Each refused write leaves the whole mode word as it was and adds one to the refused
        // count.
        EXPECT_EQ(sim.Read(LR::Mode), start);
        EXPECT_EQ(sim.Trigger().GetRefusedWrites(), refused + 1);
    }
    sim.Write(LR::Mode, start | LR::On | 7u << LR::SourceShift | 1u << LR::ModeShift);
    EXPECT_EQ(sim.Read(LR::Mode), start | LR::On | 7u << LR::SourceShift | 1u << LR::ModeShift);
    // The delay keeps to its range.
    sim.Write(LR::DelayControl, 0x80000000u | 4096);
    EXPECT_EQ(sim.Read(LR::DelayControl), 0x80000000u);
    sim.Write(LR::DelayControl, 0x80000000u | 4095);
    EXPECT_EQ(sim.Read(LR::DelayControl), 0x80000000u | 4095);
}

TEST(ReducedCameraModel, FramesWaitForTriggersThatComeWhileAcquiring)
{
    ReducedCamera sim;
    std::shared_ptr<FrameStartGate> gate = sim.Trigger().GetFrameStartGate();
    // With the trigger off the gate lets frames run free.
    EXPECT_EQ(gate->Await(1ms), FrameStartGate::Answer::FreeRunning);
    // On, source 0, polarity clear: a falling edge fires.
    sim.Write(LR::Mode, LR::On);
    sim.Trigger().DriveInput(0, true);
    // An edge while not acquiring is dropped rather than kept for the next start.
    sim.Trigger().DriveInput(0, false); // not acquiring: no frame
    EXPECT_EQ(gate->Await(1ms), FrameStartGate::Answer::Waiting);

    sim.Space().Poke(CameraRegister::IsoEnable, 0x80000000u);
    // The software trigger counts as a fire but starts no frame while the mode selects source 0.
    sim.Write(LR::SoftwareTrigger, 0x80000000u); // another source
    sim.Trigger().DriveInput(0, true);
    EXPECT_EQ(gate->Await(1ms), FrameStartGate::Answer::Waiting);
    sim.Trigger().DriveInput(0, false);
    EXPECT_EQ(gate->Await(1ms), FrameStartGate::Answer::Fired);
    // Each trigger starts one frame: the gate fires once and then waits again.
    EXPECT_EQ(gate->Await(1ms), FrameStartGate::Answer::Waiting);

    sim.Write(LR::Mode, LR::On | LR::Polarity | 7u << LR::SourceShift);
    sim.Write(LR::SoftwareTrigger, 0x80000000u);
    // The software trigger bit clears itself, so it reads back as 0.
    EXPECT_EQ(sim.Read(LR::SoftwareTrigger), 0u);
    sim.Write(LR::SoftwareTrigger, 0x80000000u);
    sim.Write(CameraRegister::IsoEnable, 0); // a stop drops what was not used
    EXPECT_EQ(gate->Await(1ms), FrameStartGate::Answer::Waiting);
    // Only the trigger at the falling edge above started a frame; the two software triggers were
    // dropped by the stop. The software fire count is 3, one for each write to the register.
    EXPECT_EQ(sim.Trigger().GetFrameStartsTaken(), 1u);
    EXPECT_EQ(sim.Trigger().GetSoftwareTriggerFires(), 3u);
}

TEST(ReducedCameraModel, TheStatusWordShowsEachEdgeOnce)
{
    ReducedCamera sim;
    sim.Lines().DriveLine(1, true);
    sim.Lines().DriveLine(3, true);
    sim.Lines().DriveLine(3, false);
    sim.Lines().DriveLine(6, true); // the camera has lines 0 to 5
    EXPECT_EQ(sim.Read(BR::LineStatus), 0x00020000u | 0x0A00u | 0x08u);
    // The read cleared the edge bits; the levels stay.
    EXPECT_EQ(sim.Read(BR::LineStatus), 0x00020000u);
    sim.Write(BR::LineStatus, 0xFFFFFFFFu); // read only
    EXPECT_EQ(sim.Read(BR::LineStatus), 0x00020000u);

    sim.Write(BR::LineOutputs, 0xFFu);
    // Only the six lines the camera has keep their output bits: 0xFF becomes 0x3F.
    EXPECT_EQ(sim.Read(BR::LineOutputs), 0x3Fu);
    EXPECT_EQ(sim.Lines().GetOutputs(), 0x3Fu);
    sim.Write(BR::StrobeControl, 1);
    EXPECT_TRUE(sim.Lines().GetStrobeEnabled());

    CameraModel wide = CameraModel::ForReducedCamera();
    wide.basicIO->lines = 9;
    // Nine lines is past the range the model accepts, so building the camera throws.
    EXPECT_THROW(Camera{wide}, CVynUSB3::ArgumentOutOfRangeException);
}

// With the outputs wired back to the lines, writing the outputs changes the
// levels and latches the edges, as driving the lines does; without the
// wiring the outputs leave the lines alone.
TEST(ReducedCameraModel, WiredOutputsDriveTheirLines)
{
    CameraModel wired = CameraModel::ForReducedCamera();
    wired.basicIO->outputsWiredToLines = true;
    wired.basicIO->outputs = 0x01u;
    ReducedCamera sim(wired);
    EXPECT_EQ(sim.Read(BR::LineStatus), 0x00010000u) << "line 0 starts high, without an edge";
    sim.Write(BR::LineOutputs, 0xC4u); // lines 2 up, 0 down; 6 and 7 do not exist
    EXPECT_EQ(sim.Read(BR::LineStatus), 0x00040000u | 0x0400u | 0x01u);
    sim.Write(BR::LineOutputs, 0x04u);
    EXPECT_EQ(sim.Read(BR::LineStatus), 0x00040000u) << "no change, no edge";

    ReducedCamera plain;
    plain.Write(BR::LineOutputs, 0x3Fu);
    EXPECT_EQ(plain.Read(BR::LineStatus), 0u);
}
