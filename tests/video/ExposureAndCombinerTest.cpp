/*
 * Tests the exposure-mode and frame-combiner controls against a simulated camera that carries only
 * the peripherals each test configures. Each control is built on the simulated device, and
 * InquireAvailable runs before any other call. The Combiner helper clears the log after that
 * inquiry, so a later mark sees only the test's own traffic. The tests check the values decoded
 * from the camera's words, which writes the register cache suppresses, the order of dependent
 * writes, and saving and reloading through XML.
 */
#include "VideoCamera.h"

#include "core/XmlConvert.h"
#include "video/ExposureModeControl.h"
#include "video/FrameCombinerControl.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace VynVideoTest;

namespace {

SimVideoPeripherals WithExposure(uint32_t capability)
{
    SimVideoPeripherals peripherals;
    // Only the exposure peripheral is set; every other peripheral keeps its default.
    peripherals.exposureMode = SimExposureMode{capability};
    return peripherals;
}

TEST(ExposureModeControl, OffersTheModesOfItsCapabilityBits)
{
    // The capability word 0xA0000000 yields exactly GlobalShutter and RollingShutter, in that
    // order.
    VideoCamera sim(WithExposure(0xA0000000));
    ExposureModeControl exposure(&sim.device);
    exposure.InquireAvailable();
    const Array<ExposureMode> modes = exposure.GetAvailableModes();
    EXPECT_EQ(std::vector<ExposureMode>(modes.begin(), modes.end()),
              (std::vector<ExposureMode>{ExposureMode::GlobalShutter, ExposureMode::RollingShutter}));

    VideoCamera unknown(WithExposure(0x10000000));
    ExposureModeControl refused(&unknown.device);
    // An unknown capability bit fails during InquireAvailable, not later.
    ExpectError<ArgumentException>([&] { refused.InquireAvailable(); }, L"Invalid ExposureMode id.");

    VideoCamera none{SimVideoPeripherals{}};
    ExposureModeControl absent(&none.device);
    // With no exposure peripheral the inquiry succeeds, and the first getter is what throws.
    absent.InquireAvailable();
    ExpectError<InvalidOperationException>([&] { absent.GetAvailableModes(); }, L"ExposureMode control not available.");
}

TEST(ExposureMode, TextsAreExactAndIdsBounded)
{
    EXPECT_EQ(ExposureModeFromText(L"RollingShutterWithGlobalReset"), ExposureMode::RollingShutterWithGlobalReset);
    EXPECT_STREQ(ToText(ExposureMode::RollingShutter), L"RollingShutter");
    // An out-of-range id converts to an empty text rather than throwing; the id and text parsers
    // do throw.
    EXPECT_STREQ(ToText(static_cast<ExposureMode>(3)), L"");
    // Text matching is case-sensitive, so the lower-case name is refused.
    ExpectError<ArgumentException>([] { ExposureModeFromText(L"globalshutter"); }, L"Invalid ExposureMode id.");
    ExpectError<ArgumentException>([] { ExposureModeFromId(3); }, L"Invalid ExposureMode id.");
}

// The combiner of a camera whose input word reads 0x80010003: inputs 0 and
// 15 offered, input 3 selected.
struct Combiner {
    explicit Combiner(SimFrameCombiner config = Default()) : sim(With(config)), control(&sim.device)
    {
        control.InquireAvailable();
        // The log is cleared after the inquiry, so Writes(mark) in the tests lists only writes the
        // test itself causes.
        sim.camera.GetLog().Clear();
    }

    static SimFrameCombiner Default()
    {
        SimFrameCombiner config;
        // Offered mask 0x8001 has bits 0 and 15 set, which become inputs 0 and 15; selected input
        // 3 is not among them.
        config.offeredInputs = 0x8001;
        config.selectedInput = 3;
        config.maxTimeout = 500;
        return config;
    }
    static SimVideoPeripherals With(SimFrameCombiner config)
    {
        SimVideoPeripherals peripherals;
        peripherals.frameCombiner = config;
        return peripherals;
    }
    // Offsets are relative to the combiner block. The tests read the timeout at 8, see flag writes
    // at 12, and the input word at 16.
    uint32_t Address(uint32_t offset) { return sim.Block(VideoPeripheral::FrameCombinerIndex) + offset; }

