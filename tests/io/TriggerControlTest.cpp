/*
 * Tests how each trigger control reads and writes its block of camera registers, using a simulated
 * camera whose transaction log shows every read and write. Each test builds a TriggerCamera, takes
 * a Mark of the log, calls the trigger controls, then checks either the writes Since that mark or
 * the registers directly with Peek. Most cases run with the register cache on, and some run again
 * with it off, because the cache decides whether an unchanged value is written again. Error cases
 * check the exact message and also check that nothing was written.
 */
#include "TriggerCamera.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using namespace VynIoTest;

namespace {

constexpr uint32_t kFrameStart = TriggerManager::kFrameStart;

// Only the trigger given, with this block.
SimTriggers FrameStartOnly(SimTrigger trigger)
{
    // Slot 1 is the frame-start trigger (kFrameStart), so the other three triggers are absent.
    SimTriggers triggers;
    triggers.triggers = {std::nullopt, trigger, std::nullopt, std::nullopt};
    return triggers;
}

} // namespace

TEST(TriggerControl, BlocksLieInTheAreaOfTheOffsetRegisterAtThirtyTwoBytesPerTrigger)
{
    struct Case {
        uint32_t areaOffset;
        uint32_t area;
    };
    // Only frame start and exposure end: 0xF0F00418 = 0x50000000.
    for (const Case c : {Case{0x3C00, 0xF0F0F000}, Case{0x00010000, 0xF0F40000}}) {
        SimTriggers triggers;
        triggers.triggers = {std::nullopt, SimTrigger{}, std::nullopt, SimTrigger{}};
        triggers.areaOffset = c.areaOffset;
        TriggerCamera sim(triggers);
        EXPECT_EQ(sim.Registers().Peek(TriggerRegister::Presence), 0x50000000u);
        const bool expected[] = {false, true, false, true};
        for (uint32_t k = 0; k < 4; ++k)
            EXPECT_EQ(sim.manager.GetTrigger(k).GetAvailable(), expected[k]) << k;
        // Trigger k starts 32 * k bytes into the area, so trigger 1 is at +32 and trigger 3
        // (exposure end) is at +96.
        EXPECT_EQ(sim.manager.GetTrigger(1).GetRegisterAddress(), c.area + 32) << std::hex << c.areaOffset;
        EXPECT_EQ(sim.manager.GetTrigger(3).GetRegisterAddress(), c.area + 96) << std::hex << c.areaOffset;
        // The blocks read back what the camera holds there.
        sim.manager.GetExposureEndTrigger().SetDelay(7);
        // Only the low 16 bits of the delay register hold the value, so the rest of the register
        // is masked off.
        EXPECT_EQ(sim.Registers().Peek(c.area + 96 + TriggerRegister::Delay) & 0xFFFFu, 7u);
    }
}

TEST(TriggerControl, EveryControlWriteCarriesTheCommitBitAndTheCameraTakesEachOne)
{
    // The same count is expected with the cache off, so skipping the unchanged source does not
    // depend on the cache.
    for (bool cache : {true, false}) {
        TriggerCamera sim;
        GlobalOptions::SetRegisterCacheEnabled(cache);
        ITriggerControl& trigger = sim.manager.GetFrameStartTrigger();
        const uint32_t control = sim.Block(kFrameStart) + TriggerRegister::Control;
        const size_t mark = sim.Mark();
        trigger.SetEnabled(true);
        trigger.SetSource(TriggerSource::External);
        trigger.SetExternalInput(3);
        trigger.SetDetectExternalInputEdge(true);
        trigger.SetInvertExternalInput(true);
        trigger.SetDelay(12);
        trigger.SetEncoderInterval(5);
        trigger.SetEncoderDelay(9);
        trigger.SetSource(TriggerSource::Software);

        size_t controlWrites = 0;
        for (const Transaction& write : sim.Writes(mark)) {
            if (write.address != control)
                continue;
            ++controlWrites;
            EXPECT_NE(write.value & 0x80000000u, 0u) << std::hex << write.value;
        }
        // Nine setter calls give eight control writes: enabled, input, edge, invert and the final
        // source each write once; delay, interval and encoder delay each write their own register
        // and then the control; SetSource(External) writes nothing.
        EXPECT_EQ(controlWrites, 8u) << "cache " << cache; // the external source was current
        EXPECT_EQ(sim.Triggers().GetRefusedWrites(), 0u);
        // The camera reads back without the commit bit and holds every value.
        EXPECT_EQ(sim.Registers().Peek(control), 0x7013000Fu);
        EXPECT_EQ(trigger.GetDelay(), 12u);
        EXPECT_EQ(trigger.GetEncoderInterval(), 5u);
        EXPECT_EQ(trigger.GetEncoderDelay(), 9u);
        EXPECT_EQ(trigger.GetSource(), TriggerSource::Software);
        EXPECT_EQ(trigger.GetExternalInput(), 3u);
    }
}

