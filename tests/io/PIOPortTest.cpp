/*
 * Tests single PIO ports and the controller over a PIOCamera, checking the exact register writes
 * each setter makes: the select at area+0x404, the level at +0x41C, the configuration word at a
 * port's block +4 and the commit at +0x400. It also covers refusals that write nothing, edge
 * events read once, the sequencer guard, saving and loading settings as XML, and how Refresh finds
 * the port count and keeps port objects. Writes are taken from the camera's transaction log
 * between a Mark and a Writes call, so setup traffic is never counted.
 */
#include "PIOCamera.h"

#include "controls/ISequencerGuard.h"
#include "core/XmlDescribe.h"
#include "core/XmlNode.h"
#include "io/PIORegisters.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace VynIoTest {
namespace {

using Xml::XmlNode;

struct Written {
    uint32_t address;
    uint32_t value;
};

// ASSERT on the size returns from this helper before a shorter vector is indexed; the calling test
// still runs on.
void ExpectWrites(const std::vector<Transaction>& writes, const std::vector<Written>& expected)
{
    ASSERT_EQ(writes.size(), expected.size());
    for (size_t i = 0; i < writes.size(); ++i) {
        EXPECT_EQ(writes[i].address, expected[i].address) << i;
        EXPECT_EQ(writes[i].value, expected[i].value) << i;
    }
}

// Sets the direction bit on every port of a default SimPIO, so all of them are outputs.
SimPIO OutputPorts()
{
    SimPIO pio;
    for (SimPIOPort& port : pio.ports)
        port.configuration = PIORegisters::kDirection;
    return pio;
}

TEST(PIOPort, SetValueSelectsThePortThenWritesItsLevelWithoutCommit)
{
    PIOCamera rig(OutputPorts());
    auto port = rig.Port(3);
    size_t mark = rig.Mark();
    port->SetValue(true);
    // Port 3 maps to bit 28 (0x10000000); the select word and the level word both carry that bit.
    ExpectWrites(rig.Writes(mark), {{rig.Area() + 0x404, 0x10000000}, {rig.Area() + 0x41C, 0x10000000}});
    EXPECT_EQ(rig.Model().GetOutputLevels(), 0x10000000u);
    // Port 1 (bit 30, 0x40000000) is set high first, so the next write shows whether clearing port
    // 3 disturbs another port.
    rig.Port(1)->SetValue(true);
    mark = rig.Mark();
    port->SetValue(false);
    ExpectWrites(rig.Writes(mark), {{rig.Area() + 0x404, 0x10000000}, {rig.Area() + 0x41C, 0}});
    // Writing 0 cleared only the selected port.
    EXPECT_EQ(rig.Model().GetOutputLevels(), 0x40000000u);
    // No level write commits; a commit count of zero holds across both SetValue calls.
    EXPECT_EQ(rig.Model().GetCommits(), 0u);
}

TEST(PIOPort, SlowModeWritesOnlyAChangeAndCommitsIt)
{
    PIOCamera rig(OutputPorts());
    auto port = rig.Port(2);
    size_t mark = rig.Mark();
    // Slow mode is already off, since the configuration holds only kDirection, so an unchanged
    // value writes nothing.
    port->SetSlowMode(false);
    EXPECT_TRUE(rig.Writes(mark).empty());
    port->SetSlowMode(true);
    const uint32_t word = PIORegisters::kDirection | PIORegisters::kSlowMode;
    // The new configuration word goes to port 2's block +4, then a commit at +0x400 carries port
    // 2's bit, 0x20000000.
    ExpectWrites(rig.Writes(mark), {{rig.Block(2) + 4, word}, {rig.Area() + 0x400, 0x20000000}});
    EXPECT_EQ(rig.Model().GetConfiguration(2), word);
    EXPECT_TRUE(port->GetSlowMode());
}

TEST(PIOPort, DebounceTimeZeroSwitchesDebounceOffWithOneCommit)
{
    SimPIO pio;
    pio.ports[0].configuration = PIORegisters::kDebounce;
    pio.ports[0].debounce = 40;
    PIOCamera rig(pio);
    // The cache is switched off after construction so every getter reads the camera; the rig's
    // destructor turns it on again.
    GlobalOptions::SetRegisterCacheEnabled(false);
    auto port = rig.Port(0);
    EXPECT_EQ(port->GetDebounceTime(), 40);
    const size_t mark = rig.Mark();
    port->SetDebounceTime(0);
    // Exactly three writes: the configuration word cleared at block +4, the block +8 word, then
    // one commit with port 0's bit, 0x80000000.
    ExpectWrites(rig.Writes(mark),
                 {{rig.Block(0) + 4, 0}, {rig.Block(0) + 8, 1000u << 16}, {rig.Area() + 0x400, 0x80000000}});
    EXPECT_EQ(port->GetDebounceTime(), 0);
    EXPECT_EQ(rig.Model().GetConfiguration(0), 0u);
}

// Refuses everything, as the sequencer does while it runs during acquisition.
class RefusingGuard : public ISequencerGuard {
public:
    // Counts each check and then always throws, naming the setting in the message.
    void CheckCanChange(const wchar_t* setting) override
    {
        ++checks;
        throw InvalidOperationException(
            StringUtils::Format(L"Cannot change %s during acquisition when sequencer is enabled.", setting));
    }
    void OnAcquisitionStopped() override {}
    int checks = 0;
};

TEST(PIOPort, TheSequencerGuardsOnlyThePortsItManages)
{
    SimPIO pio = OutputPorts();
    // Only port 1 is marked as managed by the sequencer.
    pio.ports[1].capabilities |= PIORegisters::kSequenced;
    pio.ports[0].capabilities &= ~PIORegisters::kSequenced;
    PIOCamera rig(pio);
    RefusingGuard guard;
    rig.controller.SetSequencer(&guard);
    rig.Port(0)->SetValue(true);
    // Port 0 is not managed, so the guard is never consulted for it.
    EXPECT_EQ(guard.checks, 0);
    const size_t mark = rig.Mark();
    ExpectError<InvalidOperationException>([&] { rig.Port(1)->SetValue(true); },
                                           L"Cannot change Value during acquisition when sequencer is enabled.");
    // The guard refuses before anything is written.
    EXPECT_TRUE(rig.Writes(mark).empty());
}

TEST(PIOPort, InputEdgesDrivenByTheCameraAreReadOnceEach)
{
    PIOCamera rig;
    auto port = rig.Port(2);
    rig.Model().DriveInput(1, true); // another port's edge stays its own
    EXPECT_FALSE(port->GetRisingEvent());
    rig.Model().DriveInput(2, true);
    EXPECT_TRUE(port->GetValue());
    EXPECT_TRUE(port->GetRisingEvent());
    // Reading an event clears it, so a second read of the same edge returns false.
    EXPECT_FALSE(port->GetRisingEvent());
    EXPECT_FALSE(port->GetFallingEvent());
    rig.Model().DriveInput(2, false);
    EXPECT_FALSE(port->GetValue());
    EXPECT_TRUE(port->GetFallingEvent());
    EXPECT_FALSE(port->GetFallingEvent());
    rig.Model().DriveInput(2, true); // a second rising edge is a new one
    EXPECT_TRUE(port->GetRisingEvent());
    EXPECT_FALSE(port->GetRisingEvent());
    // Port 1's edge from the start is still latched, because reading port 2's events left it
    // alone.
    EXPECT_TRUE(rig.Port(1)->GetRisingEvent());
}

TEST(PIOPort, RefusalsLeaveTheCameraUntouched)
{
    SimPIO pio;
    pio.ports[0].capabilities = 0x80000000u | PIORegisters::SourceBit(4); // input only, Exposure
    pio.ports[1].configuration = PIORegisters::kDirection;
    PIOCamera rig(pio);
    const size_t mark = rig.Mark();
    ExpectError<InvalidOperationException>([&] { rig.Port(0)->SetValue(true); },
                                           L"This port does not support Output direction.");
    // Port 0 offers no slow mode, so its setter refuses.
    ExpectError<InvalidOperationException>([&] { rig.Port(0)->SetSlowMode(true); }, L"SlowMode not available.");
    // Port 1 is an output, so reading its edge events is refused.
    ExpectError<InvalidOperationException>([&] { rig.Port(1)->GetRisingEvent(); },
                                           L"In order to read output value, Input direction must be selected.");
    // find rather than equality, because the message holds more than this text.
    EXPECT_NE(MessageOf([&] { rig.Port(0)->SetSource(OutputSource::Strobe); })
                  .find(L"Unsupported source Strobe for port 0."),
              std::wstring::npos);
    // Ids 14 and 2 are outside their enums and raise ArgumentException, not
    // InvalidOperationException.
    ExpectError<ArgumentException>([&] { rig.Port(1)->SetSource(static_cast<OutputSource>(14)); },
                                   L"Invalid OutputSource id.");
    ExpectError<ArgumentException>([&] { rig.Port(1)->SetDirection(static_cast<IODirection>(2)); },
                                   L"Invalid IODirection id.");
    // None of the six refusals wrote to the camera.
    EXPECT_TRUE(rig.Writes(mark).empty());
}

// Port 0 drives Strobe but offers only Manual and Exposure; port 1 is an
// output but offers only the input direction; port 2 is an input alone.
SimPIO PortsHoldingUnofferedValues()
{
    namespace P = PIORegisters;
    const uint32_t manual = P::SourceBit(0);
    SimPIO pio;
    pio.ports[0].capabilities = P::kInputCapable | P::kOutputCapable | P::kSlowMode | manual | P::SourceBit(4);
    pio.ports[0].configuration = P::kDirection | 5;
    pio.ports[1].capabilities = P::kInputCapable | P::kSlowMode | manual;
    pio.ports[1].configuration = P::kDirection;
    pio.ports[2].capabilities = P::kInputCapable | manual;
    return pio;
}

// The direction or source a port holds without offering it is taken and
// writes nothing, so the ports' saved settings load back into the camera
// and into a fresh one, keys after it included; what a port neither offers
// nor holds is still refused.
TEST(PIOPort, TheDirectionAndSourceAPortHoldsLoadBackOtherUnofferedOnesAreRefused)
{
    PIOCamera rig(PortsHoldingUnofferedValues());
    size_t mark = rig.Mark();
    rig.Port(0)->SetSource(OutputSource::Strobe);
    rig.Port(1)->SetDirection(IODirection::Output);
    // Setting the value a port already holds, though unoffered, is accepted and writes nothing.
    EXPECT_TRUE(rig.Writes(mark).empty());
    const struct {
        std::function<void()> set;
        const wchar_t* detail;
    } refused[] = {
        {[&] { rig.Port(0)->SetSource(OutputSource::SensorReadout); }, L"Unsupported source SensorReadout for port 0."},
        {[&] { rig.Port(2)->SetDirection(IODirection::Output); }, L"Unsupported direction Output for port 2."},
    };
    // The second MessageOf call only builds the failure text.
    for (const auto& c : refused)
        EXPECT_NE(MessageOf(c.set).find(c.detail), std::wstring::npos) << MessageOf(c.set);
    EXPECT_TRUE(rig.Writes(mark).empty());

    // Slow mode is turned on before the save, so the XML holds values that differ from what the
    // ports are set to when they are loaded.
    rig.Port(0)->SetSlowMode(true);
    rig.Port(1)->SetSlowMode(true);
    XmlNode saved(L"PIOController");
    rig.controller.SaveXml(saved);
    // Turned off again, so on the same camera the load has to restore slow mode itself.
    rig.Port(0)->SetSlowMode(false);
    rig.Port(1)->SetSlowMode(false);
    PIOCamera fresh(PortsHoldingUnofferedValues());
    // The same XML is loaded into the camera it came from and into a fresh one; saving again after
    // the load must give an identical description.
    for (PIOCamera* camera : {&rig, &fresh}) {
        SCOPED_TRACE(camera == &rig ? "the same camera" : "a fresh camera");
        camera->controller.LoadXml(&saved);
        XmlNode again(L"PIOController");
        camera->controller.SaveXml(again);
        EXPECT_EQ(Describe(again), Describe(saved));
        // Port 1 was off in both cameras before the load, so true here means the saved setting was
        // applied.
        EXPECT_TRUE(camera->Port(1)->GetSlowMode());
    }
}

TEST(PIOController, PortCountIsTheLeadingOneBits)
{
    const struct {
        uint32_t word;
        size_t ports;
    } cases[] = {{0xFFFFFFFFu, 32}, {0x7FFFFFFFu, 0}, {0xE0000000u, 3}, {0xBFFFFFFFu, 1}};
    for (const auto& c : cases) {
        SimPIO pio;
        // Thirty-two simulated ports, so every count up to 32 has ports behind it.
        pio.ports.resize(32);
        // The port count comes from portCountWord rather than from the number of ports.
        pio.portCountFromPorts = false;
        pio.portCountWord = c.word;
        PIOCamera rig(pio);
        EXPECT_EQ(rig.controller.GetPIOPortCount(), c.ports) << std::hex << c.word;
    }
}

TEST(PIOController, RefreshKeepsThePortObjectsAndReleasesThoseItDrops)
{
    PIOCamera rig;
    auto kept = rig.Port(1);
    rig.controller.Refresh();
    // Refresh hands back the same object, not a new one.
    EXPECT_EQ(rig.Port(1), kept);
    // Another camera without I/O: no port may drive its registers.
    rig.camera.GetRegisters().Poke(0xF0F00414, 0);
    // This Refresh finds no ports and drops all of them.
    rig.controller.Refresh();
    EXPECT_EQ(rig.controller.GetPIOPortCount(), 0);
    const size_t mark = rig.Mark();
    // The dropped object still exists through kept but refuses to act.
    ExpectError<InvalidOperationException>([&] { kept->SetSlowMode(true); },
                                           L"This I/O port is no longer part of the camera.");
    // Since rather than Writes: the refusal makes no reads either.
    EXPECT_TRUE(rig.Since(mark).empty());
    // The index can still be read from the dropped port.
    EXPECT_EQ(kept->GetIndex(), 1);
}

TEST(PIOController, ControlWordIsReadAtRefreshOnlyWithInfoVersionZero)
{
    for (uint32_t version : {0u, 1u}) {
        SimPIO pio;
        // The info version sits in the top byte of globalInfo.
        pio.globalInfo = version << 24 | 0x7u;
        PIOCamera rig(pio);
        const size_t mark = rig.Mark();
        rig.controller.Refresh();
        bool controlRead = false;
        for (const Transaction& entry : rig.Since(mark))
            controlRead = controlRead || entry.address == rig.Area() + 0x424;
        // The control word lives at area+0x424 and is read during Refresh only when the version is
        // zero.
        EXPECT_EQ(controlRead, version == 0) << version;
        // Shutdown is reported available for both versions, so with version 1 it is known without
        // the control-word read.
        EXPECT_TRUE(rig.controller.GetPIOShutdownAvailable());
    }
}

TEST(PIOController, SettingsApplyEachPortByItsIndex)
{
    PIOCamera rig(OutputPorts());
    XmlNode settings(L"PIOController");
    // Index 2 is added before index 0, so ports are matched by their Index attribute and not by
    // their order.
    for (unsigned index : {2u, 0u}) {
        XmlNode& element = XmlNode::AddChild(settings.children, L"PIOPort");
        XmlNode::AddAttribute(element, L"Index").value = std::to_wstring(index);
        XmlNode::AddTextChild(element.children, L"Direction", L"Output");
        XmlNode::AddTextChild(element.children, L"SlowMode", index == 2 ? L"true" : L"false");
    }
    rig.controller.LoadXml(&settings);
    EXPECT_TRUE(rig.Port(2)->GetSlowMode());
    EXPECT_FALSE(rig.Port(0)->GetSlowMode());

    XmlNode saved(L"PIOController");
    rig.controller.SaveXml(saved);
    List<XmlNode*> ports;
    XmlNode::FindChildren(saved.children, ports, L"PIOPort");
    // Saving writes all four of the rig's ports, not just the two that were loaded.
    EXPECT_EQ(ports.Count(), 4u);

    XmlNode beyond(L"PIOController");
    // The rig's ports are 0 to 3, so index 4 lies past the end.
    XmlNode::AddAttribute(XmlNode::AddChild(beyond.children, L"PIOPort"), L"Index").value = L"4";
    ExpectError<InvalidOperationException>([&] { rig.controller.LoadXml(&beyond); }, L"Array bound exceeded.");
    XmlNode missing(L"PIOController");
    // A PIOPort element without an Index fails as an XML parse error.
    XmlNode::AddChild(missing.children, L"PIOPort");
    ExpectError<Xml::XmlException>([&] { rig.controller.LoadXml(&missing); }, L"Error parsing XML document.");
}

} // namespace
} // namespace VynIoTest
