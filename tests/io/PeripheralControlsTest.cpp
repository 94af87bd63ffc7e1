// The strobe, PLL and encoder over the simulated camera's peripherals.

#include "TriggerCamera.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace VynIoTest;

namespace {

// Each helper starts from default SimTriggers and replaces just one peripheral.
SimTriggers WithPLL(SimPLL pll)
{
    SimTriggers triggers;
    triggers.pll = pll;
    return triggers;
}

SimTriggers WithEncoder(SimEncoder encoder)
{
    SimTriggers triggers;
    triggers.encoder = encoder;
    return triggers;
}

} // namespace

TEST(StrobeControl, DelaysUpToTheirOwnMaximumAreWrittenEvenWhenUnchanged)
{
    SimTriggers triggers;
    // The start delay may go up to 10 and the end delay up to 100.
    triggers.strobe = SimStrobe{.startDelay = 0, .maxStartDelay = 10, .endDelay = 0, .maxEndDelay = 100};
    TriggerCamera sim(triggers);
    IStrobeControl& strobe = sim.manager.GetStrobe();
    ASSERT_TRUE(strobe.GetAvailable());
    EXPECT_EQ(strobe.GetMaxStartDelay(), 10u);
    EXPECT_EQ(strobe.GetMaxEndDelay(), 100u);
    const uint32_t base = sim.Peripheral(TriggerPeripheral::StrobeIndex);

    size_t mark = sim.Mark();
    strobe.SetEndDelay(50);
    // The same value a second time is still written, giving two writes.
    strobe.SetEndDelay(50);
    const std::vector<Transaction> writes = sim.Writes(mark);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[1].address, base + 4);
    EXPECT_EQ(writes[1].value, 50u);
    // After the write of 50, the camera's register holds the maximum in its upper 16 bits and the
    // delay in its lower 16 bits: 100 << 16 | 50.
    EXPECT_EQ(sim.Registers().Peek(base + 4), 100u << 16 | 50u);

    mark = sim.Mark();
    // 50 exceeds the start maximum of 10, so the value is refused before any write.
    EXPECT_EQ(MessageOf([&] { strobe.SetStartDelay(50); }),
              L"Invalid value for argument StartDelay: Argument StartDelay out of range: "
              L"Invalid value 50: StartDelay must not exceed 10.");
    EXPECT_TRUE(sim.Writes(mark).empty());
    EXPECT_EQ(std::wstring(strobe.GetDelayUnitInfo().ToString().CStr()), L"1 us");
}

TEST(StrobeControl, AbsentPeripheralsRefuseWithTheirOwnTexts)
{
    SimTriggers triggers;
    // Resetting each optional leaves the camera without that peripheral.
    triggers.strobe.reset();
    triggers.pll.reset();
    triggers.encoder.reset();
    TriggerCamera sim(triggers);
    EXPECT_EQ(MessageOf([&] { sim.manager.GetStrobe().GetStartDelay(); }), L"StrobeControl control not available.");
    EXPECT_EQ(MessageOf([&] { sim.manager.GetPLL().GetDivisor(); }), L"PLLControl unavailable.");
    EXPECT_EQ(MessageOf([&] { sim.manager.GetEncoder().Reset(); }), L"Encoder unavailable.");
    // GetLocked answers false instead of throwing like the other getters.
    EXPECT_FALSE(sim.manager.GetPLL().GetLocked());
}

TEST(PLLControl, TheRatioKeepsTheDivisorHighAndTheMultiplierLow)
{
    TriggerCamera sim(WithPLL(SimPLL{.minDivisor = 2, .maxDivisor = 8, .divisor = 3, .multiplier = 7}));
    IPLLControl& pll = sim.manager.GetPLL();
    const uint32_t ratio = sim.Peripheral(TriggerPeripheral::PLLIndex) + 8;
    EXPECT_EQ(pll.GetDivisor(), 3u);
    EXPECT_EQ(pll.GetMultiplier(), 7u);
    EXPECT_EQ(pll.GetMinDivisor(), 2u);
    EXPECT_EQ(pll.GetMaxDivisor(), 8u);

    size_t mark = sim.Mark();
    pll.SetMultiplier(9);
    pll.SetMultiplier(9); // written again
    std::vector<Transaction> writes = sim.Writes(mark);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].address, ratio);
    // The ratio word holds the divisor in its upper half and the multiplier in its lower half:
    // divisor 3 and multiplier 9 give 0x00030009.
    EXPECT_EQ(writes[0].value, 0x00030009u);
    EXPECT_EQ(sim.Registers().Peek(ratio), 0x00030009u);

    pll.SetDivisor(8);
    pll.SetDivisor(2);
    // After 8 and then 2, the divisor half reads 2 while the multiplier stays 9.
    EXPECT_EQ(sim.Registers().Peek(ratio), 0x00020009u);
    mark = sim.Mark();
    EXPECT_EQ(MessageOf([&] { pll.SetDivisor(1); }),
              L"Invalid value for argument Divisor: Invalid value 1: Divisor cannot be lower than 2.");
    // 1025 is over the multiplier limit of 1024, which the PLL applies though SimPLL sets no
    // maximum for it.
    EXPECT_EQ(MessageOf([&] { pll.SetMultiplier(1025); }),
              L"Invalid value for argument Multiplier: Invalid value 1025: Multiplier must not exceed 1024.");
    EXPECT_TRUE(sim.Writes(mark).empty());
    // The camera saw no out-of-range write: both values were refused before reaching it.
    EXPECT_EQ(sim.Triggers().GetRefusedWrites(), 0u);
}

