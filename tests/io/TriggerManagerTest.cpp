/*
 * Tests the trigger manager, which owns the four triggers, the strobe, the PLL, the encoder, the
 * burst length and the software trigger, against the same simulated camera. Refresh reads what the
 * camera offers and must run before anything is available; a refresh can also drop triggers or
 * stop with an error. SaveXml writes one element for each part the camera has, in a fixed order,
 * and LoadXml applies those elements to another or the same camera. The tests check that this
 * round trip reproduces the registers, that unknown texts are refused, and that values a camera
 * holds without offering them still load.
 */
#include "TriggerCamera.h"

#include "core/XmlConvert.h"
#include "core/XmlDescribe.h"
#include "core/XmlFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>

using namespace VynIoTest;

namespace {

using Xml::XmlNode;

// The text of a key below a part's element; the test fails without it.
std::wstring& KeyText(XmlNode& node, const wchar_t* part, const wchar_t* key)
{
    // Both lookups go by exact element name under the given node.
    XmlNode* element = XmlNode::FindChild(node.children, part);
    XmlNode* found = element != nullptr ? XmlNode::FindChild(element->children, key) : nullptr;
    if (found == nullptr)
        throw std::runtime_error("no such key");
    return found->text;
}

// A camera whose frame-start trigger, PLL and encoder each hold values they
// do not offer.
SimTriggers HoldingUnofferedValues()
{
    SimTriggers triggers;
    // The default SimTriggers holds all four triggers, so slot 1 (frame start) can be dereferenced
    // directly.
    triggers.triggers[1]->capabilities = 0xC000000F; // External and Software; lines 12 to 15
    triggers.triggers[1]->control = 0x0025000Fu;     // source PLL, line 5
    triggers.pll->capabilities = 0x40000001;         // EncoderTick, line 15
    triggers.pll->source = 0;                        // External
    triggers.pll->input = 3;
    triggers.encoder->inputCapabilities = 0x80008000; // line 0 for each phase
    triggers.encoder->resetCapabilities = 0x40000001; // Software, line 15
    triggers.encoder->control = 0x00230004u;          // phases on lines 2 and 3, reset by External line 4
    return triggers;
}

} // namespace

TEST(TriggerManager, TheConstructorReadsNothingAndEverythingIsUnavailableUntilRefreshed)
{
    TriggerCamera sim;
    const size_t mark = sim.Mark();
    TriggerManager fresh(&sim.device);
    // Construction alone leaves the log empty: no register is read until Refresh.
    EXPECT_TRUE(sim.Since(mark).empty());
    EXPECT_FALSE(fresh.GetFrameStartTrigger().GetAvailable());
    EXPECT_FALSE(fresh.GetStrobe().GetAvailable());
    EXPECT_EQ(MessageOf([&] { fresh.SoftwareTrigger(); }), L"Software trigger unavailable.");
}

TEST(TriggerManager, TheSoftwareTriggerIsOneWriteAndNoRead)
{
    TriggerCamera sim;
    for (uint32_t fire = 1; fire <= 3; ++fire) {
        const size_t mark = sim.Mark();
        sim.manager.SoftwareTrigger();
        const std::vector<Transaction> done = sim.Since(mark);
        // A software trigger is exactly one quadlet write and reads nothing first, not even with a
        // cache refill; the simulation counts each fire, so fire 3 gives a count of 3.
        ASSERT_EQ(done.size(), 1u);
        EXPECT_EQ(done[0].kind, TransactionKind::WriteQuadlet);
        EXPECT_EQ(done[0].address, 0xF0F0062Cu);
        EXPECT_EQ(done[0].value, 0x80000000u);
        EXPECT_EQ(sim.Triggers().GetSoftwareTriggerFires(), fire);
    }
}