    VideoCamera sim;
    FrameCombinerControl control;
};

TEST(FrameCombinerControl, InformationAndOfferedInputs)
{
    Combiner combiner;
    FrameCombinerControl& control = combiner.control;
    EXPECT_EQ(combiner.sim.camera.GetRegisters().Peek(combiner.Address(16)), 0x80010003u);
    EXPECT_EQ(control.GetVersion(), 2u);
    EXPECT_EQ(control.GetMaxSize(), 16u);
    EXPECT_EQ(control.GetMaxTimeout(), 500u);
    EXPECT_TRUE(control.GetExternalFlushAvailable());
    const Array<uint8_t> inputs = control.GetAvailableExternalFlushInputs();
    EXPECT_EQ(std::vector<uint8_t>(inputs.begin(), inputs.end()), (std::vector<uint8_t>{0, 15}));
    EXPECT_EQ(control.GetExternalFlushInput(), 3u);
    EXPECT_STREQ(control.GetTimeoutUnitInfo().ToString().CStr(), L"1 ms");

    VideoCamera none{SimVideoPeripherals{}};
    FrameCombinerControl absent(&none.device);
    absent.InquireAvailable();
    // An absent combiner still reports version 0 without throwing, while GetTimeout throws.
    EXPECT_EQ(absent.GetVersion(), 0u);
    ExpectError<InvalidOperationException>([&] { absent.GetTimeout(); },
                                           L"FrameCombinerControl control not available.");
}

TEST(FrameCombinerControl, ExternalInputSelectedAlreadyIsAcceptedWithoutAWrite)
{
    Combiner combiner;
    FrameCombinerControl& control = combiner.control;
    size_t mark = combiner.sim.Mark();
    // Reselecting the input the camera already has is accepted with no write, even though 3 is not
    // offered.
    control.SetExternalFlushInput(3); // selected, though not offered
    ExpectError<ArgumentException>([&] { control.SetExternalFlushInput(4); },
                                   L"Invalid value for argument ExternalFlushInput: Input unavailable.");
    EXPECT_TRUE(combiner.sim.Writes(mark).empty());

    control.SetExternalFlushInput(15);
    const std::vector<Transaction> writes = combiner.sim.Writes(mark);
    ASSERT_EQ(writes.size(), 1u);
    // The new word keeps the offered mask in the upper half and puts 15 in the low byte:
    // 0x80010003 becomes 0x8001000F.
    EXPECT_EQ(writes[0].value, 0x8001000Fu);
    EXPECT_EQ(control.GetExternalFlushInput(), 15u);
    EXPECT_EQ(combiner.sim.Model().GetRefusedWrites(), 0u);
}

TEST(FrameCombinerControl, TimeoutLimitAndTheCombinedTimeoutOrder)
{
    Combiner combiner;
    FrameCombinerControl& control = combiner.control;
    // The limit is the maximum timeout of 500, so 501 is refused.
    ExpectError<ArgumentOutOfRangeException>([&] { control.SetTimeout(501); },
                                             L"Invalid value for argument Timeout: Argument Timeout out of range.");
    control.SetEffectiveTimeout(500);
    EXPECT_EQ(control.GetEffectiveTimeout(), 500u);
    EXPECT_EQ(combiner.sim.Model().GetFrameCombinerTimeout(), 500u);
    // Setting a non-zero effective timeout both writes the value and sets the flag word to 0x2.
    EXPECT_EQ(combiner.sim.Model().GetFrameCombinerFlags(), 0x2u);

    // Setting 0 disables the time-out before it writes 0.
    const size_t mark = combiner.sim.Mark();
    control.SetEffectiveTimeout(0);
    const std::vector<Transaction> writes = combiner.sim.Writes(mark);
    ASSERT_EQ(writes.size(), 2u);
    // The flags at offset 12 go first, then the value at offset 8.
    EXPECT_EQ(writes[0].address, combiner.Address(12));
    EXPECT_EQ(writes[0].value, 0u);
    EXPECT_EQ(writes[1].address, combiner.Address(8));
    EXPECT_EQ(writes[1].value, 0u);
    EXPECT_EQ(control.GetEffectiveTimeout(), 0u);
    EXPECT_EQ(combiner.sim.Model().GetRefusedWrites(), 0u);
}

TEST(FrameCombinerControl, FlushIsWrittenEveryTimeAndNeverCached)
{
    Combiner combiner;
    FrameCombinerControl& control = combiner.control;
    control.SetExternalFlushEnabled(true);
    size_t mark = combiner.sim.Mark();
    control.Flush();
    control.Flush();
    std::vector<Transaction> writes = combiner.sim.Writes(mark);
    ASSERT_EQ(writes.size(), 2u);
    // Both flushes are written even though they are identical, with 0x5 as the flag word while
    // external flush is enabled.
    EXPECT_EQ(writes[1].value, 0x5u);
    EXPECT_EQ(combiner.sim.Model().GetFlushes(), 2u);

    // The cached flags carry no flush: enabling the time-out writes 0x6.
    mark = combiner.sim.Mark();
    control.SetTimeoutEnabled(true);
    writes = combiner.sim.Writes(mark);
    ASSERT_EQ(writes.size(), 1u);
    // The next flag write starts from the cached flags, so the flush from the two calls above is
    // not repeated.
    EXPECT_EQ(writes[0].value, 0x6u);
    EXPECT_EQ(combiner.sim.Model().GetFlushes(), 2u);

    // Unchanged flags write nothing.
    mark = combiner.sim.Mark();
    control.SetTimeoutEnabled(true);
    control.SetInvertExternalFlushInput(false);
    EXPECT_TRUE(combiner.sim.Writes(mark).empty());
}

TEST(FrameCombinerControl, SavedElementRestoresExternalFlushAndTimeout)
{
    Combiner combiner;
    FrameCombinerControl& control = combiner.control;
    control.SetExternalFlushEnabled(true);
    control.SetInvertExternalFlushInput(true);
    control.SetEffectiveTimeout(250);
    Xml::XmlNode element(L"FrameCombiner");
    // ToXml appends to the element's child list; the order checked below is the order it writes.
    control.ToXml(element.children);
    std::vector<std::wstring> names, texts;
    for (const Xml::XmlNode& child : element.children) {
        names.push_back(child.name);
        texts.push_back(child.text);
    }
    EXPECT_EQ(names, (std::vector<std::wstring>{L"ExternalFlushEnable", L"ExternalFlushInput",
                                                L"InvertExternalFlushInput", L"Timeout"}));
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"true", L"3", L"true", L"250"}));

    control.SetExternalFlushEnabled(false);
    control.SetInvertExternalFlushInput(false);
    control.SetEffectiveTimeout(0);
    const size_t mark = combiner.sim.Mark();
    // Reloading changes flags and timeout back through their setters.
    control.FromXml(&element);
    EXPECT_TRUE(control.GetExternalFlushEnabled());
    EXPECT_TRUE(control.GetInvertExternalFlushInput());
    EXPECT_EQ(control.GetEffectiveTimeout(), 250u);
    // Input 3 loads back without a write (the camera has it selected).
    for (const Transaction& write : combiner.sim.Writes(mark))
        EXPECT_NE(write.address, combiner.Address(16));

    // 271 is no input of the 8-bit field, though its low bits are the
    // offered 15.
    Xml::XmlNode wide(L"FrameCombiner");
    Xml::XmlNode::AddTextChild(wide.children, L"ExternalFlushInput", L"271");
    const size_t wideMark = combiner.sim.Mark();
    // The parse fails before any write, and the cached input stays 3.
    ExpectError<Xml::XmlException>([&] { control.FromXml(&wide); }, L"Error parsing XML element.");
    EXPECT_TRUE(combiner.sim.Writes(wideMark).empty());
    EXPECT_EQ(control.GetExternalFlushInput(), 3u);
}

