// The camera side of the triggers, the trigger peripherals and the
// frame-start gate, through the register transactions the camera answers.

#include "sim/Camera.h"
#include "sim/DeviceRegisters.h"
#include "sim/TriggerModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

using namespace CVynUSB3::Sim;
using namespace std::chrono_literals;

namespace {

// Builds family 5's model with a default SimTriggers set before the Camera is made; Triggers()
// dereferences GetTriggers() without a null check. Read and Write go through the register space
// and record any response other than Complete as a test failure.
struct TriggerCamera {
    TriggerCamera()
    {
        CameraModel model = CameraModel::ForFamily(5);
        model.triggers = SimTriggers{};
        camera = std::make_unique<Camera>(model);
    }

    RegisterSpace& Space() { return camera->GetRegisters(); }
    TriggerModel& Triggers() { return *camera->GetTriggers(); }
    uint32_t Read(uint32_t address)
    {
        // Starts at 0, so a failed read returns 0 alongside the recorded failure.
        uint32_t value = 0;
        // The address is streamed in hex so a failure names the register.
        EXPECT_EQ(Space().ReadQuadlet(address, value), ResponseCode::Complete) << std::hex << address;
        return value;
    }
    void Write(uint32_t address, uint32_t value)
    {
        EXPECT_EQ(Space().WriteQuadlet(address, value), ResponseCode::Complete) << std::hex << address;
    }

    std::unique_ptr<Camera> camera;
};

// Index of the frame-start trigger block, passed to GetBlockAddress below.
constexpr uint32_t kFrameStart = TriggerRegister::FrameStartIndex;

} // namespace

TEST(TriggerModel, TheCameraAnnouncesItsTriggersAndTheirArea)
{
    TriggerCamera sim;
    // Only this bit of the word is checked; its other bits are left open.
    EXPECT_NE(sim.Read(0xF0F00408) & TriggerRegister::HasTriggers, 0u);
    EXPECT_EQ(sim.Read(TriggerRegister::Presence), 0xF0000000u);
    EXPECT_EQ(sim.Read(TriggerRegister::AreaOffset), 0x3C00u);
    EXPECT_EQ(sim.Triggers().GetBlockAddress(3), 0xF0F0F060u);
}

TEST(TriggerModel, ControlWordsAndTimingValuesTakeEffectOnlyWithTheCommitBit)
{
    TriggerCamera sim;
    const uint32_t base = sim.Triggers().GetBlockAddress(kFrameStart);
    // A control write without Commit is refused: the word keeps its earlier value and the refusal
    // counter reaches 1.
    sim.Write(base + TriggerRegister::Control, TriggerRegister::Enabled);
    EXPECT_EQ(sim.Read(base + TriggerRegister::Control), 0x0000000Fu);
    EXPECT_EQ(sim.Triggers().GetRefusedWrites(), 1u);

    // The 0xFFFF written to the high half is not taken; 1000 stays there both before and after the
    // commit, and only the low 250 takes effect at the commit.
    sim.Write(base + TriggerRegister::Delay, 0xFFFF0000u | 250);
    EXPECT_EQ(sim.Read(base + TriggerRegister::Delay), 1000u << 16); // waits for the commit
    // One commit applies both this control word and the pending delay. The 0x1F sets bit 4 as
    // well, and that bit reads back clear.
    sim.Write(base + TriggerRegister::Control, TriggerRegister::Commit | TriggerRegister::Enabled | 0x1Fu);
    EXPECT_EQ(sim.Read(base + TriggerRegister::Control), TriggerRegister::Enabled | 0x0Fu); // bit 4 is the camera's
    EXPECT_EQ(sim.Read(base + TriggerRegister::Delay), 1000u << 16 | 250);

    // Out of range at the commit: the value in effect stays.
    sim.Write(base + TriggerRegister::EncoderInterval, 0);
    // EncoderInterval 0 is refused at the commit: the low half stays 1, and the refusal counter
    // rises to 2.
    sim.Write(base + TriggerRegister::Control, TriggerRegister::Commit | TriggerRegister::Enabled);
    EXPECT_EQ(sim.Read(base + TriggerRegister::EncoderInterval), 1000u << 16 | 1);
    EXPECT_EQ(sim.Triggers().GetRefusedWrites(), 2u);
    // A source the capabilities do not offer.
    sim.Write(base + TriggerRegister::Capabilities, 0);
    // The write of 0 to Capabilities does not change them (they read back 0xF800FFFF), and source
    // 7 is not among them, so the control word stays as before.
    sim.Write(base + TriggerRegister::Control, TriggerRegister::Commit | 7u << 20);
    EXPECT_EQ(sim.Read(base + TriggerRegister::Control), TriggerRegister::Enabled | 0x0Fu);
    EXPECT_EQ(sim.Read(base + TriggerRegister::Capabilities), 0xF800FFFFu);
}

