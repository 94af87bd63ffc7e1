/*
 * Drives the strobe peripheral's two delay registers, each holding a 16-bit value under a 16-bit
 * maximum, and caches the value and maximum of each. InquireAvailable fills that cache along with
 * the delay unit. Afterwards the getters reread a value from the camera only when the register
 * cache is off, while the maxima and the unit always come from the last inquiry. Setters check
 * against the cached maximum, write the register, then update the cache. The XML save and load go
 * through the same getters and setters.
 */
#include "io/StrobeControl.h"

#include "controls/PeripheralRegisters.h"
#include "controls/UnitInfoControl.h"
#include "core/Exception.h"
#include "core/GlobalOptions.h"
#include "core/StringUtils.h"
#include "core/XmlConvert.h"
#include "device/IMessenger.h"
#include "io/TriggerRegisters.h"

namespace CVynUSB3 {

namespace {

using Xml::XmlNode;

// Byte offsets of the two delay registers from the peripheral's base address.
constexpr uint32_t kStrobeStartDelay = 0;
constexpr uint32_t kStrobeEndDelay = 4;

} // namespace

StrobeControl::StrobeControl(IMessenger* device)
    : CustomPeripheral(device, PeripheralRegisters::Index::Strobe,
                       PeripheralRegisters::PeripheralName(PeripheralRegisters::Index::Strobe)),
      start_{kStrobeStartDelay, L"StartDelay"}, end_{kStrobeEndDelay, L"EndDelay"}
{
}

void StrobeControl::InquireAvailable()
{
    auto lock = device_->Lock(true);
    CustomPeripheral::InquireAvailable();
    if (!available_)
        return;
    // Both delays share one register layout, so a single loop fills each value and maximum.
    for (Delay* delay : {&start_, &end_}) {
        const uint32_t word = device_->ReadQuadlet(GetBaseAddress() + delay->offset);
        delay->value = TriggerRegisters::ValueOf(word);
        delay->maximum = TriggerRegisters::MaximumOf(word);
    }
    UnitInfo::Control map(device_);
    map.InquireAvailable();
    // A camera without a unit map gets a default UnitInfo.
    delayUnit_ = map.GetAvailable() ? map.GetUnitInfo(TriggerRegisters::kStrobeDelayUnitId) : UnitInfo();
}

uint16_t StrobeControl::GetDelay(Delay& delay)
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    if (!GlobalOptions::GetRegisterCacheEnabled())
        delay.value = TriggerRegisters::ValueOf(device_->ReadQuadlet(GetBaseAddress() + delay.offset));
    return delay.value;
}

void StrobeControl::SetDelay(Delay& delay, uint32_t value)
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    // With maximum 1000, a value of 1001 raises. A maximum is at most 65535, so 65536 is always
    // refused before the narrowing below.
    if (value > delay.maximum) {
        const String detail =
            StringUtils::Format(L"Invalid value %u: %s must not exceed %d.", value, delay.name, delay.maximum);
        throw ArgumentOutOfRangeException(delay.name, detail.CStr());
    }
    device_->WriteQuadlet(GetBaseAddress() + delay.offset, value);
    // The value is at most the maximum here, so the cast to 16 bits loses nothing.
    delay.value = static_cast<uint16_t>(value);
}

uint16_t StrobeControl::GetMaximum(const Delay& delay)
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    return delay.maximum;
}

uint16_t StrobeControl::GetStartDelay()
{
    return GetDelay(start_);
}

void StrobeControl::SetStartDelay(uint32_t value)
{
    SetDelay(start_, value);
}

uint16_t StrobeControl::GetEndDelay()
{
    return GetDelay(end_);
}

void StrobeControl::SetEndDelay(uint32_t value)
{
    SetDelay(end_, value);
}

uint16_t StrobeControl::GetMaxStartDelay()
{
    return GetMaximum(start_);
}

uint16_t StrobeControl::GetMaxEndDelay()
{
    return GetMaximum(end_);
}

UnitInfo StrobeControl::GetDelayUnitInfo()
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    return delayUnit_;
}

// Each getter raises on an absent peripheral, so saving an absent strobe throws instead of writing
// empty keys.
void StrobeControl::SaveXml(XmlNode& element)
{
    XmlNode::AddTextChild(element.children, L"StartDelay", Xml::ToText(unsigned{GetStartDelay()}));
    XmlNode::AddTextChild(element.children, L"EndDelay", Xml::ToText(unsigned{GetEndDelay()}));
}

// StartDelay is applied before EndDelay. If the start delay is refused, the end delay is left
// unset. A missing key is skipped.
void StrobeControl::LoadXml(const XmlNode& element)
{
    if (const XmlNode* start = XmlNode::FindChild(element.children, L"StartDelay"))
        SetStartDelay(Xml::Parse<unsigned int>(*start));
    if (const XmlNode* end = XmlNode::FindChild(element.children, L"EndDelay"))
        SetEndDelay(Xml::Parse<unsigned int>(*end));
}

} // namespace CVynUSB3