TEST(TriggerControl, EnabledIsWrittenEvenWhenUnchangedTheOtherSwitchesOnlyWhenChanged)
{
    TriggerCamera sim;
    ITriggerControl& trigger = sim.manager.GetFrameStartTrigger();
    size_t mark = sim.Mark();
    trigger.SetEnabled(false);
    // SetEnabled(false) writes even though the trigger is already disabled.
    EXPECT_EQ(sim.Writes(mark).size(), 1u);
    mark = sim.Mark();
    trigger.SetSource(TriggerSource::External);
    trigger.SetInvertExternalInput(false);
    trigger.SetDetectExternalInputEdge(false);
    trigger.SetExternalInput(0);
    // These four values equal what the camera already holds, so none of them is written.
    EXPECT_TRUE(sim.Writes(mark).empty());
}

TEST(TriggerControl, TimingValuesUpToTheirMaximumAreTakenAndAboveItNothingIsWritten)
{
    SimTrigger block;
    block.maxDelay = 500;
    block.maxEncoderDelay = 40;
    TriggerCamera sim(FrameStartOnly(block));
    ITriggerControl& trigger = sim.manager.GetFrameStartTrigger();
    const uint32_t base = sim.Block(kFrameStart);
    EXPECT_EQ(trigger.GetMaxDelay(), 500u);

    size_t mark = sim.Mark();
    trigger.SetDelay(500);
    const std::vector<Transaction> writes = sim.Writes(mark);
    // A timing value takes two writes: the value register first, then the control register, which
    // carries the commit bit.
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].address, base + TriggerRegister::Delay);
    EXPECT_EQ(writes[0].value, 500u);
    EXPECT_EQ(writes[1].address, base + TriggerRegister::Control);
    // The driver writes only 500, but the register reads 500 in both halves; this is why the first
    // test masks off the upper half.
    EXPECT_EQ(sim.Registers().Peek(base + TriggerRegister::Delay), 500u << 16 | 500u);

    mark = sim.Mark();
    // Each rejected value below is refused before any register is touched, which the empty write
    // list checked after the cache switch-off confirms.
    EXPECT_EQ(MessageOf([&] { trigger.SetDelay(501); }),
              L"Invalid value for argument Delay: Argument Delay out of range: "
              L"Invalid value 501: Delay must not exceed 500.");
    EXPECT_EQ(MessageOf([&] { trigger.SetEncoderDelay(41); }),
              L"Invalid value for argument EncoderDelay: Argument EncoderDelay out of range: "
              L"Invalid value 41: EncoderDelay must not exceed 40.");
    // The encoder interval has fixed limits of 1 to 1000 and no maximum from the camera, unlike
    // the delays.
    EXPECT_EQ(MessageOf([&] { trigger.SetEncoderInterval(0); }),
              L"Invalid value for argument EncoderInterval: Invalid value 0: EncoderInterval cannot be lower than 1.");
    EXPECT_EQ(MessageOf([&] { trigger.SetEncoderInterval(1001); }),
              L"Invalid value for argument EncoderInterval: Invalid value 1001: EncoderInterval must not exceed 1000.");
    // An unchanged value with the cache on writes nothing either.
    trigger.SetDelay(500);
    // The cache holds 500 from the earlier write, so repeating it is skipped; with the cache off
    // the same call again writes both the delay and the control register.
    EXPECT_TRUE(sim.Writes(mark).empty());
    GlobalOptions::SetRegisterCacheEnabled(false);
    trigger.SetDelay(500);
    EXPECT_EQ(sim.Writes(mark).size(), 2u);
}

