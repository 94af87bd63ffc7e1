/*
 * Drives the camera's quadrature encoder through four registers at fixed offsets from the
 * peripheral's base address. InquireAvailable is the only method that fills the cached control
 * word, the input-line lists and the reset lists. Every other method takes the device lock, calls
 * Ensure and then goes through ReadControl and WriteControl, which keep control_ equal to the last
 * written or read word without its reset pulse bit. The bit accessors share TestBit and SetBit,
 * and the line and source accessors share GetField and SetField. SaveXml and LoadXml move the
 * settings through those same public accessors, so they keep the same checks and errors.
 */
#include "io/EncoderControl.h"

#include "controls/PeripheralRegisters.h"
#include "core/Exception.h"
#include "core/GlobalOptions.h"
#include "core/List.h"
#include "core/StringUtils.h"
#include "core/XmlConvert.h"
#include "device/IMessenger.h"
#include "io/FieldWidth.h"
#include "io/TriggerRegisters.h"

namespace CVynUSB3 {

namespace {

using TriggerRegisters::FieldOf;
using TriggerRegisters::WithBit;
using TriggerRegisters::WithField;
using Xml::XmlNode;

// Byte offsets added to GetBaseAddress(); the control word is the only register that is written.
constexpr uint32_t kEncoderControl = 0;
constexpr uint32_t kEncoderInputCapabilities = 4;
constexpr uint32_t kEncoderPosition = 8;
constexpr uint32_t kEncoderResetCapabilities = 12;

// Bits of the control word. The shifts place fields whose values SetField limits to kInputLineBits
// (4) bits, so values 0 to 15.
constexpr uint32_t kEncoderInvertDirection = 1u << 31;
constexpr uint32_t kEncoderIgnoreDirection = 1u << 29;
constexpr uint32_t kEncoderResetPulse = 1u << 27;
constexpr uint32_t kEncoderResetAvailable = 1u << 26;
constexpr uint32_t kEncoderInputAShift = 20;
constexpr uint32_t kEncoderInputBShift = 16;
constexpr uint32_t kEncoderWidePosition = 1u << 15;
constexpr uint32_t kEncoderDetectResetEdge = 1u << 13;
constexpr uint32_t kEncoderInvertResetInput = 1u << 12;
constexpr uint32_t kEncoderResetSourceShift = 4;
constexpr uint32_t kEncoderResetInputShift = 0;
// Reset source ids 0 and 1 are the only ones InquireAvailable scans for and SetResetSource
// accepts.
constexpr uint32_t kEncoderResetSourceCount = 2;
constexpr uint32_t kEncoderLineCount = 16;

// Line i when bit `top` - i is set, i = 0 to 15.
Array<uint8_t> EncoderLinesOf(uint32_t word, uint32_t top)
{
    List<uint8_t> lines;
    for (uint32_t line = 0; line < kEncoderLineCount; ++line)
        if (((word >> (top - line)) & 1u) != 0)
            lines.PushBack(static_cast<uint8_t>(line));
    return Array<uint8_t>(lines);
}

} // namespace

// Only records the peripheral index and name; the camera is not read until InquireAvailable runs.
EncoderControl::EncoderControl(IMessenger* device)
    : CustomPeripheral(device, PeripheralRegisters::Index::Encoder,
                       PeripheralRegisters::PeripheralName(PeripheralRegisters::Index::Encoder))
{
}

void EncoderControl::InquireAvailable()
{
    // Holding the lock across the presence test and every read keeps control_ and the lists from
    // one consistent inquiry.
    auto lock = device_->Lock(true);
    CustomPeripheral::InquireAvailable();
    if (!available_)
        return;
    const uint32_t base = GetBaseAddress();
    // The reset pulse bit is dropped before caching, so a later read-modify-write from the cache
    // does not set the pulse again.
    control_ = device_->ReadQuadlet(base + kEncoderControl) & ~kEncoderResetPulse;
    inputCapabilities_ = device_->ReadQuadlet(base + kEncoderInputCapabilities);
    // Phase A lines come from the upper half of the capability word and phase B lines from the
    // lower half.
    inputsA_ = EncoderLinesOf(inputCapabilities_, 31);
    inputsB_ = EncoderLinesOf(inputCapabilities_, 15);
    resetAvailable_ = (control_ & kEncoderResetAvailable) != 0;
    // Clearing both lists stops reset lists from an earlier inquiry from outliving a camera that
    // has no reset.
    if (!resetAvailable_) {
        resetSources_ = Array<EncoderResetSource>();
        resetInputs_ = Array<uint8_t>();
        return;
    }
    const uint32_t reset = device_->ReadQuadlet(base + kEncoderResetCapabilities);
    List<EncoderResetSource> sources;
    // Source id i is offered when bit 31 - i is set; a word of 0x80000000 offers only id 0. The
    // reset lines come from bits 15 to 0 of the same word.
    for (uint32_t id = 0; id < kEncoderResetSourceCount; ++id)
        if (((reset >> (31 - id)) & 1u) != 0)
            sources.PushBack(static_cast<EncoderResetSource>(id));
    resetSources_ = Array<EncoderResetSource>(sources);
    resetInputs_ = EncoderLinesOf(reset, 15);
}

void EncoderControl::Ensure(bool reset)
{
    if (!available_)
        throw InvalidOperationException(L"Encoder unavailable.");
    if (reset && !resetAvailable_)
        throw InvalidOperationException(L"Encoder reset unavailable.");
}

// With the register cache on, this returns control_ without touching the camera. With it off, the
// word is read again and the cache is refreshed, without the pulse bit.
uint32_t EncoderControl::ReadControl()
{
    if (!GlobalOptions::GetRegisterCacheEnabled())
        control_ = device_->ReadQuadlet(GetBaseAddress() + kEncoderControl) & ~kEncoderResetPulse;
    return control_;
}

// Writes the word exactly as given, so Reset can send the pulse, but caches it without the pulse
// so the pulse is sent only once.
void EncoderControl::WriteControl(uint32_t word)
{
    device_->WriteQuadlet(GetBaseAddress() + kEncoderControl, word);
    control_ = word & ~kEncoderResetPulse;
}

bool EncoderControl::TestBit(uint32_t bit, bool reset)
{
    auto lock = device_->Lock(true);
    Ensure(reset);
    return (ReadControl() & bit) != 0;
}

// Read-modify-write of one bit. With onlyWhenChanged, an unchanged word is not written; the
// direction setters pass false and always write, the reset setters pass true.
void EncoderControl::SetBit(uint32_t bit, bool set, bool onlyWhenChanged, bool reset)
{
    auto lock = device_->Lock(true);
    Ensure(reset);
    const uint32_t control = ReadControl();
    const uint32_t word = WithBit(control, bit, set);
    if (!onlyWhenChanged || word != control)
        WriteControl(word);
}

uint8_t EncoderControl::GetField(uint32_t shift, bool reset)
{
    auto lock = device_->Lock(true);
    Ensure(reset);
    return static_cast<uint8_t>(FieldOf(ReadControl(), shift));
}

void EncoderControl::SetField(uint32_t shift, uint32_t value, const wchar_t* name, bool onlyWhenChanged, bool reset)
{
    auto lock = device_->Lock(true);
    Ensure(reset);
    if (!FitsField(value, kInputLineBits))
        throw ArgumentException(name, StringUtils::Format(L"Invalid value %u for %s.", value, name).CStr());
    const uint32_t control = ReadControl();
    const uint32_t word = WithField(control, shift, value);
    if (!onlyWhenChanged || word != control)
        WriteControl(word);
}

bool EncoderControl::GetInvertDirection()
{
    return TestBit(kEncoderInvertDirection, false);
}

void EncoderControl::SetInvertDirection(bool invert)
{
    SetBit(kEncoderInvertDirection, invert, false, false);
}

bool EncoderControl::GetIgnoreDirection()
{
    return TestBit(kEncoderIgnoreDirection, false);
}

void EncoderControl::SetIgnoreDirection(bool ignore)
{
    SetBit(kEncoderIgnoreDirection, ignore, false, false);
}

// ORs the pulse into the current word and writes it; the other settings are written back
// unchanged.
void EncoderControl::Reset()
{
    auto lock = device_->Lock(true);
    Ensure(false);
    WriteControl(ReadControl() | kEncoderResetPulse);
}

uint8_t EncoderControl::GetInputA()
{
    return GetField(kEncoderInputAShift, false);
}

void EncoderControl::SetInputA(uint32_t line)
{
    SetField(kEncoderInputAShift, line, L"InputA", false, false);
}

Array<uint8_t> EncoderControl::GetAvailableInputsA()
{
    auto lock = device_->Lock(true);
    Ensure(false);
    return inputsA_;
}

uint8_t EncoderControl::GetInputB()
{
    return GetField(kEncoderInputBShift, false);
}

void EncoderControl::SetInputB(uint32_t line)
{
    SetField(kEncoderInputBShift, line, L"InputB", false, false);
}

Array<uint8_t> EncoderControl::GetAvailableInputsB()
{
    auto lock = device_->Lock(true);
    Ensure(false);
    return inputsB_;
}

uint32_t EncoderControl::GetCurrentPosition()
{
    auto lock = device_->Lock(true);
    Ensure(false);
    const uint32_t position = device_->ReadQuadlet(GetBaseAddress() + kEncoderPosition);
    // The width depends on the cached control_, not on a fresh read. With bit 15 clear, a raw
    // 0x00012345 becomes 0x2345.
    return (control_ & kEncoderWidePosition) != 0 ? position : position & 0xFFFFu;
}

bool EncoderControl::GetResetAvailable()
{
    auto lock = device_->Lock(true);
    // Raises on a missing encoder instead of returning false, so callers cannot use it as a
    // presence test.
    Ensure(false);
    return resetAvailable_;
}

Array<EncoderResetSource> EncoderControl::GetAvailableResetSources()
{
    auto lock = device_->Lock(true);
    Ensure(true);
    return resetSources_;
}

EncoderResetSource EncoderControl::GetResetSource()
{
    return EncoderResetSourceFromId(GetField(kEncoderResetSourceShift, true));
}

void EncoderControl::SetResetSource(EncoderResetSource source)
{
    // The enum value is checked against the id range before SetField, so out-of-range values get
    // this refusal instead of a field-width error.
    const auto id = static_cast<uint32_t>(source);
    if (id >= kEncoderResetSourceCount)
        throw ArgumentException::FromSentence(L"Invalid EncoderResetSource id.");
    SetField(kEncoderResetSourceShift, id, L"ResetSource", true, true);
}

Array<uint8_t> EncoderControl::GetAvailableResetExternalInputs()
{
    auto lock = device_->Lock(true);
    Ensure(true);
    return resetInputs_;
}

uint8_t EncoderControl::GetResetExternalInput()
{
    return GetField(kEncoderResetInputShift, true);
}

void EncoderControl::SetResetExternalInput(uint32_t line)
{
    SetField(kEncoderResetInputShift, line, L"ResetExternalInput", true, true);
}

bool EncoderControl::GetDetectResetExternalInputEdge()
{
    return TestBit(kEncoderDetectResetEdge, true);
}

void EncoderControl::SetDetectResetExternalInputEdge(bool detect)
{
    SetBit(kEncoderDetectResetEdge, detect, true, true);
}

bool EncoderControl::GetInvertResetExternalInput()
{
    return TestBit(kEncoderInvertResetInput, true);
}

void EncoderControl::SetInvertResetExternalInput(bool invert)
{
    SetBit(kEncoderInvertResetInput, invert, true, true);
}

void EncoderControl::SaveXml(XmlNode& element)
{
    // Each getter takes the lock and calls Ensure, so saving an unavailable encoder raises at the
    // first key and writes no partial reset section.
    XmlNode::AddTextChild(element.children, L"InputA", Xml::ToText(unsigned{GetInputA()}));
    XmlNode::AddTextChild(element.children, L"InputB", Xml::ToText(unsigned{GetInputB()}));
    XmlNode::AddTextChild(element.children, L"InvertDirection", Xml::ToText(GetInvertDirection()));
    XmlNode::AddTextChild(element.children, L"IgnoreDirection", Xml::ToText(GetIgnoreDirection()));
    if (!GetResetAvailable())
        return;
    const EncoderResetSource source = GetResetSource();
    XmlNode::AddTextChild(element.children, L"ResetSource", ToText(source));
    // The external-input keys are written only for the External source, so a saved file holds no
    // line settings for other sources.
    if (source != EncoderResetSource::External)
        return;
    XmlNode::AddTextChild(element.children, L"ResetExternalInput", Xml::ToText(unsigned{GetResetExternalInput()}));
    XmlNode::AddTextChild(element.children, L"DetectResetExternalInputEdge",
                          Xml::ToText(GetDetectResetExternalInputEdge()));
    XmlNode::AddTextChild(element.children, L"InvertResetExternalInput", Xml::ToText(GetInvertResetExternalInput()));
}

void EncoderControl::LoadXml(const XmlNode& element)
{
    // Keys are applied in this order, and a missing key leaves its setting unchanged. A refused
    // value stops the load with the earlier keys already written to the camera.
    const List<XmlNode>& keys = element.children;
    if (const XmlNode* input = XmlNode::FindChild(keys, L"InputA"))
        SetInputA(Xml::Parse<unsigned int>(*input));
    if (const XmlNode* input = XmlNode::FindChild(keys, L"InputB"))
        SetInputB(Xml::Parse<unsigned int>(*input));
    if (const XmlNode* invert = XmlNode::FindChild(keys, L"InvertDirection"))
        SetInvertDirection(Xml::Parse<bool>(*invert));
    if (const XmlNode* ignore = XmlNode::FindChild(keys, L"IgnoreDirection"))
        SetIgnoreDirection(Xml::Parse<bool>(*ignore));
    if (!GetResetAvailable())
        return;
    // The external-input keys below are applied whenever they are present, whatever source is
    // loaded, unlike SaveXml.
    if (const XmlNode* source = XmlNode::FindChild(keys, L"ResetSource"))
        SetResetSource(EncoderResetSourceFromText(source->text.c_str()));
    if (const XmlNode* input = XmlNode::FindChild(keys, L"ResetExternalInput"))
        SetResetExternalInput(Xml::Parse<unsigned int>(*input));
    if (const XmlNode* edge = XmlNode::FindChild(keys, L"DetectResetExternalInputEdge"))
        SetDetectResetExternalInputEdge(Xml::Parse<bool>(*edge));
    if (const XmlNode* invert = XmlNode::FindChild(keys, L"InvertResetExternalInput"))
        SetInvertResetExternalInput(Xml::Parse<bool>(*invert));
}

} // namespace CVynUSB3