TEST(PLLControl, SourcesAndLinesComeFromTheCapabilities)
{
    TriggerCamera sim(WithPLL(SimPLL{.capabilities = 0x40000001, .source = 1, .input = 15}));
    IPLLControl& pll = sim.manager.GetPLL();
    const Array<PLLSource> sources = pll.GetAvailableSources();
    ASSERT_EQ(sources.Count(), 1u);
    EXPECT_EQ(sources[0], PLLSource::EncoderTick);
    const Array<uint8_t> inputs = pll.GetAvailableExternalInputs();
    ASSERT_EQ(inputs.Count(), 1u);
    EXPECT_EQ(inputs[0], 15u);
    EXPECT_EQ(MessageOf([&] { pll.SetSource(PLLSource::External); }),
              L"Invalid value for argument Source: PLL source External unavailable.");
    EXPECT_EQ(MessageOf([&] { pll.SetExternalInput(0); }),
              L"Invalid value for argument ExternalInput: Invalid value 0 for ExternalInput.");
    const size_t mark = sim.Mark();
    pll.SetSource(PLLSource::EncoderTick); // unchanged, written all the same
    ASSERT_EQ(sim.Writes(mark).size(), 1u);
    // Bits 16 to 23 of the written word read 0x1F after EncoderTick is set.
    EXPECT_EQ(sim.Writes(mark)[0].value & 0x00FF0000u, 0x001F0000u);
}

// A PLL still at its power-on source External, offering only EncoderTick:
// the source and line it holds are taken and left unwritten, while what it
// offers is written even unchanged and anything else is refused.
TEST(PLLControl, TheSourceAndLineItHoldsAreTakenUnofferedAndNotWrittenBack)
{
    TriggerCamera sim(WithPLL(SimPLL{.capabilities = 0x40000001, .source = 0, .input = 3}));
    IPLLControl& pll = sim.manager.GetPLL();
    size_t mark = sim.Mark();
    pll.SetSource(PLLSource::External);
    pll.SetExternalInput(3);
    // Both held values are taken and nothing is written.
    EXPECT_TRUE(sim.Writes(mark).empty());

    EXPECT_EQ(MessageOf([&] { pll.SetExternalInput(4); }),
              L"Invalid value for argument ExternalInput: Invalid value 4 for ExternalInput.");
    EXPECT_TRUE(sim.Writes(mark).empty());

    // Once the camera holds what it offers, the old values are refused.
    pll.SetExternalInput(15);
    pll.SetSource(PLLSource::EncoderTick);
    EXPECT_EQ(MessageOf([&] { pll.SetSource(PLLSource::External); }),
              L"Invalid value for argument Source: PLL source External unavailable.");
    EXPECT_EQ(MessageOf([&] { pll.SetExternalInput(3); }),
              L"Invalid value for argument ExternalInput: Invalid value 3 for ExternalInput.");
    EXPECT_EQ(sim.Writes(mark).size(), 2u);
    EXPECT_EQ(sim.Registers().Peek(sim.Peripheral(TriggerPeripheral::PLLIndex)) & 0x00FF0000u, 0x001F0000u);
    EXPECT_EQ(sim.Triggers().GetRefusedWrites(), 0u);
}

// The default TriggerCamera is used; per the test's name, that is with the cache on.
TEST(PLLControl, LockedIsReadFromTheCameraEveryTimeEvenWithTheCache)
{
    TriggerCamera sim;
    IPLLControl& pll = sim.manager.GetPLL();
    const uint32_t control = sim.Peripheral(TriggerPeripheral::PLLIndex);
    for (bool locked : {true, false, true}) {
        sim.Triggers().GetPeripherals().SetPLLLocked(locked);
        const size_t mark = sim.Mark();
        EXPECT_EQ(pll.GetLocked(), locked);
        const std::vector<Transaction> reads = sim.Since(mark);
        // Each GetLocked call makes exactly one access, a read of the PLL control register.
        ASSERT_EQ(reads.size(), 1u);
        EXPECT_EQ(reads[0].address, control);
    }
}

