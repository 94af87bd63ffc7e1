// Numbers wider than the register field they are meant for, given to a
// setter or found in a settings element: the top of each field is taken,
// and a number past it whose low bits the camera would take is refused with
// the setter's own error, naming its argument, with nothing written. The
// refusals print the number as given, unsigned; a settings element with a
// sign in an unsigned field is refused before anything is applied.

#include "PIOCamera.h"
#include "PeripheralCamera.h"
#include "ReducedCamera.h"
#include "SequencerCamera.h"
#include "TriggerCamera.h"

#include "core/Exception.h"
#include "core/XmlConvert.h"
#include "core/XmlNode.h"
#include "io/UARTControl.h"
#include "sim/UARTModel.h"

#include "support/ErrorMessage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cwchar>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace VynIoTest;

namespace {

// Which exception a too-wide value must raise: a plain ArgumentException, its out-of-range kind,
// or an InvalidOperationException.
enum class WidthRefusal { Argument, OutOfRange, InvalidOperation };

// One field of a part on rig R. `names` is the argument the refusal names,
// or the whole message of an invalid-operation refusal.
template <class R>
struct WidthCase {
    const wchar_t* names;
    WidthRefusal refusal;
    // top is the largest value the field takes and must read back unchanged. past is a larger
    // value whose low bits would still form a value the part accepts: 0x10001 keeps 1 in its low
    // 16 bits, and 256 keeps 0 in its low 8.
    uint32_t top;
    uint32_t past;
    // set applies a value through the part's setter, and get reads it back for comparison.
    std::function<void(R&, uint32_t)> set;
    std::function<void(R&, uint32_t)> load; // empty: the part has no settings key for it
    std::function<uint32_t(R&)> get;
};

// An element holding these keys, each with its text.
Xml::XmlNode WidthElement(std::initializer_list<std::pair<const wchar_t*, std::wstring>> keys)
{
    // Each key becomes a text child of an element named "Part"; callers that need another name
    // rename the element.
    Xml::XmlNode element(L"Part");
    for (const auto& key : keys)
        Xml::XmlNode::AddTextChild(element.children, key.first, key.second);
    return element;
}

Xml::XmlNode WidthElement(const wchar_t* key, uint32_t value)
{
    // The number is written with Xml::ToText, the same formatting the settings loaders read.
    return WidthElement({{key, Xml::ToText(value)}});
}

template <class R>
void ExpectWidthRefusal(const WidthCase<R>& c, const std::function<void()>& apply)
{
    // An out-of-range refusal is also caught by the ArgumentException handler and is told apart by
    // the dynamic_cast. Any other exception type leaves this function and fails the test.
    try {
        apply();
        ADD_FAILURE() << "no error";
    } catch (const ArgumentException& error) {
        EXPECT_NE(c.refusal, WidthRefusal::InvalidOperation) << "an argument error";
        EXPECT_EQ(dynamic_cast<const ArgumentOutOfRangeException*>(&error) != nullptr,
                  c.refusal == WidthRefusal::OutOfRange);
        // For argument errors only the argument's name is compared, not the message.
        EXPECT_STREQ(error.GetArgumentName(), c.names);
    } catch (const InvalidOperationException& error) {
        EXPECT_EQ(c.refusal, WidthRefusal::InvalidOperation) << "an invalid-operation error";
        // For invalid-operation errors, `names` holds the whole expected message.
        EXPECT_STREQ(error.GetMessage(), c.names);
    }
}

template <class R>
void CheckWidths(const std::vector<WidthCase<R>>& cases, const std::function<std::unique_ptr<R>()>& make)
{
    // Each case runs through its setter and then, if it has a loader, through a settings element.
    // Each run uses a new rig, so no state carries from one run to the next.
    for (const WidthCase<R>& c : cases) {
        for (const bool fromFile : {false, true}) {
            if (fromFile && !c.load)
                continue;
            // Narrows the wide name one character at a time for the trace; the names used here are
            // plain ASCII.
            SCOPED_TRACE(::testing::Message() << std::string(c.names, c.names + std::wcslen(c.names))
                                              << (fromFile ? " from a settings element" : " from its setter"));
            const std::unique_ptr<R> rig = make();
            // Both paths take the same uint32_t, so top and past reach the setter and the loader
            // unchanged.
            const auto apply = [&](uint32_t value) { (fromFile ? c.load : c.set)(*rig, value); };
            // Setting top first shows that the field takes its full width, and it gives the later
            // refusal a value to keep.
            apply(c.top);
            EXPECT_EQ(c.get(*rig), c.top);
            const auto mark = rig->Mark();
            ExpectWidthRefusal(c, [&] { apply(c.past); });
            // The refused value must not reach any register, and the read-back must still be top.
            EXPECT_TRUE(rig->Writes(mark).empty());
            EXPECT_EQ(c.get(*rig), c.top);
        }
    }
}

// The trigger slot that every width case reaches through WidthTrigger.
constexpr uint32_t kWidthFrameStart = TriggerManager::kFrameStart;

// The frame start trigger, strobe and PLL with maxima at the top of their
// 16-bit fields; every line offered, line 0 among them.
std::unique_ptr<TriggerCamera> WidthTriggerRig()
{
    // Setting maxEncoderInterval to 0xFFFF makes 65535 the top of the encoder interval.
    SimTrigger trigger;
    trigger.maxEncoderInterval = 0xFFFF;
    SimTriggers triggers;
    // Only the second of the four slots holds a trigger.
    triggers.triggers = {std::nullopt, trigger, std::nullopt, std::nullopt};
    // Both delays start at 0 with their maxima at the 16-bit limit, so 0xFFFF is settable and
    // 0x10000 is not.
    triggers.strobe = SimStrobe{.startDelay = 0, .maxStartDelay = 0xFFFF, .endDelay = 0, .maxEndDelay = 0xFFFF};
    triggers.pll = SimPLL{.maxDivisor = 0xFFFF, .maxMultiplier = 0xFFFF};
    return std::make_unique<TriggerCamera>(triggers);
}

ITriggerControl& WidthTrigger(TriggerCamera& rig)
{
    return rig.manager.GetTrigger(kWidthFrameStart);
}

// A settings load of the trigger manager's element holding `part` with only
// `key`, whose text is `text`.
void LoadTriggerText(TriggerCamera& rig, const wchar_t* part, const wchar_t* key, const std::wstring& text)
{
    // The settings root is a TriggerManager element with one child named after the part, so a load
    // touches only that part and only that key.
    Xml::XmlNode manager(L"TriggerManager");
    Xml::XmlNode element = WidthElement({{key, text}});
    element.name = part;
    Xml::XmlNode::AddChildNode(manager.children, element);
    rig.manager.LoadXml(&manager);
}

std::function<void(TriggerCamera&, uint32_t)> WidthLoad(const wchar_t* part, const wchar_t* key)
{
    // Captures the two names as pointers; every caller passes string literals.
    return [part, key](TriggerCamera& rig, uint32_t value) { LoadTriggerText(rig, part, key, Xml::ToText(value)); };
}

struct WidthProfilometerRig : PeripheralCamera {
    // A peripheral camera with a profilometer and no UART.
    WidthProfilometerRig() : PeripheralCamera(WithBoth(std::nullopt, SimProfilometer{}))
    {
        // Refresh runs before the log is cleared, so the rig starts with an empty log.
        profilometer.Refresh();
        camera.GetLog().Clear();
    }
    // Built on the rig's device and controller as a member, so it lives exactly as long as the
    // rig.
    ProfilometerControl profilometer{&device, &controller};
};

// Modes 0 and 15, sources 0, 6 (the highest input the source field holds
// beside the software trigger) and 7, with `current` selected.
std::unique_ptr<ReducedCamera> WidthReducedRig(uint32_t current)
{
    SimLegacyTrigger trigger;
    // 0x8E000000 is the base bits plus the polarity bit. Bits 23, 17 and 16 offer sources 0, 6 and
    // 7, and bits 15 and 0 offer modes 0 and 15, following source n at bit 23 - n and mode m at
    // bit 15 - m.
    trigger.inquiry = 0x8E000000u | 1u << 23 | 1u << 17 | 1u << 16 | 1u << 15 | 1u << 0;
    // Mode 0, the polarity bit set, and `current` in bits 21 to 23.
    trigger.mode = 0x81000000u | current << 21;
    return std::make_unique<ReducedCamera>(trigger);
}

} // namespace