TEST(TriggerManager, BurstLengthIsTheFrameCounterAndOneWithoutIt)
{
    {
        // An empty feature set removes the frame counter, so bursts fall back to a fixed length of
        // 1.
        TriggerCamera sim(SimTriggers{}, {});
        EXPECT_FALSE(sim.manager.GetAcquisitionBurstAvailable());
        EXPECT_EQ(sim.manager.GetMinAcquisitionBurstLength(), 1u);
        EXPECT_EQ(sim.manager.GetMaxAcquisitionBurstLength(), 1u);
        EXPECT_EQ(sim.manager.GetAcquisitionBurstLength(), 1u);
        // Setting a length fails even though 2 is within nothing offered, since the feature is
        // missing altogether.
        ExpectError<InvalidOperationException>([&] { sim.manager.SetAcquisitionBurstLength(2); },
                                               L"AcquisitionBurstLength unavailable.");
    }
    TriggerCamera sim;
    EXPECT_TRUE(sim.manager.GetAcquisitionBurstAvailable());
    EXPECT_EQ(sim.manager.GetMaxAcquisitionBurstLength(), 255u);
    sim.manager.SetAcquisitionBurstLength(12);
    // The burst length goes into the low 12 bits of feature 14's control register.
    EXPECT_EQ(sim.features.GetControl(14) & 0xFFFu, 12u);
    EXPECT_EQ(sim.manager.GetAcquisitionBurstLength(), 12u);
}

TEST(TriggerManager, ARefreshWithoutTheTriggerBitDropsTheTriggersOfTheLastCamera)
{
    TriggerCamera sim;
    ASSERT_TRUE(sim.manager.GetFrameStartTrigger().GetAvailable());
    const uint32_t capabilities = sim.Registers().Peek(0xF0F00408);
    // Only the HasTriggers bit is cleared; the rest of the capability register stays as it was.
    sim.Registers().Poke(0xF0F00408, capabilities & ~TriggerRegister::HasTriggers);
    sim.manager.Refresh();
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_FALSE(sim.manager.GetTrigger(k).GetAvailable()) << k;
        // A dropped trigger reports address 0, not the block it had before.
        EXPECT_EQ(sim.manager.GetTrigger(k).GetRegisterAddress(), 0u) << k;
    }
    const size_t mark = sim.Mark();
    EXPECT_EQ(MessageOf([&] { sim.manager.SoftwareTrigger(); }), L"Software trigger unavailable.");
    EXPECT_EQ(MessageOf([&] { sim.manager.GetFrameStartTrigger().SetEnabled(true); }),
              L"FrameStart Trigger unavailable.");
    // Both refusals happen before any register write.
    EXPECT_TRUE(sim.Writes(mark).empty());
    // The peripherals are refreshed all the same.
    EXPECT_TRUE(sim.manager.GetStrobe().GetAvailable());
    // The strobe and the burst length do not depend on HasTriggers.
    EXPECT_TRUE(sim.manager.GetAcquisitionBurstAvailable());
}

TEST(TriggerManager, AUnitMapWithoutEntry72EndsTheRefresh)
{
    TriggerCamera sim;
    UnitMapImage map = UnitMapImage::Default();
    std::erase_if(map.entries, [](const UnitMapImage::Entry& entry) { return entry.id == 72; });
    const uint32_t block = sim.Triggers().GetPeripherals().GetBlockAddress(PeripheralRegister::UnitMapIndex);
    std::vector<uint8_t> bytes = map.ToBytes();
    // The unit map is padded with zeros to the whole block, so no old entry remains after the
    // shortened list.
    bytes.resize(PeripheralRegister::BlockSize, 0);
    sim.Registers().PokeMemory(block, bytes);
    // Refresh fails as soon as it looks up the delay unit.
    EXPECT_EQ(MessageOf([&] { sim.manager.Refresh(); }), L"UnitInfo id 72 not found.");
}

