// The reduced camera's trigger through the IIDC trigger features of the
// simulated camera.

#include "ReducedCamera.h"

#include "io/LegacyTriggerRegisters.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <vector>

using namespace VynIoTest;
using VynTestSupport::ExpectError;
using VynTestSupport::MessageOf;

namespace {

// Mode word of the simulated trigger. The tests read the source from bits 21 to 23, the mode from
// bits 16 to 19, the polarity from bit 24 and the on/off state from bit 25.
constexpr uint32_t kModeWord = 0xF0F00830;
// Delay word. Its low 12 bits hold the delay, so the largest delay is 0xFFF, which is the 4095
// that GetMaxDelay reports below.
constexpr uint32_t kDelayControl = 0xF0F00834;
// Sets bits 31, 27 and 26 of an inquiry word; every inquiry built by InquiryOf starts from this.
constexpr uint32_t kPresentReadableOnOff = 0x8C000000u;
// Inquiry bit that makes the polarity settable. A trigger whose inquiry lacks it refuses both
// invert calls with "TriggerPolarity unavailable."
constexpr uint32_t kPolaritySettable = 1u << 25;

// A trigger inquiry word offering these sources and modes.
uint32_t InquiryOf(std::initializer_list<uint32_t> sources, std::initializer_list<uint32_t> modes,
                   bool polarity = true)
{
    // Source n sets bit 23 - n and mode m sets bit 15 - m, so sources 0 to 7 and modes 0 to 15
    // fit. Example: sources {0, 7} and modes {0, 1} give 0x8E000000 plus bits 23, 16, 15 and 14,
    // which is 0x8E81C000.
    uint32_t word = kPresentReadableOnOff | (polarity ? kPolaritySettable : 0u);
    for (uint32_t source : sources)
        word |= 1u << (23 - source);
    for (uint32_t mode : modes)
        word |= 1u << (15 - mode);
    return word;
}

// A simulated trigger offering `sources` and `modes`, with `source` as the selected IIDC source
// and mode 0 in the mode field.
SimLegacyTrigger TriggerOf(std::initializer_list<uint32_t> sources, uint32_t source = 0,
                           std::initializer_list<uint32_t> modes = {0, 1})
{
    SimLegacyTrigger trigger;
    trigger.inquiry = InquiryOf(sources, modes);
    // 0x81000000 sets bits 31 and 24; bit 24 is the polarity bit, which stays set until the input
    // is inverted. The source goes into bits 21 to 23, so source 2 gives 0x81400000.
    trigger.mode = 0x81000000u | source << 21;
    return trigger;
}

uint32_t SourceIn(uint32_t word)
{
    // The three source bits of a mode word; the value 7 is the software trigger.
    return (word >> 21) & 7u;
}

template <class T>
std::vector<T> VectorOf(const Array<T>& array)
{
    // Copies the library Array into a std::vector so gtest can compare it with the expected
    // vectors and print both.
    return std::vector<T>(array.begin(), array.end());
}

} // namespace

// IIDC source 7 appears as Software, and any other offered sources appear together as one External
// entry. The external inputs list those other source numbers themselves.
TEST(BasicTriggerManager, SourcesAndInputsComeFromTheIidcSources)
{
    using S = TriggerSource;
    // iidc is the offered IIDC sources, current the selected one, sources and inputs the lists
    // expected, and storedInput what GetExternalInput must report.
    struct Case {
        std::initializer_list<uint32_t> iidc;
        uint32_t current;
        std::vector<TriggerSource> sources;
        std::vector<uint8_t> inputs;
        uint8_t storedInput;
    };
    // With source 7 selected, the stored input reads 0. This holds even in the last case, where
    // input 0 is not offered. With input 2 selected, it reads 2.
    for (const Case& c : {Case{{0, 7}, 0, {S::External, S::Software}, {0}, 0},
                          Case{{0, 1, 2}, 2, {S::External}, {0, 1, 2}, 2},
                          Case{{7}, 7, {S::Software}, {}, 0}, Case{{1, 3, 7}, 7, {S::External, S::Software}, {1, 3}, 0}}) {
        // Labels each case by its list sizes, which are 21, 13, 10 and 22 for the four cases, all
        // distinct.
        SCOPED_TRACE(c.sources.size() * 10 + c.inputs.size());
        ReducedCamera sim(TriggerOf(c.iidc, c.current));
        EXPECT_TRUE(sim.triggers.GetAvailable());
        EXPECT_EQ(VectorOf(sim.triggers.GetAvailableSources()), c.sources);
        EXPECT_EQ(VectorOf(sim.triggers.GetAvailableExternalInputs()), c.inputs);
        EXPECT_EQ(sim.triggers.GetExternalInput(), c.storedInput);
        // TriggerOf offers modes 0 and 1 unless given other modes.
        EXPECT_EQ(VectorOf(sim.triggers.GetAvailableModes()), (std::vector<uint8_t>{0, 1}));
        // Each refresh builds the lists anew.
        sim.triggers.Refresh();
        // Equal lists here show that the second Refresh replaced the lists instead of appending to
        // them.
        EXPECT_EQ(VectorOf(sim.triggers.GetAvailableSources()), c.sources);
        EXPECT_EQ(VectorOf(sim.triggers.GetAvailableExternalInputs()), c.inputs);
    }
}

