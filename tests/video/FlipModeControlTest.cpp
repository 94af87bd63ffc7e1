/*
 * Tests the flip control, whose permission to write depends on whether the owning source is
 * acquiring. Source stands in for that source with a flag the test toggles. The Flip helper builds
 * a camera with only the flip peripheral, refreshes the control from the device and clears the
 * log, so a mark sees only test writes. The tests check which flips the inquiry bits offer,
 * refusals that write nothing, and how a flip is written back.
 */
#include "VideoCamera.h"

#include "sim/SimFeature.h"
#include "video/FlipModeControl.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace VynVideoTest;

namespace {

// Plays the video source that owns the flip control.
class Source : public IAcquisitionState {
public:
    // The control asks this on each set, so changing running between calls changes what is
    // allowed.
    bool IsAcquisitionRunning() const override { return running; }
    bool running = false;
};

struct Flip {
    explicit Flip(SimFlip config) : sim(With(config)), control(&sim.device, &source)
    {
        control.RefreshFromDevice();
        sim.camera.GetLog().Clear();
    }
    static SimVideoPeripherals With(SimFlip config)
    {
        SimVideoPeripherals peripherals;
        peripherals.flip = config;
        return peripherals;
    }

    VideoCamera sim;
    Source source;
    FlipModeControl control;
};

TEST(FlipModeControl, OffersTheFlipsOfItsInquiryBitsAndRefusesOthersByName)
{
    // Inquiry bits 0, 1 and 3 offer None, Horizontal and Diagonal; Vertical (bit 2) is missing and
    // is refused by name.
    Flip flip(SimFlip{0b1011, 0, true});
    const Array<FlipMode>& modes = flip.control.GetAvailableFlipModes();
    EXPECT_EQ(std::vector<FlipMode>(modes.begin(), modes.end()),
              (std::vector<FlipMode>{FlipMode::None, FlipMode::Horizontal, FlipMode::Diagonal}));
    const size_t mark = flip.sim.Mark();
    ExpectError<ArgumentException>([&] { flip.control.SetFlipMode(FlipMode::Vertical); },
                                   L"Invalid value for argument FlipMode: Unsupported value Vertical for FlipMode.");
    EXPECT_TRUE(flip.sim.Writes(mark).empty());
}

TEST(FlipModeControl, WhileTheSourceRunsOnlyTheCurrentFlipIsAccepted)
{
    // The current flip id 1 is Horizontal, so setting Horizontal during acquisition matches and is
    // let through without a write.
    Flip flip(SimFlip{0b1111, 1, true});
    flip.source.running = true;
    size_t mark = flip.sim.Mark();
    flip.control.SetFlipMode(FlipMode::Horizontal); // the current one: no write, no refusal
    ExpectError<InvalidOperationException>([&] { flip.control.SetFlipMode(FlipMode::Diagonal); },
                                           L"Cannot set FlipMode during acquisition.");
    EXPECT_TRUE(flip.sim.Writes(mark).empty());

    flip.source.running = false;
    flip.control.SetFlipMode(FlipMode::Diagonal);
    const std::vector<Transaction> writes = flip.sim.Writes(mark);
    ASSERT_EQ(writes.size(), 1u);
    // Diagonal is written as id 3 with the NotWritableDuringAcquisition flag kept in the word.
    EXPECT_EQ(writes[0].value, FeatureRegister::NotWritableDuringAcquisition | 3u);
    EXPECT_EQ(flip.control.GetFlipMode(), FlipMode::Diagonal);
    EXPECT_EQ(flip.sim.Model().GetRefusedWrites(), 0u);
}

TEST(FlipModeControl, WithoutBit27TheFlipChangesWhileTheSourceRuns)
{
    // With the third SimFlip value false, a running source does not block the change.
    Flip flip(SimFlip{0b1111, 0, false});
    flip.source.running = true;
    flip.control.SetFlipMode(FlipMode::Vertical);
    // Vertical is id 2, in the low 4 bits of the flip control word.
    EXPECT_EQ(flip.sim.Model().GetFlipControl() & 0xFu, 2u);
}

TEST(FlipModeControl, AFlipIdOfFourOrMoreReadBackIsRefused)
{
    Flip flip(SimFlip{});
    flip.sim.Model().SetFlipReadBack(5);
    // Refresh is needed for the control to pick up the new readback; the invalid id surfaces on
    // the next get.
    flip.control.Refresh();
    ExpectError<ArgumentException>([&] { flip.control.GetFlipMode(); }, L"Invalid FlipMode id.");
}

TEST(FlipModeControl, AbsentFlipIsUnavailableAndOffersNothing)
{
    VideoCamera sim{SimVideoPeripherals{}};
    // A read-only presence word of 0 makes the flip feature absent.
    sim.camera.GetRegisters().Define(FeatureRegister::PresenceMaskHigh, {0, RegisterAccess::ReadOnly});
    Source source;
    FlipModeControl control(&sim.device, &source);
    control.RefreshFromDevice();
    EXPECT_EQ(control.GetAvailableFlipModes().Count(), 0u);
    ExpectError<InvalidOperationException>([&] { control.GetFlipMode(); }, L"FlipMode unavailable.");
    ExpectError<InvalidOperationException>([&] { control.SetFlipMode(FlipMode::None); }, L"FlipMode unavailable.");
}

} // namespace