TEST(TriggerControl, CapabilitiesGiveTheSourcesAndInputLines)
{
    SimTrigger block;
    block.capabilities = 0xA0008001;
    TriggerCamera sim(FrameStartOnly(block));
    ITriggerControl& trigger = sim.manager.GetFrameStartTrigger();
    const Array<TriggerSource> sources = trigger.GetAvailableSources();
    ASSERT_EQ(sources.Count(), 2u);
    EXPECT_EQ(sources[0], TriggerSource::External);
    EXPECT_EQ(sources[1], TriggerSource::PLL);
    const Array<uint8_t> inputs = trigger.GetAvailableExternalInputs();
    ASSERT_EQ(inputs.Count(), 2u);
    EXPECT_EQ(inputs[0], 0u);
    EXPECT_EQ(inputs[1], 15u);

    const size_t mark = sim.Mark();
    EXPECT_EQ(MessageOf([&] { trigger.SetSource(TriggerSource::Software); }),
              L"Invalid value for argument Source: Trigger source Software unavailable.");
    EXPECT_EQ(MessageOf([&] { trigger.SetExternalInput(1); }),
              L"Invalid value for argument ExternalInput: Invalid value 1 for ExternalInput.");
    // An out-of-range enum value fails its own id check, with a message that names no argument.
    EXPECT_EQ(MessageOf([&] { trigger.SetSource(static_cast<TriggerSource>(5)); }), L"Invalid TriggerSource id.");
    EXPECT_TRUE(sim.Writes(mark).empty());
}

TEST(TriggerControl, AnAbsentTriggerRefusesEverythingButItsAvailability)
{
    TriggerCamera sim(FrameStartOnly(SimTrigger{}));
    // Only the frame-start trigger exists here, so the line-start trigger is absent.
    ITriggerControl& trigger = sim.manager.GetLineStartTrigger();
    EXPECT_FALSE(trigger.GetAvailable());
    const std::vector<std::function<void()>> operations = {
        [&] { trigger.GetDelayAvailable(); },  [&] { trigger.GetTriggerErrorsAvailable(); },
        [&] { trigger.GetEnabled(); },         [&] { trigger.SetEnabled(true); },
        [&] { trigger.GetAvailableSources(); }, [&] { trigger.GetDelayUnitInfo(); },
    };
    // Getters, setters and info queries all fail with the same message, which names the trigger;
    // only GetAvailable answers.
    for (const auto& operation : operations)
        EXPECT_EQ(MessageOf(operation), L"LineStart Trigger unavailable.");
}

TEST(TriggerControl, MissingTimingValuesAndCounterAreRefusedByName)
{
    SimTrigger block;
    // A control value of 0 tells the driver that none of the optional fields exists, and each
    // refusal names the missing field.
    block.control = 0; // no delay, encoder delay, encoder interval or error counter
    TriggerCamera sim(FrameStartOnly(block));
    ITriggerControl& trigger = sim.manager.GetFrameStartTrigger();
    EXPECT_FALSE(trigger.GetDelayAvailable());
    EXPECT_EQ(MessageOf([&] { trigger.GetDelay(); }), L"Delay unavailable.");
    EXPECT_EQ(MessageOf([&] { trigger.SetEncoderDelay(1); }), L"EncoderDelay unavailable.");
    EXPECT_EQ(MessageOf([&] { trigger.GetMaxEncoderInterval(); }), L"EncoderInterval unavailable.");
    EXPECT_EQ(MessageOf([&] { trigger.GetTriggerErrors(); }), L"Trigger error counter unavailable.");
}