TEST(FieldWidths, TriggerStrobePLLAndEncoder)
{
    using Case = WidthCase<TriggerCamera>;
    using Rig = TriggerCamera;
    // Four-bit input fields take 15, with 256 or 16 beyond them; 16-bit fields take 0xFFFF, with
    // 0x10001 or 0x10000 beyond. The strobe delays refuse as out of range, and the other fields as
    // plain argument errors.
    const auto A = WidthRefusal::Argument;
    const auto R = WidthRefusal::OutOfRange;
    const std::vector<Case> cases = {
        {L"ExternalInput", A, 15, 256, [](Rig& r, uint32_t v) { WidthTrigger(r).SetExternalInput(v); },
         WidthLoad(L"FrameStartTrigger", L"ExternalInput"),
         [](Rig& r) -> uint32_t { return WidthTrigger(r).GetExternalInput(); }},
        {L"EncoderInterval", A, 0xFFFF, 0x10001, [](Rig& r, uint32_t v) { WidthTrigger(r).SetEncoderInterval(v); },
         WidthLoad(L"FrameStartTrigger", L"EncoderInterval"),
         [](Rig& r) -> uint32_t { return WidthTrigger(r).GetEncoderInterval(); }},
        {L"StartDelay", R, 0xFFFF, 0x10000, [](Rig& r, uint32_t v) { r.manager.GetStrobe().SetStartDelay(v); },
         WidthLoad(L"Strobe", L"StartDelay"), [](Rig& r) -> uint32_t { return r.manager.GetStrobe().GetStartDelay(); }},
        {L"EndDelay", R, 0xFFFF, 0x10000, [](Rig& r, uint32_t v) { r.manager.GetStrobe().SetEndDelay(v); },
         WidthLoad(L"Strobe", L"EndDelay"), [](Rig& r) -> uint32_t { return r.manager.GetStrobe().GetEndDelay(); }},
        {L"ExternalInput", A, 15, 256, [](Rig& r, uint32_t v) { r.manager.GetPLL().SetExternalInput(v); },
         WidthLoad(L"PLL", L"ExternalInput"), [](Rig& r) -> uint32_t { return r.manager.GetPLL().GetExternalInput(); }},
        {L"Divisor", A, 0xFFFF, 0x10001, [](Rig& r, uint32_t v) { r.manager.GetPLL().SetDivisor(v); },
         WidthLoad(L"PLL", L"Divisor"), [](Rig& r) -> uint32_t { return r.manager.GetPLL().GetDivisor(); }},
        {L"Multiplier", A, 0xFFFF, 0x10001, [](Rig& r, uint32_t v) { r.manager.GetPLL().SetMultiplier(v); },
         WidthLoad(L"PLL", L"Multiplier"), [](Rig& r) -> uint32_t { return r.manager.GetPLL().GetMultiplier(); }},
        {L"InputA", A, 15, 16, [](Rig& r, uint32_t v) { r.manager.GetEncoder().SetInputA(v); },
         WidthLoad(L"Encoder", L"InputA"), [](Rig& r) -> uint32_t { return r.manager.GetEncoder().GetInputA(); }},
        {L"InputB", A, 15, 16, [](Rig& r, uint32_t v) { r.manager.GetEncoder().SetInputB(v); },
         WidthLoad(L"Encoder", L"InputB"), [](Rig& r) -> uint32_t { return r.manager.GetEncoder().GetInputB(); }},
        {L"ResetExternalInput", A, 15, 16, [](Rig& r, uint32_t v) { r.manager.GetEncoder().SetResetExternalInput(v); },
         WidthLoad(L"Encoder", L"ResetExternalInput"),
         [](Rig& r) -> uint32_t { return r.manager.GetEncoder().GetResetExternalInput(); }},
    };
    // Each case runs from its setter and from a settings element under the manager.
    CheckWidths<Rig>(cases, WidthTriggerRig);
}

