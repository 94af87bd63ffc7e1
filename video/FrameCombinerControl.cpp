/*
 * Drives the frame combiner peripheral through five register words, keeping a copy of each. Read
 * refreshes a copy from the camera when forced or when the global register cache is off.
 * InquireAvailable forces a read of every word, so with the cache on, later getters return those
 * copies and setters keep them current after each write. The flag accessors share GetFlag and
 * SetFlag, which write only on a change; SetEffectiveTimeout and the XML pair treat the time-out
 * value and its enable flag as one setting.
 */
#include "video/FrameCombinerControl.h"

#include "controls/PeripheralRegisters.h"
#include "core/Exception.h"
#include "core/GlobalOptions.h"
#include "core/XmlConvert.h"
#include "device/IMessenger.h"

namespace CVynUSB3 {

namespace {

// Byte offsets from the peripheral's base address.
constexpr uint32_t kInformation = 0;
constexpr uint32_t kMaxTimeout = 4;
constexpr uint32_t kTimeout = 8;
constexpr uint32_t kFlags = 12;
constexpr uint32_t kInput = 16;

constexpr uint32_t kExternalFlushAvailable = 1u << 16;
constexpr uint32_t kFlush = 1u << 0;
constexpr uint32_t kTimeoutEnabled = 1u << 1;
constexpr uint32_t kExternalFlushEnabled = 1u << 2;
constexpr uint32_t kInvertInput = 1u << 3;
constexpr uint32_t kInputBits = 0xFu;

constexpr int8_t kMilliseconds = -3;
constexpr uint32_t kSecondsType = 3;

using Xml::XmlNode;

// Appends a child element with this name and moves the text into it.
void AppendText(List<XmlNode>& children, const wchar_t* name, std::wstring text)
{
    XmlNode::AddChild(children, name).text = std::move(text);
}

} // namespace

FrameCombinerControl::FrameCombinerControl(IMessenger* device)
    : CustomPeripheral(device, PeripheralRegisters::Index::FrameCombiner,
                       PeripheralRegisters::PeripheralName(PeripheralRegisters::Index::FrameCombiner)),
      timeoutUnit_(false, kMilliseconds, kSecondsType)
{
}

// Goes to the camera only when forced or when the register cache is off. Otherwise it returns the
// copy, with no bus access.
uint32_t FrameCombinerControl::Read(uint32_t offset, uint32_t& cached, bool force)
{
    if (force || !GlobalOptions::GetRegisterCacheEnabled())
        cached = device_->ReadQuadlet(GetBaseAddress() + offset);
    return cached;
}

void FrameCombinerControl::InquireAvailable()
{
    auto lock = device_->Lock(true);
    CustomPeripheral::InquireAvailable();
    if (!available_)
        return;
    // Every read is forced, so the copies start from the camera's values whatever the cache option
    // says.
    Read(kInformation, information_, true);
    Read(kMaxTimeout, maxTimeout_, true);
    Read(kTimeout, timeout_, true);
    Read(kFlags, flags_, true);
    // Cleared before the external-flush check, so a camera without external flush keeps no inputs
    // from an earlier refresh.
    inputs_ = Array<uint8_t>();
    if (!GetExternalFlushAvailable())
        return;
    Read(kInput, input_, true);
    List<uint8_t> inputs;
    // Only bits 31..16 are scanned: bit 31 is input 0 and bit 16 is input 15. For example, the
    // word 0xC0000003 offers inputs 0 and 1 and has input 3 selected.
    for (uint8_t k = 0; k < 16; ++k)
        if (((input_ >> (31 - k)) & 1u) != 0)
            inputs.PushBack(k);
    inputs_ = Array<uint8_t>(inputs);
}

uint32_t FrameCombinerControl::GetVersion()
{
    auto lock = device_->Lock(true);
    // The information word is read only at the refresh, so this reflects the last refresh even
    // when the register cache is off.
    return information_ >> 24;
}

uint16_t FrameCombinerControl::GetMaxSize()
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    // Bits 15..0 of the information word copy. Like the maximum time-out, it is never re-read
    // outside the refresh.
    return static_cast<uint16_t>(information_ & 0xFFFFu);
}

uint32_t FrameCombinerControl::GetMaxTimeout()
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    return maxTimeout_;
}

bool FrameCombinerControl::GetFlag(uint32_t bit)
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    // Reads the flags word (from the camera when the cache is off) and tests the one bit.
    return (Read(kFlags, flags_, false) & bit) != 0;
}

void FrameCombinerControl::SetFlag(uint32_t bit, bool on)
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    const uint32_t flags = Read(kFlags, flags_, false);
    // A write happens only when the bit actually changes. For example, with flags 0x6, clearing
    // bit 1 writes 0x4, while setting bit 2 writes nothing.
    const uint32_t changed = on ? (flags | bit) : (flags & ~bit);
    if (changed != flags)
        WriteFlags(changed);
}

void FrameCombinerControl::WriteFlags(uint32_t flags)
{
    // The flush command is never part of the kept flags.
    device_->WriteQuadlet(GetBaseAddress() + kFlags, flags);
    // Bit 0 is stripped from the copy so that a later SetFlag, which builds its word from the
    // copy, does not write bit 0 again and issue a second flush.
    flags_ = flags & ~kFlush;
}

bool FrameCombinerControl::GetTimeoutEnabled()
{
    return GetFlag(kTimeoutEnabled);
}

void FrameCombinerControl::SetTimeoutEnabled(bool enabled)
{
    SetFlag(kTimeoutEnabled, enabled);
}

