// The reduced camera's basic I/O block against the simulated camera, whose
// status word shows each latched edge once.

#include "ReducedCamera.h"

#include "io/BasicIORegisters.h"

#include <gtest/gtest.h>

#include <functional>

using namespace VynIoTest;
using VynTestSupport::ExpectError;

namespace {

constexpr uint32_t kStatus = BasicIORegisters::kLineStatus;
constexpr uint32_t kOutputs = BasicIORegisters::kLineOutputs;
constexpr uint32_t kStrobe = BasicIORegisters::kStrobeControl;

void Pulse(ReducedCamera& sim, uint32_t line)
{
    sim.Lines().DriveLine(line, true);
    sim.Lines().DriveLine(line, false);
}

} // namespace

// The camera shows an edge at one read only; the host keeps it until the
// query of that edge and line consumes it, whichever read saw it.
TEST(BasicPIOController, AnEdgeSeenByAnyReadIsReportedOnceByItsQuery)
{
    ReducedCamera sim;
    sim.Lines().DriveLine(1, true);
    EXPECT_TRUE(sim.pio.PIOStatusRead(1)); // this read takes bit 9 off the camera
    EXPECT_FALSE(sim.pio.PIOFallingEventOccurred(1));
    EXPECT_TRUE(sim.pio.PIORaisingEventOccurred(1));
    EXPECT_FALSE(sim.pio.PIORaisingEventOccurred(1));
    EXPECT_TRUE(sim.pio.PIOStatusRead(1)) << "the level stays";

    sim.Lines().DriveLine(1, false);
    EXPECT_FALSE(sim.pio.PIORaisingEventOccurred(1));
    EXPECT_TRUE(sim.pio.PIOFallingEventOccurred(1));
    EXPECT_FALSE(sim.pio.PIOFallingEventOccurred(1));
    EXPECT_FALSE(sim.pio.PIOStatusRead(1));
    // A later edge is reported again; the last line reads bit 21.
    Pulse(sim, 5);
    EXPECT_TRUE(sim.pio.PIORaisingEventOccurred(5));
    sim.Lines().DriveLine(5, true);
    EXPECT_TRUE(sim.pio.PIOStatusRead(5));
}

TEST(BasicPIOController, ResettingOneLineLeavesTheOtherLinesEdges)
{
    ReducedCamera sim;
    Pulse(sim, 1);
    Pulse(sim, 2);
    const size_t mark = sim.Mark();
    sim.pio.PIOEventsReset(2); // reads the status first, then clears bits 10 and 2
    ASSERT_EQ(sim.Since(mark).size(), 1u);
    EXPECT_EQ(sim.Since(mark)[0].address, kStatus);
    EXPECT_FALSE(sim.pio.PIORaisingEventOccurred(2));
    EXPECT_FALSE(sim.pio.PIOFallingEventOccurred(2));
    EXPECT_TRUE(sim.pio.PIORaisingEventOccurred(1));
    EXPECT_TRUE(sim.pio.PIOFallingEventOccurred(1));
}

TEST(BasicPIOController, ResettingAllDiscardsAlsoTheEdgesOfItsOwnRead)
{
    ReducedCamera sim;
    Pulse(sim, 0);
    sim.pio.PIOStatusRead(4); // the host now holds line 0's edges
    Pulse(sim, 3);            // and the camera line 3's
    sim.pio.PIOEventsReset();
    for (uint8_t line : {0, 3}) {
        EXPECT_FALSE(sim.pio.PIORaisingEventOccurred(line)) << int(line);
        EXPECT_FALSE(sim.pio.PIOFallingEventOccurred(line)) << int(line);
    }
}

// The outputs are read and written back with the line's bit, also when it
// already has that value.
TEST(BasicPIOController, OutputWritesAreMadeEvenWhenUnchanged)
{
    struct Case {
        uint32_t before;
        uint8_t line;
        bool value;
        uint32_t written;
    };
    for (const Case c : {Case{0x1, 3, true, 0x9}, Case{0x9, 3, true, 0x9}, Case{0x9, 0, false, 0x8},
                         Case{0x8, 0, false, 0x8}}) {
        SCOPED_TRACE(c.written);
        ReducedCamera sim;
        sim.Registers().Poke(kOutputs, c.before);
        const size_t mark = sim.Mark();
        sim.pio.PIOStatusWrite(c.line, c.value);
        const std::vector<Transaction> writes = sim.Writes(mark);
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0].address, kOutputs);
        EXPECT_EQ(writes[0].value, c.written);
        EXPECT_EQ(sim.Lines().GetOutputs(), c.written);
    }
}