// While Software is selected, SetExternalInput only stores the input. Switching to External then
// writes the stored input as the source in a single mode-word write.
TEST(BasicTriggerManager, WhileSoftwareIsSelectedTheExternalInputIsOnlyRemembered)
{
    ReducedCamera sim(TriggerOf({0, 2, 7}));
    sim.triggers.SetSource(TriggerSource::Software);
    // Selecting Software writes IIDC source 7 into the mode word.
    EXPECT_EQ(SourceIn(sim.Registers().Peek(kModeWord)), 7u);
    EXPECT_EQ(sim.triggers.GetSource(), TriggerSource::Software);

    size_t mark = sim.Mark();
    // Produces no write, because the input is kept until External is selected.
    sim.triggers.SetExternalInput(2);
    EXPECT_TRUE(sim.Writes(mark).empty());
    EXPECT_EQ(sim.triggers.GetExternalInput(), 2);
    EXPECT_EQ(sim.triggers.GetSource(), TriggerSource::Software);

    mark = sim.Mark();
    sim.triggers.SetSource(TriggerSource::External);
    // Exactly one write is expected, and it carries the remembered input 2 as the source.
    const std::vector<Transaction> writes = sim.Writes(mark);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].address, kModeWord);
    EXPECT_EQ(SourceIn(writes[0].value), 2u);
    EXPECT_EQ(sim.triggers.GetSource(), TriggerSource::External);
    EXPECT_EQ(sim.triggers.GetExternalInput(), 2);
    // With External selected an input is written at once.
    sim.triggers.SetExternalInput(0);
    EXPECT_EQ(SourceIn(sim.Registers().Peek(kModeWord)), 0u);
}

// The stored input is checked against the offered sources only when External is selected. A mode
// outside the inquiry's mode bits is also refused. Either refusal leaves the registers and the
// selection as they were.
TEST(BasicTriggerManager, AnInputTheCameraLacksIsRefusedWhenItIsSelected)
{
    ReducedCamera sim(TriggerOf({0, 7}));
    sim.triggers.SetSource(TriggerSource::Software);
    // Accepted without a check because Software is selected, even though the camera offers only
    // source 0 besides 7.
    sim.triggers.SetExternalInput(2);
    const size_t mark = sim.Mark();
    ExpectError<InvalidOperationException>([&] { sim.triggers.SetSource(TriggerSource::External); },
                                           L"Source 2 unavailable.");
    EXPECT_TRUE(sim.Writes(mark).empty());
    EXPECT_EQ(sim.triggers.GetSource(), TriggerSource::Software);
    // Only modes 0 and 1 are offered, so mode 3 is refused before any write.
    ExpectError<InvalidOperationException>([&] { sim.triggers.SetMode(3); }, L"Mode 3 unavailable.");
    EXPECT_TRUE(sim.Writes(mark).empty());
    sim.triggers.SetMode(1);
    // The mode field sits in bits 16 to 19 of the mode word.
    EXPECT_EQ((sim.Registers().Peek(kModeWord) >> 16) & 0xFu, 1u);
    EXPECT_EQ(sim.triggers.GetMode(), 1);
    // The simulated camera was never sent a write it had to refuse, so both refusals above came
    // from the manager.
    EXPECT_EQ(sim.Trigger().GetRefusedWrites(), 0u);
}