TEST(TriggerModel, TheSoftwareTriggerCountsFiresAndReadsZero)
{
    TriggerCamera sim;
    // A write with the top bit set counts one fire, a write of 0 counts none, and the register
    // then reads 0.
    sim.Write(TriggerRegister::SoftwareTrigger, 0x80000000u);
    sim.Write(TriggerRegister::SoftwareTrigger, 0);
    EXPECT_EQ(sim.Read(TriggerRegister::SoftwareTrigger), 0u);
    EXPECT_EQ(sim.Triggers().GetSoftwareTriggerFires(), 1u);
}

TEST(TriggerModel, FramesWaitForTriggersThatComeWhileAcquiring)
{
    TriggerCamera sim;
    std::shared_ptr<FrameStartGate> gate = sim.Triggers().GetFrameStartGate();
    // Before the frame-start trigger is enabled, the gate answers FreeRunning rather than Waiting.
    EXPECT_EQ(gate->Await(1ms), FrameStartGate::Answer::FreeRunning);
    const uint32_t control = sim.Triggers().GetBlockAddress(kFrameStart) + TriggerRegister::Control;
    // Enabled, source External on line 2, inverted: a falling edge fires.
    sim.Write(control, TriggerRegister::Commit | TriggerRegister::Enabled | TriggerRegister::InvertInput | 2u << 16);
    sim.Triggers().DriveInput(2, true);
    sim.Triggers().DriveInput(2, false); // not acquiring: no frame
    // An edge that comes while the camera is not acquiring leaves nothing queued for the gate.
    EXPECT_EQ(gate->Await(1ms), FrameStartGate::Answer::Waiting);

    sim.Space().Poke(CameraRegister::IsoEnable, 0x80000000u);
    sim.Write(TriggerRegister::SoftwareTrigger, 0x80000000u); // another source
    sim.Triggers().DriveInput(3, true);
    sim.Triggers().DriveInput(3, false); // another line
    sim.Triggers().DriveInput(2, true);
    EXPECT_EQ(gate->Await(1ms), FrameStartGate::Answer::Waiting);
    sim.Triggers().DriveInput(2, false);
    EXPECT_EQ(gate->Await(1ms), FrameStartGate::Answer::Fired);
    EXPECT_EQ(gate->Await(1ms), FrameStartGate::Answer::Waiting);

    // Bits 20 and up now select Software, with the line bits unchanged.
    sim.Write(control, TriggerRegister::Commit | TriggerRegister::Enabled | 1u << 20 | 2u << 16); // Software
    sim.Write(TriggerRegister::SoftwareTrigger, 0x80000000u);
    sim.Write(TriggerRegister::SoftwareTrigger, 0x80000000u);
    // The two software fires wait unused, the stop discards them, so the gate waits and the taken
    // count stays at the single earlier frame start.
    sim.Write(CameraRegister::IsoEnable, 0); // a stop drops what was not used
    EXPECT_EQ(gate->Await(1ms), FrameStartGate::Answer::Waiting);
    EXPECT_EQ(sim.Triggers().GetFrameStartsTaken(), 1u);
}

TEST(TriggerModel, TheEncoderResetPulseZeroesThePositionAndReadsBackClear)
{
    TriggerCamera sim;
    TriggerPeripheralModel& peripherals = sim.Triggers().GetPeripherals();
    const uint32_t base = peripherals.GetBlockAddress(TriggerPeripheral::EncoderIndex);
    // The position seeded here is what offset 8 reads. Writing the reset pulse zeroes it, and the
    // control word reads back with the pulse bit clear and EncoderResetAvailable set, while bit 31
    // and 0x00100000 keep what was written.
    peripherals.SetEncoderPosition(0x12345);
    EXPECT_EQ(sim.Read(base + 8), 0x12345u);
    sim.Write(base, 0x00100000u | TriggerPeripheral::EncoderResetPulse | 1u << 31);
    EXPECT_EQ(sim.Read(base + 8), 0u);
    EXPECT_EQ(sim.Read(base), 0x80100000u | TriggerPeripheral::EncoderResetAvailable);
    EXPECT_EQ(peripherals.GetEncoderResets(), 1u);
}

TEST(TriggerModel, PLLLockAndLimitsAreTheCamerasOwn)
{
    TriggerCamera sim;
    TriggerPeripheralModel& peripherals = sim.Triggers().GetPeripherals();
    const uint32_t base = peripherals.GetBlockAddress(TriggerPeripheral::PLLIndex);
    // Bit 0 ignores this write; only SetPLLLocked changes it.
    sim.Write(base, 1); // Locked is read-only
    EXPECT_EQ(sim.Read(base) & 1u, 0u);
    peripherals.SetPLLLocked(true);
    EXPECT_EQ(sim.Read(base) & 1u, 1u);
    // This refused write leaves the word at 0x00010001 and counts one refused write; the valid
    // 0x00030007 after it is taken unchanged.
    sim.Write(base + 8, 0x00000005u); // divisor 0 is below the minimum
    EXPECT_EQ(sim.Read(base + 8), 0x00010001u);
    sim.Write(base + 8, 0x00030007u);
    EXPECT_EQ(sim.Read(base + 8), 0x00030007u);
    EXPECT_EQ(peripherals.GetRefusedWrites(), 1u);
}