TEST(BasicPIOController, ALineBeyondTheLastIsRefusedBeforeAnyAccess)
{
    ReducedCamera sim;
    const std::function<void(uint8_t)> operations[] = {
        [&](uint8_t line) { sim.pio.PIOStatusRead(line); },
        [&](uint8_t line) { sim.pio.PIOStatusWrite(line, true); },
        [&](uint8_t line) { sim.pio.PIORaisingEventOccurred(line); },
        [&](uint8_t line) { sim.pio.PIOFallingEventOccurred(line); },
        [&](uint8_t line) { sim.pio.PIOEventsReset(line); },
    };
    for (const auto& operation : operations) {
        for (uint8_t line : {6, 255}) {
            const size_t mark = sim.Mark();
            ExpectError<ArgumentOutOfRangeException>([&] { operation(line); },
                                                     L"Invalid value for argument pinNumber: Argument pinNumber out of range.");
            EXPECT_TRUE(sim.Since(mark).empty());
        }
    }
}

// Above 8 lines a line's edge flags would be another line's level bits.
TEST(BasicPIOController, MoreThanEightLinesAreRefused)
{
    ReducedCamera sim;
    EXPECT_NO_THROW(BasicPIOController(&sim.device, 8));
    ExpectError<ArgumentOutOfRangeException>([&] { BasicPIOController(&sim.device, 9); },
                                             L"Invalid value for argument numOfPins: Argument numOfPins out of range.");
}

TEST(BasicPIOController, StrobeIsWrittenOnlyOnChange)
{
    for (const bool cache : {true, false}) {
        SCOPED_TRACE(cache);
        ReducedCamera sim;
        GlobalOptions::SetRegisterCacheEnabled(cache);
        ASSERT_TRUE(sim.pio.GetStrobeAvailable());
        EXPECT_FALSE(sim.pio.GetStrobeEnabled());
        size_t mark = sim.Mark();
        sim.pio.SetStrobeEnabled(true);
        std::vector<Transaction> writes = sim.Writes(mark);
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0].address, kStrobe);
        EXPECT_TRUE(sim.Lines().GetStrobeEnabled());
        mark = sim.Mark();
        sim.pio.SetStrobeEnabled(true);
        EXPECT_TRUE(sim.Writes(mark).empty());
        EXPECT_TRUE(sim.pio.GetStrobeEnabled());
    }
}

TEST(BasicPIOController, WithoutTheStrobeBlockOrCapabilityTheStrobeIsUnavailable)
{
    SimBasicIO noBlock;
    noBlock.hasStrobeBlock = false;
    SimBasicIO noStrobe;
    noStrobe.strobeAvailable = false;
    for (const SimBasicIO& io : {noBlock, noStrobe}) {
        ReducedCamera sim(SimLegacyTrigger{}, io);
        EXPECT_FALSE(sim.pio.GetStrobeAvailable());
        ExpectError<InvalidOperationException>([&] { sim.pio.GetStrobeEnabled(); }, L"Strobe unavailable.");
        ExpectError<InvalidOperationException>([&] { sim.pio.SetStrobeEnabled(true); }, L"Strobe unavailable.");
    }
}

// A camera without the strobe block opened after one with a strobe: the
// strobe of the first does not stay available.
TEST(BasicPIOController, TheStrobeOfTheLastCameraDoesNotStay)
{
    ReducedCamera sim;
    ASSERT_TRUE(sim.pio.GetStrobeAvailable());
    sim.Registers().Poke(BasicIORegisters::kCapabilities,
                         sim.Registers().Peek(BasicIORegisters::kCapabilities) & ~BasicIORegisters::kHasStrobe);
    sim.pio.Refresh();
    EXPECT_FALSE(sim.pio.GetStrobeAvailable());
    ExpectError<InvalidOperationException>([&] { sim.pio.SetStrobeEnabled(true); }, L"Strobe unavailable.");
}

TEST(BasicPIOController, AClosedCameraIsRefused)
{
    ReducedCamera sim;
    sim.device.Close();
    ExpectError<InvalidOperationException>([&] { sim.pio.PIOStatusRead(0); }, L"Camera not connected.");
    ExpectError<InvalidOperationException>([&] { sim.pio.PIOEventsReset(); }, L"Camera not connected.");
}
