/*
 * Checks the line-delay, pattern-generator and subsampling-mode controls against a simulated
 * camera. Each test builds a Controls bundle whose constructor refreshes availability and then
 * clears the transaction log. Tests take a log mark before acting and count the writes made since
 * that mark. The tests cover four things: which changes acquisition blocks, which register bits a
 * setting touches, the exact XML texts, and the error a control raises when its peripheral is
 * absent.
 */
#include "VideoCamera.h"

#include "video/LineDelayControl.h"
#include "video/PatternGenControl.h"
#include "video/SubsamplingModeControl.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace VynVideoTest;

namespace {

// Builds a peripheral set in which all three peripherals are present with their simulator
// defaults, so a test starts with every control usable.
SimVideoPeripherals Every()
{
    SimVideoPeripherals peripherals;
    peripherals.lineDelay = SimLineDelay{};
    peripherals.patternGenerator = SimPatternGenerator{};
    peripherals.subsampling = SimSubsampling{};
    return peripherals;
}

// Each control refreshed the way the video controller does at open.
struct Controls {
    // The simulator is declared first, so it exists before the three controls take its device
    // address. The controls are refreshed only after they are built. Clearing the log last keeps
    // the refresh reads out of every later mark.
    explicit Controls(SimVideoPeripherals peripherals = Every()) : sim(std::move(peripherals))
    {
        lineDelay.InquireAvailable();
        pattern.InquireAvailable();
        subsampling.InquireAvailable();
        sim.camera.GetLog().Clear();
    }