TEST(FieldWidths, PortsProfilometerAndSequencer)
{
    const auto R = WidthRefusal::OutOfRange;
    // Covers port 0's debounce time and custom output source, with loads going through the
    // controller's port object.
    CheckWidths<PIOCamera>(
        {
            {L"DebounceTime", R, 0xFFFF, 0x10000, [](PIOCamera& r, uint32_t v) { r.Port(0)->SetDebounceTime(v); },
             [](PIOCamera& r, uint32_t v) { r.controller.GetPort(0)->LoadXml(WidthElement(L"DebounceTime", v)); },
             [](PIOCamera& r) -> uint32_t { return r.Port(0)->GetDebounceTime(); }},
            {L"CustomOutputSource", R, 15, 256, [](PIOCamera& r, uint32_t v) { r.Port(0)->SetCustomOutputSource(v); },
             [](PIOCamera& r, uint32_t v) {
                 r.controller.GetPort(0)->LoadXml(WidthElement(L"CustomOutputSource", v));
             },
             [](PIOCamera& r) -> uint32_t { return r.Port(0)->GetCustomOutputSource(); }},
        },
        [] {
            SimPIO pio;
            // Raising port 0's maximum debounce to 0xFFFF makes the 16-bit top settable.
            pio.ports[0].maxDebounce = 0xFFFF;
            return std::make_unique<PIOCamera>(pio);
        });

    // Precision 0 is offered, 5 the highest.
    CheckWidths<WidthProfilometerRig>(
        {{L"Precision", WidthRefusal::Argument, 5, 256,
          [](WidthProfilometerRig& r, uint32_t v) { r.profilometer.SetPrecision(v); },
          [](WidthProfilometerRig& r, uint32_t v) {
              const Xml::XmlNode element = WidthElement(L"Precision", v);
              // 256 keeps 0, an offered precision, in its low 8 bits, so a truncating load would
              // be accepted.
              r.profilometer.LoadXml(&element);
          },
          [](WidthProfilometerRig& r) -> uint32_t { return r.profilometer.GetPrecision(); }}},
        [] { return std::make_unique<WidthProfilometerRig>(); });

    // The input with its event's source External, as a saved file has them.
    const auto load = [](const wchar_t* source, const wchar_t* input) {
        // Returns one loader per source and input key pair, so the reset and increment cases share
        // a single element builder.
        return [source, input](SequencerCamera& r, uint32_t v) {
            const Xml::XmlNode element = WidthElement({{source, L"External"}, {input, Xml::ToText(v)}});
            r.sequencer.LoadXml(&element);
        };
    };
    CheckWidths<SequencerCamera>(
        {
            {L"ResetExternalInput", WidthRefusal::Argument, 15, 256,
             [](SequencerCamera& r, uint32_t v) { r.sequencer.SetResetExternalInput(v); },
             load(L"ResetSource", L"ResetExternalInput"),
             [](SequencerCamera& r) -> uint32_t { return r.sequencer.GetResetExternalInput(); }},
            {L"IncrementExternalInput", WidthRefusal::Argument, 15, 256,
             [](SequencerCamera& r, uint32_t v) { r.sequencer.SetIncrementExternalInput(v); },
             load(L"IncrementSource", L"IncrementExternalInput"),
             [](SequencerCamera& r) -> uint32_t { return r.sequencer.GetIncrementExternalInput(); }},
        },
        [] { return std::make_unique<SequencerCamera>(); });
}

