/*
 * Drives the PLL block of a custom peripheral. InquireAvailable reads the capabilities, limits,
 * control word and ratio once and keeps them. Control-word and ratio accesses then go through
 * ReadControl and ReadRatio, which reach the camera only when the register cache is off, and
 * through WriteControl and WriteRatio, which refresh the cache after each write. Setters validate
 * against the cached sources, input lines or limits, then rewrite one field of a word while
 * keeping the rest, and SaveXml and LoadXml map the settings-file keys onto the same getters and
 * setters.
 */
#include "io/PLLControl.h"

#include "controls/OfferedValues.h"
#include "controls/PeripheralRegisters.h"
#include "core/Exception.h"
#include "core/GlobalOptions.h"
#include "core/List.h"
#include "core/StringUtils.h"
#include "core/XmlConvert.h"
#include "device/IMessenger.h"
#include "io/TriggerRegisters.h"

namespace CVynUSB3 {

namespace {

using TriggerRegisters::FieldOf;
using TriggerRegisters::WithField;
using Xml::XmlNode;

constexpr uint32_t kPLLControl = 0;
constexpr uint32_t kPLLCapabilities = 4;
constexpr uint32_t kPLLRatio = 8;
constexpr uint32_t kPLLDivisorLimits = 12;
constexpr uint32_t kPLLMultiplierLimits = 16;

// Field positions inside the control word, used with FieldOf and WithField.
constexpr uint32_t kPLLSourceShift = 20;
constexpr uint32_t kPLLInputShift = 16;
constexpr uint32_t kPLLLocked = 1u << 0;
constexpr uint32_t kPLLSourceCount = 2;
constexpr uint32_t kPLLInputCount = 16;

// For example, the ratio 0x00030010 gives divisor 3 and multiplier 16.
constexpr uint16_t PLLDivisorOf(uint32_t ratio) noexcept { return static_cast<uint16_t>(ratio >> 16); }
constexpr uint16_t PLLMultiplierOf(uint32_t ratio) noexcept { return static_cast<uint16_t>(ratio); }

} // namespace

PLLControl::PLLControl(IMessenger* device)
    : CustomPeripheral(device, PeripheralRegisters::Index::PLL,
                       PeripheralRegisters::PeripheralName(PeripheralRegisters::Index::PLL))
{
}

void PLLControl::InquireAvailable()
{
    auto lock = device_->Lock(true);
    CustomPeripheral::InquireAvailable();
    if (!available_)
        return;
    const uint32_t base = GetBaseAddress();
    const uint32_t capabilities = device_->ReadQuadlet(base + kPLLCapabilities);
    List<PLLSource> sources;
    for (uint32_t id = 0; id < kPLLSourceCount; ++id)
        if (((capabilities >> (31 - id)) & 1u) != 0)
            sources.PushBack(static_cast<PLLSource>(id));
    List<uint8_t> inputs;
    for (uint32_t line = 0; line < kPLLInputCount; ++line)
        if (((capabilities >> (15 - line)) & 1u) != 0)
            inputs.PushBack(static_cast<uint8_t>(line));
    sources_ = Array<PLLSource>(sources);
    inputs_ = Array<uint8_t>(inputs);
    control_ = device_->ReadQuadlet(base + kPLLControl);
    const uint32_t divisor = device_->ReadQuadlet(base + kPLLDivisorLimits);
    // The limits word 0x00010040, for instance, gives a minimum of 1 and a maximum of 64.
    divisor_ = {static_cast<uint16_t>(divisor >> 16), static_cast<uint16_t>(divisor)};
    const uint32_t multiplier = device_->ReadQuadlet(base + kPLLMultiplierLimits);
    multiplier_ = {static_cast<uint16_t>(multiplier >> 16), static_cast<uint16_t>(multiplier)};
    // Read even with the register cache on, so a refresh reloads every cached word from the
    // camera.
    ratio_ = device_->ReadQuadlet(base + kPLLRatio);
}

void PLLControl::EnsureAvailable()
{
    if (!GetAvailable())
        throw InvalidOperationException(L"PLLControl unavailable.");
}

uint32_t PLLControl::ReadControl()
{
    // With the cache on, the word is the one read at InquireAvailable or the last one written.
    if (!GlobalOptions::GetRegisterCacheEnabled())
        control_ = device_->ReadQuadlet(GetBaseAddress() + kPLLControl);
    return control_;
}

uint32_t PLLControl::ReadRatio()
{
    if (!GlobalOptions::GetRegisterCacheEnabled())
        ratio_ = device_->ReadQuadlet(GetBaseAddress() + kPLLRatio);
    return ratio_;
}

void PLLControl::WriteControl(uint32_t word)
{
    // The cache is updated only after the write returns, so a write that raises leaves the old
    // word cached.
    device_->WriteQuadlet(GetBaseAddress() + kPLLControl, word);
    control_ = word;
}

void PLLControl::WriteRatio(uint32_t word)
{
    device_->WriteQuadlet(GetBaseAddress() + kPLLRatio, word);
    ratio_ = word;
}

Array<PLLSource> PLLControl::GetAvailableSources()
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    return sources_;
}

PLLSource PLLControl::GetSource()
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    return PLLSourceFromId(FieldOf(ReadControl(), kPLLSourceShift));
}