    VideoCamera sim;
    LineDelayControl lineDelay{&sim.device};
    PatternGenControl pattern{&sim.device};
    SubsamplingModeControl subsampling{&sim.device};
};

// A setter that would change the value is refused while acquiring. Setting the value already held
// writes nothing and raises no error. The final check shows the camera model never saw a refused
// write, so the refusal happens before any bus traffic.
TEST(LineDelayControl, AChangeIsRefusedWhileAcquiringButTheCurrentValueIsAccepted)
{
    Controls controls;
    controls.sim.SetAcquiring(true);
    size_t mark = controls.sim.Mark();
    ExpectError<InvalidOperationException>([&] { controls.lineDelay.SetEnabled(true); },
                                           L"Cannot modify LineDelay settings during acquisition.");
    // Disabled and Forward are the states just after the constructor, so these two calls are
    // no-ops and must pass during acquisition.
    controls.lineDelay.SetEnabled(false);
    controls.lineDelay.SetDirection(LineDelayDirection::Forward);
    EXPECT_TRUE(controls.sim.Writes(mark).empty());

    // Enabling outside acquisition makes true the current value, so repeating it during
    // acquisition is again a no-op.
    controls.sim.SetAcquiring(false);
    controls.lineDelay.SetEnabled(true);
    controls.sim.SetAcquiring(true);
    mark = controls.sim.Mark();
    controls.lineDelay.SetEnabled(true);
    EXPECT_TRUE(controls.sim.Writes(mark).empty());
    EXPECT_TRUE(controls.lineDelay.GetEnabled());
    EXPECT_EQ(controls.sim.Model().GetRefusedWrites(), 0u);
}

// Register 0x102 is poked directly and read with Read(true) so the control sees it. Reverse then
// sets only bit zero, giving 0x103.
TEST(LineDelayControl, DirectionSetsBitZeroAndKeepsTheOtherBits)
{
    Controls controls;
    const uint32_t address = controls.sim.Block(VideoPeripheral::LineDelayIndex);
    controls.sim.camera.GetRegisters().Poke(address, 0x102);
    controls.lineDelay.Read(true);
    controls.lineDelay.SetDirection(LineDelayDirection::Reverse);
    EXPECT_EQ(controls.sim.Model().GetLineDelayControl(), 0x103u);
    EXPECT_EQ(controls.lineDelay.GetDirection(), LineDelayDirection::Reverse);
    // An out-of-range direction of 7 clears bit zero and keeps 0x100 and 0x2, returning the
    // register to 0x102.
    controls.lineDelay.SetDirection(static_cast<LineDelayDirection>(7));
    EXPECT_EQ(controls.sim.Model().GetLineDelayControl(), 0x102u);
}

// ToXml writes Enabled as "true" and Direction as "Reverse". FromXml then restores both after they
// were changed, and the register reads 0x3: bit zero for Reverse, leaving bit one for the enable.
// Direction texts are matched case-sensitively, so "reverse" is refused, and id 2 is past the two
// directions.
TEST(LineDelayControl, SettingsRoundTripThroughXmlWithExactDirectionTexts)
{
    Controls controls;
    controls.lineDelay.SetEnabled(true);
    controls.lineDelay.SetDirection(LineDelayDirection::Reverse);
    Xml::XmlNode element(L"LineDelay");
    controls.lineDelay.ToXml(element.children);
    EXPECT_EQ(Xml::XmlNode::FindChild(element.children, L"Enabled")->text, L"true");
    EXPECT_EQ(Xml::XmlNode::FindChild(element.children, L"Direction")->text, L"Reverse");

    controls.lineDelay.SetEnabled(false);
    controls.lineDelay.SetDirection(LineDelayDirection::Forward);
    controls.lineDelay.FromXml(&element);
    EXPECT_EQ(controls.sim.Model().GetLineDelayControl(), 0x3u);

    Xml::XmlNode::FindChild(element.children, L"Direction")->text = L"reverse";
    ExpectError<ArgumentException>([&] { controls.lineDelay.FromXml(&element); }, L"Invalid LineDelayDirection id.");
    ExpectError<ArgumentException>([] { LineDelayDirectionFromId(2); }, L"Invalid LineDelayDirection id.");
}

// The generator counts as present only when its version is 0 and some capability bit in 31..16 is
// set. A non-zero low half alone, or version 1 with all high bits set, leaves it unavailable, and
// any getter then throws.
TEST(PatternGenControl, UsableOnlyWithVersionZeroAndCapabilityBits)
{
    struct Case {
        const char* what;
        uint8_t version;
        uint32_t capability;
        bool available;
    };
    const Case cases[] = {
        {"capability in bits 31..16", 0, 0x00010000, true},
        {"capability word 0x0000FFFF", 0, 0x0000FFFF, false},
        {"another version", 1, 0xFFFF0000, false},
    };
    for (const Case& c : cases) {
        SimVideoPeripherals peripherals;
        peripherals.patternGenerator = SimPatternGenerator{c.version, c.capability, false};
        Controls controls(peripherals);
        EXPECT_EQ(controls.pattern.GetAvailable(), c.available) << c.what;
        if (!c.available)
            ExpectError<InvalidOperationException>([&] { controls.pattern.GetEnabled(); },
                                                   L"PatternGenerator control not available.");
    }
}

// Unlike the line delay, the pattern generator is not locked during acquisition and writes on
// every call. Setting true twice gives two writes, and the control register ends at 1.
TEST(PatternGenControl, SwitchingWritesEvenWhileAcquiring)
{
    Controls controls;
    controls.sim.SetAcquiring(true);
    const size_t mark = controls.sim.Mark();
    controls.pattern.SetEnabled(true);
    controls.pattern.SetEnabled(true);
    EXPECT_EQ(controls.sim.Writes(mark).size(), 2u);
    EXPECT_TRUE(controls.pattern.GetEnabled());
    EXPECT_EQ(controls.sim.Model().GetPatternControl(), 1u);
}

// With only Average offered, Sum is refused as an argument error before any acquisition check.
// While acquiring, re-setting the current Average passes silently, but Sum gets the acquisition
// refusal. None of these produce a write. A default bundle then shows Average is written as 1.
TEST(SubsamplingModeControl, OfferedModesAcquisitionRuleAndUnchangedMode)
{
    SimVideoPeripherals peripherals;
    peripherals.subsampling = SimSubsampling{2, 1}; // only Average, which is current
    Controls controls(peripherals);
    SubsamplingModeControl& subsampling = controls.subsampling;
    const Array<SubsamplingMode> modes = subsampling.GetAvailableModes();
    EXPECT_EQ(std::vector<SubsamplingMode>(modes.begin(), modes.end()),
              (std::vector<SubsamplingMode>{SubsamplingMode::Average}));

    const size_t mark = controls.sim.Mark();
    ExpectError<ArgumentException>([&] { subsampling.SetMode(SubsamplingMode::Sum); },
                                   L"Invalid value for argument Subsampling.");
    controls.sim.SetAcquiring(true);
    subsampling.SetMode(SubsamplingMode::Average);
    ExpectError<InvalidOperationException>([&] { subsampling.SetMode(SubsamplingMode::Sum); },
                                           L"Cannot modify Subsampling settings during acquisition.");
    EXPECT_TRUE(controls.sim.Writes(mark).empty());

    controls.sim.SetAcquiring(false);
    Controls both;
    both.subsampling.SetMode(SubsamplingMode::Average);
    EXPECT_EQ(both.sim.Model().GetSubsamplingMode(), 1u);
    EXPECT_EQ(both.subsampling.GetMode(), SubsamplingMode::Average);
}

// The simulator reports mode id 2 on read-back. With the register cache off, GetMode and
// InquireAvailable both read the register and refuse it, as SubsamplingModeFromId does. The
// message names BinningMode.
TEST(SubsamplingModeControl, AModeIdOfTwoReadBackIsRefused)
{
    Controls controls;
    controls.sim.Model().SetSubsamplingReadBack(2);
    GlobalOptions::SetRegisterCacheEnabled(false);
    ExpectError<ArgumentException>([&] { controls.subsampling.GetMode(); }, L"Invalid BinningMode id.");
    ExpectError<ArgumentException>([&] { controls.subsampling.InquireAvailable(); }, L"Invalid BinningMode id.");
    ExpectError<ArgumentException>([] { SubsamplingModeFromId(2); }, L"Invalid BinningMode id.");
}

// The mode is stored as the text "Average" and restored by FromXml over a later Sum. The
// lower-case "sum" is refused because texts are matched exactly.
TEST(SubsamplingModeControl, ModeTextsInXmlAreExact)
{
    Controls controls;
    controls.subsampling.SetMode(SubsamplingMode::Average);
    Xml::XmlNode element(L"SubsamplingMode");
    controls.subsampling.ToXml(element.children);
    EXPECT_EQ(Xml::XmlNode::FindChild(element.children, L"Mode")->text, L"Average");

    controls.subsampling.SetMode(SubsamplingMode::Sum);
    controls.subsampling.FromXml(&element);
    EXPECT_EQ(controls.subsampling.GetMode(), SubsamplingMode::Average);

    Xml::XmlNode::FindChild(element.children, L"Mode")->text = L"sum";
    ExpectError<ArgumentException>([&] { controls.subsampling.FromXml(&element); }, L"Invalid BinningMode id.");
}

// An empty peripheral set makes each control unavailable. Any getter or setter then throws, with a
// message naming its peripheral. The interface references check that availability reads the same
// through the public interfaces.
TEST(VideoPeripheralControls, AbsentPeripheralsNameThemselves)
{
    Controls controls{SimVideoPeripherals{}};
    EXPECT_FALSE(controls.lineDelay.GetAvailable());
    ExpectError<InvalidOperationException>([&] { controls.lineDelay.GetEnabled(); },
                                           L"LineDelayIntegration control not available.");
    ExpectError<InvalidOperationException>([&] { controls.pattern.SetEnabled(true); },
                                           L"PatternGenerator control not available.");
    ExpectError<InvalidOperationException>([&] { controls.subsampling.GetMode(); },
                                           L"SubsamplingMode control not available.");
    // Through the interfaces the public layer holds.
    ILineDelayControl& lineDelay = controls.lineDelay;
    ISubsamplingModeControl& subsampling = controls.subsampling;
    EXPECT_FALSE(lineDelay.GetAvailable());
    EXPECT_FALSE(subsampling.GetAvailable());
}

} // namespace