// The reduced camera's trigger has no settings element; its mode and input
// keep their own refusals, now with the number as given.
TEST(FieldWidths, ReducedCameraTrigger)
{
    // Runs with each selection. With external selected, the input is written at once; with
    // software selected, it is only stored. The value 256 must be refused in both.
    const auto I = WidthRefusal::InvalidOperation;
    for (const uint32_t current : {0u, 7u}) {
        SCOPED_TRACE(current == 7 ? "software selected" : "external selected");
        // The input's top is 6, the highest source offered besides 7. The delay's top is 4095, and
        // 0x10000 keeps 0 in its low 12 bits. No case has a loader.
        CheckWidths<ReducedCamera>(
            {
                {L"Mode 256 unavailable.", I, 15, 256, [](ReducedCamera& r, uint32_t v) { r.triggers.SetMode(v); }, {},
                 [](ReducedCamera& r) -> uint32_t { return r.triggers.GetMode(); }},
                {L"Source 256 unavailable.", I, 6, 256,
                 [](ReducedCamera& r, uint32_t v) { r.triggers.SetExternalInput(v); }, {},
                 [](ReducedCamera& r) -> uint32_t { return r.triggers.GetExternalInput(); }},
                {L"TriggerDelay", WidthRefusal::Argument, 4095, 0x10000,
                 [](ReducedCamera& r, uint32_t v) { r.triggers.SetDelay(v); }, {},
                 [](ReducedCamera& r) -> uint32_t { return r.triggers.GetDelay(); }},
            },
            [current] { return WidthReducedRig(current); });
    }
}