uint32_t FrameCombinerControl::GetTimeout()
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    return Read(kTimeout, timeout_, false);
}

void FrameCombinerControl::SetTimeout(uint32_t timeout)
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    // Checked against the maximum read at the refresh; a value equal to the maximum is accepted.
    if (timeout > maxTimeout_)
        throw ArgumentOutOfRangeException(L"Timeout");
    // An unchanged value is not written again.
    if (Read(kTimeout, timeout_, false) == timeout)
        return;
    device_->WriteQuadlet(GetBaseAddress() + kTimeout, timeout);
    timeout_ = timeout;
}

void FrameCombinerControl::Flush()
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    // The current flags are read first so the write keeps the enable bits; the flush bit is added
    // only for this one write.
    WriteFlags(Read(kFlags, flags_, false) | kFlush);
}

UnitInfo FrameCombinerControl::GetTimeoutUnitInfo() const
{
    return timeoutUnit_;
}

bool FrameCombinerControl::GetExternalFlushAvailable()
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    // Bit 16 of the information word copy.
    return (information_ & kExternalFlushAvailable) != 0;
}

bool FrameCombinerControl::GetExternalFlushEnabled()
{
    return GetFlag(kExternalFlushEnabled);
}

void FrameCombinerControl::SetExternalFlushEnabled(bool enabled)
{
    SetFlag(kExternalFlushEnabled, enabled);
}

Array<uint8_t> FrameCombinerControl::GetAvailableExternalFlushInputs()
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    return inputs_;
}

void FrameCombinerControl::SetExternalFlushInput(uint8_t input)
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    const uint32_t word = Read(kInput, input_, false);
    // Only the low four bits are compared. An input above 15 can never match them and is not among
    // the offered inputs 0..15, so it ends in the argument error.
    if ((word & kInputBits) == input)
        return;
    bool offered = false;
    for (uint8_t k : inputs_)
        offered = offered || k == input;
    if (!offered)
        throw ArgumentException(L"ExternalFlushInput", L"Input unavailable.");
    // Bits 31..16 and the rest of the word are kept; only the selection nibble is replaced.
    const uint32_t changed = (word & ~kInputBits) | input;
    device_->WriteQuadlet(GetBaseAddress() + kInput, changed);
    input_ = changed;
}

uint8_t FrameCombinerControl::GetExternalFlushInput()
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    return static_cast<uint8_t>(Read(kInput, input_, false) & kInputBits);
}

bool FrameCombinerControl::GetInvertExternalFlushInput()
{
    return GetFlag(kInvertInput);
}

void FrameCombinerControl::SetInvertExternalFlushInput(bool invert)
{
    SetFlag(kInvertInput, invert);
}

void FrameCombinerControl::SetEffectiveTimeout(uint32_t timeout)
{
    auto lock = device_->Lock(true);
    // Because of this order, the camera is never left with the time-out enabled and a value of 0.
    // For a non-zero time-out the value goes in before the enable, so a value above the maximum
    // throws before the flag changes; for 0 the flag is cleared first.
    if (timeout != 0) {
        SetTimeout(timeout);
        SetTimeoutEnabled(true);
    } else {
        SetTimeoutEnabled(false);
        SetTimeout(0);
    }
}

uint32_t FrameCombinerControl::GetEffectiveTimeout()
{
    auto lock = device_->Lock(true);
    // Holding the lock across both calls means the flag and the value come from one locked span.
    return GetTimeoutEnabled() ? GetTimeout() : 0;
}

void FrameCombinerControl::ToXml(List<XmlNode>& children)
{
    auto lock = device_->Lock(true);
    // The input elements are written only when the camera has an external flush, and FromXml
    // checks the same condition before reading them.
    if (GetExternalFlushAvailable()) {
        AppendText(children, L"ExternalFlushEnable", Xml::ToText(GetExternalFlushEnabled()));
        AppendText(children, L"ExternalFlushInput", Xml::ToText(static_cast<unsigned int>(GetExternalFlushInput())));
        AppendText(children, L"InvertExternalFlushInput", Xml::ToText(GetInvertExternalFlushInput()));
    }
    // Written as 0 while the time-out is disabled, whatever value the register holds.
    AppendText(children, L"Timeout", Xml::ToText(GetEffectiveTimeout()));
}

void FrameCombinerControl::FromXml(const XmlNode* element)
{
    // A null element returns before the lock is taken.
    if (element == nullptr)
        return;
    auto lock = device_->Lock(true);
    const List<XmlNode>& children = element->children;
    if (GetExternalFlushAvailable()) {
        if (const XmlNode* node = XmlNode::FindChild(children, L"ExternalFlushEnable"))
            SetExternalFlushEnabled(Xml::Parse<bool>(*node));
        if (const XmlNode* node = XmlNode::FindChild(children, L"ExternalFlushInput"))
            SetExternalFlushInput(Xml::Parse<uint8_t>(*node));
        if (const XmlNode* node = XmlNode::FindChild(children, L"InvertExternalFlushInput"))
            SetInvertExternalFlushInput(Xml::Parse<bool>(*node));
    }
    if (const XmlNode* node = XmlNode::FindChild(children, L"Timeout")) {
        // The value is set before the flag is changed, even for 0. A value above the maximum
        // throws here, before the enable flag is touched.
        const uint32_t timeout = Xml::Parse<unsigned int>(*node);
        SetTimeout(timeout);
        SetTimeoutEnabled(timeout != 0);
    }
}

} // namespace CVynUSB3