void PLLControl::SetSource(PLLSource source)
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    const auto id = static_cast<uint32_t>(source);
    // Checked before the offered test, so an id past the known sources gets the invalid-id error
    // rather than the unavailable one.
    if (id >= kPLLSourceCount)
        throw ArgumentException::FromSentence(L"Invalid PLLSource id.");
    const uint32_t control = ReadControl();
    if (!IsOfferedOrHeld(sources_, source, static_cast<PLLSource>(FieldOf(control, kPLLSourceShift))))
        throw ArgumentException(L"Source", StringUtils::Format(L"PLL source %s unavailable.", ToText(source)).CStr());
    // A held source that is not offered passed the test above but is not written: with only source
    // 0 offered and source 1 held, asking for source 1 returns without a write.
    if (IsOffered(sources_, source))
        WriteControl(WithField(control, kPLLSourceShift, id));
}

Array<uint8_t> PLLControl::GetAvailableExternalInputs()
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    return inputs_;
}

uint8_t PLLControl::GetExternalInput()
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    return static_cast<uint8_t>(FieldOf(ReadControl(), kPLLInputShift));
}

void PLLControl::SetExternalInput(uint32_t line)
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    const uint32_t control = ReadControl();
    if (!IsOfferedOrHeld(inputs_, line, FieldOf(control, kPLLInputShift)))
        throw ArgumentException(L"ExternalInput",
                                StringUtils::Format(L"Invalid value %u for ExternalInput.", line).CStr());
    if (IsOffered(inputs_, line))
        WriteControl(WithField(control, kPLLInputShift, line));
}

uint16_t PLLControl::GetMaxDivisor()
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    return divisor_.maximum;
}

uint16_t PLLControl::GetMinDivisor()
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    return divisor_.minimum;
}

uint16_t PLLControl::GetDivisor()
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    return PLLDivisorOf(ReadRatio());
}

// The maximum is checked first; with a maximum of 64, the value 70000 gets the must-not-exceed
// detail.
void PLLControl::CheckLimits(uint32_t value, const Limits& limits, const wchar_t* name)
{
    if (value > limits.maximum)
        throw ArgumentException(
            name, StringUtils::Format(L"Invalid value %u: %s must not exceed %d.", value, name, limits.maximum).CStr());
    if (value < limits.minimum)
        throw ArgumentException(
            name,
            StringUtils::Format(L"Invalid value %u: %s cannot be lower than %d.", value, name, limits.minimum).CStr());
}

void PLLControl::SetDivisor(uint32_t value)
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    CheckLimits(value, divisor_, L"Divisor");
    // The new divisor goes into the high half and the current multiplier is kept: ratio 0x00020010
    // with SetDivisor(5) becomes 0x00050010.
    WriteRatio(static_cast<uint32_t>(value) << 16 | PLLMultiplierOf(ReadRatio()));
}

uint16_t PLLControl::GetMaxMultiplier()
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    return multiplier_.maximum;
}

uint16_t PLLControl::GetMinMultiplier()
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    return multiplier_.minimum;
}

uint16_t PLLControl::GetMultiplier()
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    return PLLMultiplierOf(ReadRatio());
}

void PLLControl::SetMultiplier(uint32_t value)
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    CheckLimits(value, multiplier_, L"Multiplier");
    // CheckLimits kept the value at or below a 16-bit maximum, so the OR cannot spill into the
    // divisor half.
    WriteRatio(static_cast<uint32_t>(PLLDivisorOf(ReadRatio())) << 16 | value);
}

bool PLLControl::GetLocked()
{
    auto lock = device_->Lock(true);
    // A camera without the PLL has no block to read: it is not locked.
    if (!available_)
        return false;
    return (device_->ReadQuadlet(GetBaseAddress() + kPLLControl) & kPLLLocked) != 0;
}

void PLLControl::SaveXml(XmlNode& element)
{
    // Each getter takes the lock and checks availability on its own; without the PLL, the first
    // call raises before any key is added.
    XmlNode::AddTextChild(element.children, L"Source", ToText(GetSource()));
    bool external = false;
    for (PLLSource source : GetAvailableSources())
        external = external || source == PLLSource::External;
    if (external)
        XmlNode::AddTextChild(element.children, L"ExternalInput", Xml::ToText(unsigned{GetExternalInput()}));
    XmlNode::AddTextChild(element.children, L"Multiplier", Xml::ToText(unsigned{GetMultiplier()}));
    XmlNode::AddTextChild(element.children, L"Divisor", Xml::ToText(unsigned{GetDivisor()}));
}

// Source is applied before ExternalInput, and each key is optional on its own. ExternalInput is
// applied whenever present, whether or not External is offered. Multiplier and divisor are each
// checked only against their own limits, so their order does not change what is accepted.
void PLLControl::LoadXml(const XmlNode& element)
{
    const List<XmlNode>& keys = element.children;
    if (const XmlNode* source = XmlNode::FindChild(keys, L"Source"))
        SetSource(PLLSourceFromText(source->text.c_str()));
    if (const XmlNode* input = XmlNode::FindChild(keys, L"ExternalInput"))
        SetExternalInput(Xml::Parse<unsigned int>(*input));
    if (const XmlNode* multiplier = XmlNode::FindChild(keys, L"Multiplier"))
        SetMultiplier(Xml::Parse<unsigned int>(*multiplier));
    if (const XmlNode* divisor = XmlNode::FindChild(keys, L"Divisor"))
        SetDivisor(Xml::Parse<unsigned int>(*divisor));
}

} // namespace CVynUSB3