TEST(TriggerManager, SavingSkipsMissingPartsAndLoadingIgnoresElementsOfPartsTheCameraLacks)
{
    SimTriggers bare;
    // Clearing the trigger list and resetting the three optional peripherals leaves a camera with
    // none of the parts.
    bare.triggers = {};
    bare.strobe.reset();
    bare.pll.reset();
    bare.encoder.reset();
    TriggerCamera sim(bare, {});
    XmlNode node(L"TriggerManager");
    sim.manager.SaveXml(node);
    // Parts that are missing are not saved at all, rather than saved as empty elements.
    EXPECT_EQ(node.children.Count(), 0u);

    // A file of a camera that has everything.
    TriggerCamera full;
    full.manager.GetStrobe().SetStartDelay(5);
    XmlNode saved(L"TriggerManager");
    full.manager.SaveXml(saved);
    const wchar_t* order[] = {L"AcquisitionStartTrigger", L"FrameStartTrigger", L"LineStartTrigger",
                              L"ExposureEndTrigger", L"Encoder", L"PLL", L"Strobe", L"AcquisitionBurstLength"};
    // A full camera saves exactly eight elements in this order; the burst length comes last.
    ASSERT_EQ(saved.children.Count(), 8u);
    size_t i = 0;
    for (const XmlNode& child : saved.children)
        EXPECT_EQ(child.name, order[i++]);

    const size_t mark = sim.Mark();
    // The bare camera ignores every element, and a null node is also accepted; neither writes
    // anything.
    sim.manager.LoadXml(&saved);
    sim.manager.LoadXml(nullptr);
    EXPECT_TRUE(sim.Writes(mark).empty());
}

TEST(TriggerManager, LoadedTextsAreExactNames)
{
    TriggerCamera sim;
    XmlNode node(L"TriggerManager");
    sim.manager.SaveXml(node);
    KeyText(node, L"FrameStartTrigger", L"Source") = L"pll";
    // Names must match exactly, so the lowercase "pll" is refused.
    EXPECT_EQ(MessageOf([&] { sim.manager.LoadXml(&node); }), L"Invalid TriggerSource id.");
    KeyText(node, L"FrameStartTrigger", L"Source") = L"PLL";
    // "Encoder" is a trigger source name but not a PLL source.
    KeyText(node, L"PLL", L"Source") = L"Encoder";
    EXPECT_EQ(MessageOf([&] { sim.manager.LoadXml(&node); }), L"Invalid PLLSource id.");
    KeyText(node, L"PLL", L"Source") = L"External";
    KeyText(node, L"Encoder", L"ResetSource") = L"software";
    EXPECT_EQ(MessageOf([&] { sim.manager.LoadXml(&node); }), L"Invalid EncoderResetSource id.");
    // The failed loads applied the keys before the bad one, so the frame-start source set to PLL
    // stayed.
    EXPECT_EQ(sim.manager.GetFrameStartTrigger().GetSource(), TriggerSource::PLL);
}