namespace {

// The largest uint32_t, which the refusals must print as 4294967295.
constexpr uint32_t kLargest = 0xFFFFFFFFu;
// The message a load gives when a key's text is refused, here a signed text in an unsigned field.
constexpr const wchar_t* kParseError = L"Error parsing XML element.";

std::wstring ArgumentRefusal(const wchar_t* name, const wchar_t* detail)
{
    // Builds the expected text through the exception itself, so the comparison covers the whole
    // formatted message, prefix included.
    return ArgumentException(name, detail).GetMessage();
}

std::wstring OutOfRangeRefusal(const wchar_t* name, const wchar_t* detail)
{
    // As ArgumentRefusal, but formatted as an out-of-range refusal.
    return ArgumentOutOfRangeException(name, detail).GetMessage();
}

// A setter given a number of 2^31 or more, or a settings element with a sign
// in an unsigned field (which a stream would read modulo 2^32 into a value
// the part takes), on rig R: the whole message of the refusal.
template <class R>
struct UnsignedCase {
    // what labels the trace, apply makes the refused call, refusal is its whole expected message,
    // and get reads the value that must not change.
    const char* what;
    std::function<void(R&)> apply;
    std::wstring refusal;
    std::function<uint32_t(R&)> get;
};

template <class R>
void CheckUnsigned(const std::vector<UnsignedCase<R>>& cases, const std::function<std::unique_ptr<R>()>& make)
{
    // Each case gets a new rig. The value read before the refusal must still be there afterwards,
    // with no write in between.
    for (const UnsignedCase<R>& c : cases) {
        SCOPED_TRACE(c.what);
        const std::unique_ptr<R> rig = make();
        const uint32_t before = c.get(*rig);
        const auto mark = rig->Mark();
        // MessageOf yields the message of whatever exception the call raised, so the exception's
        // kind is not checked here.
        EXPECT_EQ(VynTestSupport::MessageOf([&] { c.apply(*rig); }), c.refusal);
        EXPECT_TRUE(rig->Writes(mark).empty());
        EXPECT_EQ(c.get(*rig), before);
    }
}

struct UnsignedUartRig : PeripheralCamera {
    // A peripheral camera with a UART and no profilometer.
    UnsignedUartRig() : PeripheralCamera(WithBoth(SimUART{}, std::nullopt))
    {
        // Refresh runs before the log is cleared, so the rig starts with an empty log.
        uart.Refresh();
        camera.GetLog().Clear();
    }
    // Reads the numerator register directly, without going through UARTControl.
    uint32_t Numerator() { return camera.GetRegisters().Peek(UartRegister(UARTRegister::Numerator)); }
    UARTControl uart{&device};
};

} // namespace