TEST(FrameCombinerControl, WithoutExternalFlushOnlyTheTimeoutIsSaved)
{
    SimFrameCombiner config = Combiner::Default();
    config.externalFlush = false;
    Combiner combiner(config);
    // With external flush off, no inputs are offered, not even those in the offered mask.
    EXPECT_EQ(combiner.control.GetAvailableExternalFlushInputs().Count(), 0u);
    Xml::XmlNode element(L"FrameCombiner");
    combiner.control.ToXml(element.children);
    ASSERT_EQ(element.children.Count(), 1u);
    EXPECT_NE(Xml::XmlNode::FindChild(element.children, L"Timeout"), nullptr);
}

TEST(FrameCombinerControl, CacheOffReadsTheCamera)
{
    Combiner combiner;
    // GlobalOptions is process-wide, and the EXPECT checks don't abort, so the cache is always
    // switched back on before the test ends.
    GlobalOptions::SetRegisterCacheEnabled(false);
    combiner.sim.camera.GetRegisters().Poke(combiner.Address(8), 42);
    EXPECT_EQ(combiner.control.GetTimeout(), 42u);
    GlobalOptions::SetRegisterCacheEnabled(true);
    // With the cache on, GetTimeout keeps returning the 42 read earlier and does not see the poked
    // 43.
    combiner.sim.camera.GetRegisters().Poke(combiner.Address(8), 43);
    EXPECT_EQ(combiner.control.GetTimeout(), 42u);
}

} // namespace