TEST(EncoderControl, ThePositionIsSixteenBitsWideUnlessTheCameraSaysThirtyTwo)
{
    for (bool wide : {false, true}) {
        TriggerCamera sim(WithEncoder(SimEncoder{.widePosition = wide}));
        IEncoderControl& encoder = sim.manager.GetEncoder();
        sim.Triggers().GetPeripherals().SetEncoderPosition(0x00012345);
        // A narrow encoder keeps only the low 16 bits: 0x00012345 reads as 0x2345.
        EXPECT_EQ(encoder.GetCurrentPosition(), wide ? 0x00012345u : 0x2345u);
        sim.Triggers().GetPeripherals().SetEncoderPosition(0x00012346);
        EXPECT_EQ(encoder.GetCurrentPosition(), wide ? 0x00012346u : 0x2346u); // read every time
    }
}

TEST(EncoderControl, ResetPulsesBit27OnceAndTheCacheNeverHoldsIt)
{
    TriggerCamera sim;
    IEncoderControl& encoder = sim.manager.GetEncoder();
    const uint32_t control = sim.Peripheral(TriggerPeripheral::EncoderIndex);
    sim.Triggers().GetPeripherals().SetEncoderPosition(77);
    // Invert is set before the mark, so the reset write is the only one counted.
    encoder.SetInvertDirection(true);
    size_t mark = sim.Mark();
    encoder.Reset();
    std::vector<Transaction> writes = sim.Writes(mark);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].address, control);
    // The single write has both bit 27 and bit 31 set.
    EXPECT_EQ(writes[0].value & 0x88000000u, 0x88000000u);
    // The pulse zeroed the position of 77, and exactly one reset was counted.
    EXPECT_EQ(sim.Triggers().GetPeripherals().GetEncoderPosition(), 0u);
    EXPECT_EQ(sim.Triggers().GetPeripherals().GetEncoderResets(), 1u);

    // The next write from the cache carries no second pulse.
    mark = sim.Mark();
    // Answered from the cache; the write that follows is rebuilt from cached values.
    EXPECT_TRUE(encoder.GetInvertDirection());
    encoder.SetIgnoreDirection(true);
    writes = sim.Writes(mark);
    ASSERT_EQ(writes.size(), 1u);
    // Bit 27 is clear in the rebuilt word, so the reset count stays at one.
    EXPECT_EQ(writes[0].value & (1u << 27), 0u);
    EXPECT_EQ(sim.Triggers().GetPeripherals().GetEncoderResets(), 1u);
}

TEST(EncoderControl, DirectionAndInputsAlwaysWriteResetSettingsOnlyChanges)
{
    // These input capabilities offer input 0 for A and input 1 for B.
    TriggerCamera sim(WithEncoder(SimEncoder{.inputCapabilities = 0x80004000}));
    IEncoderControl& encoder = sim.manager.GetEncoder();
    const Array<uint8_t> a = encoder.GetAvailableInputsA();
    const Array<uint8_t> b = encoder.GetAvailableInputsB();
    ASSERT_EQ(a.Count(), 1u);
    ASSERT_EQ(b.Count(), 1u);
    EXPECT_EQ(a[0], 0u);
    EXPECT_EQ(b[0], 1u);

    size_t mark = sim.Mark();
    encoder.SetInvertDirection(encoder.GetInvertDirection());
    encoder.SetResetSource(encoder.GetResetSource());
    encoder.SetInvertResetExternalInput(encoder.GetInvertResetExternalInput());
    // Three same-value calls give one write: the direction is written unchanged, and the reset
    // settings are written only when they change.
    EXPECT_EQ(sim.Writes(mark).size(), 1u);

    mark = sim.Mark();
    encoder.SetInputA(1);
    ASSERT_EQ(sim.Writes(mark).size(), 1u);
    // Input A occupies bits 20 to 23 of the written word.
    EXPECT_EQ((sim.Writes(mark)[0].value >> 20) & 0xFu, 1u);
    EXPECT_EQ(encoder.GetInputA(), 1u);
    // Id 2 lies outside EncoderResetSource and is refused.
    EXPECT_EQ(MessageOf([&] { encoder.SetResetSource(static_cast<EncoderResetSource>(2)); }),
              L"Invalid EncoderResetSource id.");
}

TEST(EncoderControl, WithoutTheResetTheResetSettingsRefuseButResetStillPulses)
{
    TriggerCamera sim(WithEncoder(SimEncoder{.resetAvailable = false}));
    IEncoderControl& encoder = sim.manager.GetEncoder();
    EXPECT_FALSE(encoder.GetResetAvailable());
    EXPECT_EQ(MessageOf([&] { encoder.GetResetSource(); }), L"Encoder reset unavailable.");
    EXPECT_EQ(MessageOf([&] { encoder.SetDetectResetExternalInputEdge(true); }), L"Encoder reset unavailable.");
    EXPECT_EQ(MessageOf([&] { encoder.GetAvailableResetExternalInputs(); }), L"Encoder reset unavailable.");
    // Reset still pulses even when the encoder reports no reset; only the reset settings are
    // refused.
    encoder.Reset();
    EXPECT_EQ(sim.Triggers().GetPeripherals().GetEncoderResets(), 1u);
}