TEST(UnsignedNumbers, TriggerStrobePLLAndEncoderRefusalsAndSigns)
{
    using Rig = TriggerCamera;
    // Reads back the frame start trigger's external input.
    const auto input = [](Rig& r) -> uint32_t { return WidthTrigger(r).GetExternalInput(); };
    const auto load = [](const wchar_t* part, const wchar_t* key, const wchar_t* text) {
        // Copies the three pointers; each case passes literals.
        return [=](Rig& r) { LoadTriggerText(r, part, key, text); };
    };
    // Each signed text is chosen so that reading it modulo 2^32 would land in range: -4294967295
    // gives 1, -4294967294 gives 2 and -4294967282 gives 14, all values the fields take. "+1"
    // checks that a plus sign is refused as well. 0x80000000 must print as 2147483648, not as a
    // negative number.
    CheckUnsigned<Rig>(
        {
            {"trigger ExternalInput", [](Rig& r) { WidthTrigger(r).SetExternalInput(kLargest); },
             ArgumentRefusal(L"ExternalInput", L"Invalid value 4294967295 for ExternalInput."), input},
            {"trigger ExternalInput of 2^31", [](Rig& r) { WidthTrigger(r).SetExternalInput(0x80000000u); },
             ArgumentRefusal(L"ExternalInput", L"Invalid value 2147483648 for ExternalInput."), input},
            {"trigger ExternalInput -4294967295", load(L"FrameStartTrigger", L"ExternalInput", L"-4294967295"),
             kParseError, input},
            {"EncoderInterval", [](Rig& r) { WidthTrigger(r).SetEncoderInterval(kLargest); },
             ArgumentRefusal(L"EncoderInterval", L"Invalid value 4294967295: EncoderInterval must not exceed 65535."),
             [](Rig& r) -> uint32_t { return WidthTrigger(r).GetEncoderInterval(); }},
            {"EncoderInterval -4294967295", load(L"FrameStartTrigger", L"EncoderInterval", L"-4294967295"),
             kParseError, [](Rig& r) -> uint32_t { return WidthTrigger(r).GetEncoderInterval(); }},
            {"StartDelay", [](Rig& r) { r.manager.GetStrobe().SetStartDelay(kLargest); },
             OutOfRangeRefusal(L"StartDelay", L"Invalid value 4294967295: StartDelay must not exceed 65535."),
             [](Rig& r) -> uint32_t { return r.manager.GetStrobe().GetStartDelay(); }},
            {"StartDelay +1", load(L"Strobe", L"StartDelay", L"+1"), kParseError,
             [](Rig& r) -> uint32_t { return r.manager.GetStrobe().GetStartDelay(); }},
            {"PLL ExternalInput", [](Rig& r) { r.manager.GetPLL().SetExternalInput(kLargest); },
             ArgumentRefusal(L"ExternalInput", L"Invalid value 4294967295 for ExternalInput."),
             [](Rig& r) -> uint32_t { return r.manager.GetPLL().GetExternalInput(); }},
            {"Divisor", [](Rig& r) { r.manager.GetPLL().SetDivisor(kLargest); },
             ArgumentRefusal(L"Divisor", L"Invalid value 4294967295: Divisor must not exceed 65535."),
             [](Rig& r) -> uint32_t { return r.manager.GetPLL().GetDivisor(); }},
            {"Divisor -4294967294", load(L"PLL", L"Divisor", L"-4294967294"), kParseError,
             [](Rig& r) -> uint32_t { return r.manager.GetPLL().GetDivisor(); }},
            {"InputA", [](Rig& r) { r.manager.GetEncoder().SetInputA(kLargest); },
             ArgumentRefusal(L"InputA", L"Invalid value 4294967295 for InputA."),
             [](Rig& r) -> uint32_t { return r.manager.GetEncoder().GetInputA(); }},
            {"InputA -4294967282", load(L"Encoder", L"InputA", L"-4294967282"), kParseError,
             [](Rig& r) -> uint32_t { return r.manager.GetEncoder().GetInputA(); }},
        },
        WidthTriggerRig);
}