// A source the camera lacks (this trigger never has the PLL or the
// encoder's) is refused as the full camera's triggers refuse it: an argument
// error for "Source", with nothing written.
TEST(BasicTriggerManager, SourcesTheCameraLacksAreArgumentErrorsForSource)
{
    // iidc and current build the trigger; source is the selection that must be refused.
    struct Case {
        std::initializer_list<uint32_t> iidc;
        uint32_t current;
        TriggerSource source;
    };
    // PLL, Encoder and EncoderOnce are never offered. Software is refused when IIDC source 7 is
    // missing, and External is refused when 7 is the only source.
    for (const Case& c : {Case{{0, 7}, 0, TriggerSource::PLL}, Case{{0, 7}, 0, TriggerSource::Encoder},
                          Case{{0, 7}, 0, TriggerSource::EncoderOnce}, Case{{0, 1, 2}, 0, TriggerSource::Software},
                          Case{{7}, 7, TriggerSource::External}}) {
        // Each case is labelled by the enum's numeric value.
        SCOPED_TRACE(static_cast<int>(c.source));
        ReducedCamera sim(TriggerOf(c.iidc, c.current));
        const size_t mark = sim.Mark();
        try {
            sim.triggers.SetSource(c.source);
            // Reached only if SetSource returned normally.
            ADD_FAILURE() << "no error";
        } catch (const ArgumentException& error) {
            EXPECT_STREQ(error.GetArgumentName(), L"Source");
            // The message names the source through ToText, after the argument-error prefix for
            // Source.
            EXPECT_EQ(std::wstring(error.GetMessage()),
                      std::wstring(L"Invalid value for argument Source: Trigger source ") + ToText(c.source) +
                          L" unavailable.");
        }
        // Checked whether or not the expected exception was raised.
        EXPECT_TRUE(sim.Writes(mark).empty());
    }
}

TEST(BasicTriggerManager, InvertingTheInputClearsThePolarityBit)
{
    // The default simulated trigger starts with the polarity bit set and settable.
    ReducedCamera sim;
    ASSERT_NE(sim.Registers().Peek(kModeWord) & (1u << 24), 0u);
    // Inverting clears bit 24, so a set bit means the input is not inverted.
    sim.triggers.SetInvertExternalInput(true);
    EXPECT_EQ(sim.Registers().Peek(kModeWord) & (1u << 24), 0u);
    EXPECT_TRUE(sim.triggers.GetInvertExternalInput());
    // Written even when unchanged; the other bits as they were.
    const size_t mark = sim.Mark();
    sim.triggers.SetInvertExternalInput(true);
    // One write is expected even though the bit keeps its value.
    ASSERT_EQ(sim.Writes(mark).size(), 1u);
    sim.triggers.SetInvertExternalInput(false);
    EXPECT_FALSE(sim.triggers.GetInvertExternalInput());
    // The word is back to the starting 0x81000000, so only bit 24 was touched.
    EXPECT_EQ(sim.Registers().Peek(kModeWord), 0x81000000u);

    SimLegacyTrigger fixed;
    // Only the settable bit is removed from the default inquiry; everything else stays as in the
    // default trigger.
    fixed.inquiry &= ~kPolaritySettable;
    ReducedCamera other(fixed);
    ExpectError<InvalidOperationException>([&] { other.triggers.SetInvertExternalInput(true); },
                                           L"TriggerPolarity unavailable.");
    ExpectError<InvalidOperationException>([&] { other.triggers.GetInvertExternalInput(); },
                                           L"TriggerPolarity unavailable.");
}

TEST(BasicTriggerManager, TheSoftwareTriggerIsOneWriteWhenTheCameraHasIt)
{
    // The default trigger offers the software source, so the trigger is sent.
    ReducedCamera sim;
    const size_t mark = sim.Mark();
    sim.triggers.SoftwareTrigger();
    // Since returns reads as well as writes, so firing must be a lone write with no read before
    // it.
    const std::vector<Transaction> done = sim.Since(mark);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_TRUE(done[0].IsWrite());
    EXPECT_EQ(done[0].address, 0xF0F0062Cu);
    // Bit 31 written to the software trigger word.
    EXPECT_EQ(done[0].value, 0x80000000u);
    // The simulated camera counts each software trigger it receives.
    EXPECT_EQ(sim.Trigger().GetSoftwareTriggerFires(), 1u);

    // Without IIDC source 7 there is no software trigger to fire.
    ReducedCamera external(TriggerOf({0, 1, 2}));
    ExpectError<InvalidOperationException>([&] { external.triggers.SoftwareTrigger(); },
                                           L"Software trigger unavailable.");
}