TEST(TriggerManager, SettingsRoundTripThroughAFileIntoAnotherCamera)
{
    TriggerCamera first;
    TriggerManager& m = first.manager;
    ITriggerControl& frameStart = m.GetFrameStartTrigger();
    frameStart.SetEnabled(true);
    frameStart.SetSource(TriggerSource::External);
    frameStart.SetExternalInput(6);
    frameStart.SetDetectExternalInputEdge(true);
    frameStart.SetInvertExternalInput(true);
    frameStart.SetDelay(300);
    frameStart.SetEncoderInterval(20);
    frameStart.SetEncoderDelay(40);
    m.GetExposureEndTrigger().SetSource(TriggerSource::EncoderOnce);
    m.GetStrobe().SetStartDelay(11);
    m.GetStrobe().SetEndDelay(22);
    m.GetPLL().SetExternalInput(9);
    m.GetPLL().SetMultiplier(5);
    m.GetPLL().SetDivisor(4);
    m.GetEncoder().SetInputA(3);
    m.GetEncoder().SetInputB(4);
    m.GetEncoder().SetInvertDirection(true);
    m.GetEncoder().SetIgnoreDirection(true);
    m.GetEncoder().SetResetExternalInput(7);
    m.GetEncoder().SetDetectResetExternalInputEdge(true);
    m.GetEncoder().SetInvertResetExternalInput(true);
    m.SetAcquisitionBurstLength(9);

    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("vyn-trigger-settings-" + std::to_string(getpid()) + ".xml");
    Xml::XmlDocument document;
    m.SaveXml(XmlNode::AddChild(document.nodes, L"TriggerManager"));
    Xml::WriteFile(document, path.wstring().c_str());

    // The second camera has a different serial and reads the file only after the first camera
    // saved it.
    TriggerCamera second(SimTriggers{}, {FrameCounter()}, L"SIM00002");
    Xml::XmlDocument read;
    Xml::ReadFile(read, path.wstring().c_str());
    // The file is removed right after reading, before the load can fail and leave it behind.
    std::filesystem::remove(path);
    second.manager.LoadXml(XmlNode::FindChild(read.nodes, L"TriggerManager"));

    EXPECT_EQ(second.Triggers().GetRefusedWrites(), 0u);
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t a = first.Block(k), b = second.Block(k);
        for (uint32_t offset : {TriggerRegister::Control, TriggerRegister::Delay, TriggerRegister::EncoderInterval,
                                TriggerRegister::EncoderDelay})
            EXPECT_EQ(second.Registers().Peek(b + offset), first.Registers().Peek(a + offset)) << k << " +" << offset;
    }
    // The first three quadlets of each peripheral block are compared.
    for (uint32_t index : {TriggerPeripheral::StrobeIndex, TriggerPeripheral::EncoderIndex, TriggerPeripheral::PLLIndex})
        for (uint32_t offset : {0u, 4u, 8u})
            EXPECT_EQ(second.Registers().Peek(second.Peripheral(index) + offset),
                      first.Registers().Peek(first.Peripheral(index) + offset))
                << index << " +" << offset;
    EXPECT_EQ(second.features.GetControl(14) & 0xFFFu, 9u);
    EXPECT_EQ(second.Registers().Peek(second.Block(1)), 0x7006000Fu);
}

// What such a camera saved loads back, into itself and into a fresh camera
// of the same model, and the keys and parts after the held values apply.
TEST(TriggerManager, ValuesTheCameraHoldsWithoutOfferingThemLoadBackWithEverythingAfterThem)
{
    TriggerCamera first(HoldingUnofferedValues());
    TriggerManager& m = first.manager;
    const auto setLaterKeys = [&](uint16_t value) {
        m.GetFrameStartTrigger().SetDelay(value);
        m.GetPLL().SetMultiplier(value);
        m.GetStrobe().SetEndDelay(value);
        m.SetAcquisitionBurstLength(value);
    };
    // The keys that come after the held values are saved as 9 and then changed to 2, so reloading
    // the file must restore 9 for them to count as applied.
    setLaterKeys(9);
    XmlNode saved(L"TriggerManager");
    m.SaveXml(saved);
    EXPECT_EQ(KeyText(saved, L"FrameStartTrigger", L"Source"), L"PLL");
    EXPECT_EQ(KeyText(saved, L"PLL", L"Source"), L"External");
    setLaterKeys(2);

    TriggerCamera fresh(HoldingUnofferedValues(), {FrameCounter()}, L"SIM00002");
    for (TriggerCamera* sim : {&first, &fresh}) {
        SCOPED_TRACE(sim == &first ? "the same camera" : "a fresh camera");
        // Loading into the same camera and into a fresh one must both reproduce the saved text and
        // refuse no write.
        sim->manager.LoadXml(&saved);
        XmlNode again(L"TriggerManager");
        sim->manager.SaveXml(again);
        EXPECT_EQ(Describe(again), Describe(saved));
        EXPECT_EQ(sim->Triggers().GetRefusedWrites(), 0u);
    }
}