TEST(UnsignedNumbers, PortsSequencerUARTAndReducedTriggerRefusalsAndSigns)
{
    // A getter for a chosen port, so the index case can check that port 1 is left alone.
    const auto debounce = [](unsigned port) {
        return [port](PIOCamera& r) -> uint32_t { return r.Port(static_cast<uint8_t>(port))->GetDebounceTime(); };
    };
    CheckUnsigned<PIOCamera>(
        {
            {"DebounceTime", [](PIOCamera& r) { r.Port(0)->SetDebounceTime(kLargest); },
             OutOfRangeRefusal(L"DebounceTime", L"Invalid value 4294967295: DebounceTime must not exceed 65535."),
             debounce(0)},
            {"DebounceTime -4294967295",
             [](PIOCamera& r) { r.controller.GetPort(0)->LoadXml(WidthElement({{L"DebounceTime", L"-4294967295"}})); },
             kParseError, debounce(0)},
            // Read modulo 2^32, the index is port 1's.
            {"PIOPort Index -4294967295",
             [](PIOCamera& r) {
                 // A controller element with a single PIOPort child.
                 Xml::XmlNode settings(L"PIOController");
                 Xml::XmlNode& port = Xml::XmlNode::AddChild(settings.children, L"PIOPort");
                 // -4294967295 read modulo 2^32 is 1.
                 Xml::XmlNode::AddAttribute(port, L"Index").value = L"-4294967295";
                 Xml::XmlNode::AddTextChild(port.children, L"DebounceTime", L"7");
                 // The load must be refused before the DebounceTime of 7 reaches any port.
                 r.controller.LoadXml(&settings);
             },
             kParseError, debounce(1)},
        },
        [] {
            SimPIO pio;
            // Port 0's maximum debounce is raised to 0xFFFF, as in the width rig.
            pio.ports[0].maxDebounce = 0xFFFF;
            return std::make_unique<PIOCamera>(pio);
        });

    // ResetExternalInput is refused through its setter; IncrementExternalInput is refused from an
    // element whose source is External.
    CheckUnsigned<SequencerCamera>(
        {
            {"ResetExternalInput", [](SequencerCamera& r) { r.sequencer.SetResetExternalInput(kLargest); },
             ArgumentRefusal(L"ResetExternalInput", L"Invalid value 4294967295 for ResetExternalInput."),
             [](SequencerCamera& r) -> uint32_t { return r.sequencer.GetResetExternalInput(); }},
            {"IncrementExternalInput -4294967295",
             [](SequencerCamera& r) {
                 const Xml::XmlNode element = WidthElement(
                     {{L"IncrementSource", L"External"}, {L"IncrementExternalInput", L"-4294967295"}});
                 r.sequencer.LoadXml(&element);
             },
             kParseError, [](SequencerCamera& r) -> uint32_t { return r.sequencer.GetIncrementExternalInput(); }},
        },
        [] {
            auto rig = std::make_unique<SequencerCamera>();
            // The rig starts with the increment source External, the same source the loaded
            // element sets.
            rig->sequencer.SetIncrementSource(SequencerSource::External);
            return rig;
        });

    // 20000 / 4 gives the 9600 baud of the text, beside the camera's 5000 / 1.
    CheckUnsigned<UnsignedUartRig>(
        {{"UART Numerator -4294947296",
          [](UnsignedUartRig& r) {
              // -4294947296 read modulo 2^32 is 20000. The refusal must leave the numerator
              // register as the camera had it.
              Xml::XmlNode element(L"UART");
              Xml::XmlNode& rate = Xml::XmlNode::AddChild(element.children, L"BaudRate");
              rate.text = L"9600";
              Xml::XmlNode::AddAttribute(rate, L"Numerator").value = L"-4294947296";
              Xml::XmlNode::AddAttribute(rate, L"Denominator").value = L"4";
              r.uart.LoadXml(&element);
          },
          kParseError, [](UnsignedUartRig& r) { return r.Numerator(); }}},
        [] { return std::make_unique<UnsignedUartRig>(); });

    // With software selected (current 7), the largest uint32_t must appear unsigned in both the
    // mode and the input refusals.
    CheckUnsigned<ReducedCamera>(
        {
            {"Mode", [](ReducedCamera& r) { r.triggers.SetMode(kLargest); }, L"Mode 4294967295 unavailable.",
             [](ReducedCamera& r) -> uint32_t { return r.triggers.GetMode(); }},
            {"Source", [](ReducedCamera& r) { r.triggers.SetExternalInput(kLargest); },
             L"Source 4294967295 unavailable.",
             [](ReducedCamera& r) -> uint32_t { return r.triggers.GetExternalInput(); }},
        },
        [] { return WidthReducedRig(7); });
}