TEST(BasicTriggerManager, EnablingAndTheDelayGoThroughTheirFeatures)
{
    ReducedCamera sim;
    sim.triggers.SetEnabled(true);
    // Enabling sets bit 25 of the mode word.
    EXPECT_NE(sim.Registers().Peek(kModeWord) & (1u << 25), 0u);
    EXPECT_TRUE(sim.triggers.GetEnabled());
    EXPECT_TRUE(sim.triggers.GetDelayAvailable());
    // 4095 is the largest value of the 12-bit delay field.
    EXPECT_EQ(sim.triggers.GetMaxDelay(), 4095);
    sim.triggers.SetDelay(300);
    EXPECT_EQ(sim.Registers().Peek(kDelayControl) & 0xFFFu, 300u);
    EXPECT_EQ(sim.triggers.GetDelay(), 300);
    // Beyond the range the feature's own refusal, naming it.
    EXPECT_NE(MessageOf([&] { sim.triggers.SetDelay(5000); }).find(L"TriggerDelay"), std::wstring::npos);
    // The refused delay leaves 300 in place.
    EXPECT_EQ(sim.triggers.GetDelay(), 300);
}

// Opening a camera without the delay succeeds; the delay is then refused.
TEST(BasicTriggerManager, ACameraWithoutTheDelayOpensAndRefusesIt)
{
    SimLegacyTrigger trigger;
    // Removes the delay feature from the simulated trigger.
    trigger.delay.reset();
    ReducedCamera sim(trigger);
    // The trigger itself stays available without its delay.
    EXPECT_TRUE(sim.triggers.GetAvailable());
    EXPECT_FALSE(sim.triggers.GetDelayAvailable());
    // Every delay call, reading the value or its maximum included, refuses with the same message.
    for (const auto& operation : std::vector<std::function<void()>>{[&] { sim.triggers.SetDelay(1); },
                                                                     [&] { sim.triggers.GetDelay(); },
                                                                     [&] { sim.triggers.GetMaxDelay(); }})
        ExpectError<InvalidOperationException>(operation, L"TriggerDelay unavailable.");
}

TEST(BasicTriggerManager, WithoutTheTriggerEverythingButAvailableIsRefused)
{
    // nullopt builds the camera with no trigger feature at all.
    ReducedCamera sim(std::nullopt);
    // GetAvailable is the one call that answers instead of throwing; the list below holds every
    // other call, GetDelayAvailable included.
    EXPECT_FALSE(sim.triggers.GetAvailable());
    const std::vector<std::function<void()>> operations = {
        [&] { sim.triggers.SetEnabled(true); },
        [&] { sim.triggers.GetEnabled(); },
        [&] { sim.triggers.SetDelay(1); },
        [&] { sim.triggers.GetDelayAvailable(); },
        [&] { sim.triggers.SetInvertExternalInput(true); },
        [&] { sim.triggers.SetMode(0); },
        [&] { sim.triggers.GetMode(); },
        [&] { sim.triggers.SetSource(TriggerSource::Software); },
        [&] { sim.triggers.GetSource(); },
        [&] { sim.triggers.SetExternalInput(0); },
        [&] { sim.triggers.GetExternalInput(); },
        [&] { sim.triggers.GetAvailableModes(); },
        [&] { sim.triggers.GetAvailableSources(); },
        [&] { sim.triggers.GetAvailableExternalInputs(); },
        [&] { sim.triggers.SoftwareTrigger(); },
    };
    // Every refusal must come before any register write.
    const size_t mark = sim.Mark();
    for (const auto& operation : operations)
        ExpectError<InvalidOperationException>(operation, L"Trigger unavailable.");
    EXPECT_TRUE(sim.Writes(mark).empty());
}

// A camera without the trigger opened after one with it: nothing of the
// first camera's trigger stays.
TEST(BasicTriggerManager, TheListsOfTheLastCameraDoNotStay)
{
    // The default camera offers two sources, External and Software.
    ReducedCamera sim;
    ASSERT_EQ(sim.triggers.GetAvailableSources().Count(), 2u);
    // Clearing bit 19 of the word at 0xF0F00404 makes the next Refresh find no trigger.
    sim.Registers().Poke(0xF0F00404, sim.Registers().Peek(0xF0F00404) & ~(1u << 19));
    sim.triggers.Refresh();
    EXPECT_FALSE(sim.triggers.GetAvailable());
    // Read through GetTriggerControl because the manager's own list calls refuse while the trigger
    // is unavailable. The empty list shows that the earlier two sources were dropped.
    EXPECT_EQ(sim.triggers.GetTriggerControl().GetAvailableSources().Count(), 0u);
    sim.Registers().Poke(0xF0F00404, sim.Registers().Peek(0xF0F00404) | (1u << 19));
    sim.triggers.Refresh();
    // Setting the bit again and refreshing brings both sources back.
    EXPECT_EQ(sim.triggers.GetAvailableSources().Count(), 2u);
}