TEST(TriggerControl, TheErrorCounterIsReadAtEveryCallEvenWithTheCache)
{
    TriggerCamera sim;
    ITriggerControl& trigger = sim.manager.GetFrameStartTrigger();
    sim.Triggers().SetErrorCount(kFrameStart, 3);
    // The simulated counter changes without any write by the driver, so each value shows a fresh
    // read that the cache did not serve.
    EXPECT_EQ(trigger.GetTriggerErrors(), 3u);
    sim.Triggers().SetErrorCount(kFrameStart, 0x1234);
    EXPECT_EQ(trigger.GetTriggerErrors(), 0x1234u);
}

TEST(TriggerControl, EnablingIsRefusedWhileAcquiringOnlyWhenTheCameraLocksIt)
{
    for (bool locked : {false, true}) {
        SimTrigger block;
        // EnablingLocked is the only difference between the two runs.
        block.control |= locked ? TriggerRegister::EnablingLocked : 0u;
        TriggerCamera sim(FrameStartOnly(block));
        ITriggerControl& trigger = sim.manager.GetFrameStartTrigger();
        sim.SetAcquiring(true);
        const size_t mark = sim.Mark();
        for (bool enable : {true, false}) {
            if (locked) {
                ExpectError<InvalidOperationException>([&] { trigger.SetEnabled(enable); },
                                                       L"Cannot enable trigger while acquisition is active.");
            } else {
                trigger.SetEnabled(enable);
            }
        }
        // Unlocked, both calls write, since SetEnabled writes even unchanged values; locked, both
        // enabling and disabling are refused.
        EXPECT_EQ(sim.Writes(mark).size(), locked ? 0u : 2u);
        // Acquisition is stopped again before the camera is torn down.
        sim.SetAcquiring(false);
    }
}

TEST(TriggerControl, TheDelayUnitIsTheUnitMapsEntry72)
{
    TriggerCamera sim;
    // The unit text comes from entry 72 of the camera's unit map.
    EXPECT_EQ(std::wstring(sim.manager.GetFrameStartTrigger().GetDelayUnitInfo().ToString().CStr()), L"1 us");
}

// A camera may hold a source or input line that it does not offer. Setting
// that value again is taken and writes nothing; any other value it does not
// offer is still refused.
TEST(TriggerControl, TheSourceAndLineTheCameraHoldsAreTakenUnofferedOthersRefused)
{
    SimTrigger block;
    block.capabilities = 0xC000000F; // External and Software; lines 12 to 15
    block.control = 0x0025000Fu;     // source PLL, line 5
    for (bool cache : {true, false}) {
        SCOPED_TRACE(cache ? "cache on" : "cache off");
        TriggerCamera sim(FrameStartOnly(block));
        GlobalOptions::SetRegisterCacheEnabled(cache);
        ITriggerControl& trigger = sim.manager.GetFrameStartTrigger();
        const size_t mark = sim.Mark();
        // With the cache off as well, re-setting the held source and line writes nothing, so the
        // driver compares against the value read back, not the cached one.
        trigger.SetSource(TriggerSource::PLL);
        trigger.SetExternalInput(5);
        EXPECT_TRUE(sim.Writes(mark).empty());

        const struct {
            std::function<void()> set;
            const wchar_t* message;
        } refused[] = {
            {[&] { trigger.SetSource(TriggerSource::Encoder); },
             L"Invalid value for argument Source: Trigger source Encoder unavailable."},
            {[&] { trigger.SetExternalInput(6); },
             L"Invalid value for argument ExternalInput: Invalid value 6 for ExternalInput."},
        };
        for (const auto& c : refused)
            EXPECT_EQ(MessageOf(c.set), c.message);
        // A number whose low four bits are the held line is another line.
        EXPECT_THROW(trigger.SetExternalInput(21), ArgumentException);
        EXPECT_TRUE(sim.Writes(mark).empty());
        // The control register still holds what the block was created with.
        EXPECT_EQ(sim.Registers().Peek(sim.Block(kFrameStart) + TriggerRegister::Control), 0x0025000Fu);
    }
}
