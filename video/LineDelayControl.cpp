/*
 * Controls the line delay peripheral through one control word at its base address: bit 1 enables
 * the delay and bit 0 selects the reverse direction. Every accessor goes through Read, which goes
 * to the camera when forced or when the register cache is off, and Write, which skips an unchanged
 * word and refuses a change while the device's boot status shows acquisition. The XML pair saves
 * and restores the Enabled and Direction elements through the same accessors.
 */
#include "video/LineDelayControl.h"

#include "controls/FeatureRegisters.h"
#include "controls/PeripheralRegisters.h"
#include "core/Exception.h"
#include "core/GlobalOptions.h"
#include "core/XmlConvert.h"
#include "device/IMessenger.h"

namespace CVynUSB3 {

namespace {

constexpr uint32_t kLineDelayEnabled = 1u << 1;
constexpr uint32_t kReverse = 1u << 0;

} // namespace

LineDelayControl::LineDelayControl(IMessenger* device)
    : CustomPeripheral(device, PeripheralRegisters::Index::LineDelayIntegration,
                       PeripheralRegisters::PeripheralName(PeripheralRegisters::Index::LineDelayIntegration))
{
}

void LineDelayControl::InquireAvailable()
{
    auto lock = device_->Lock(true);
    CustomPeripheral::InquireAvailable();
    // The read is forced after the presence test so the copy starts from the camera's value.
    if (available_)
        Read(true);
}

void LineDelayControl::Read(bool force)
{
    auto lock = device_->Lock(true);
    // With the cache on and no force, controlWord_ keeps the value of the last forced read or
    // successful write.
    if (force || !GlobalOptions::GetRegisterCacheEnabled())
        controlWord_ = device_->ReadQuadlet(GetBaseAddress());
}

void LineDelayControl::Write(uint32_t value)
{
    auto lock = device_->Lock(true);
    // Returning before the acquisition test means re-applying the current settings succeeds even
    // during acquisition.
    if (value == controlWord_)
        return;
    // The acquiring bit is tested in the boot status the device reports; when it is set, no write
    // is attempted.
    if ((device_->GetBootStatus() & FeatureRegisters::kBootStatusAcquiring) != 0)
        throw InvalidOperationException(L"Cannot modify LineDelay settings during acquisition.");
    device_->WriteQuadlet(GetBaseAddress(), value);
    // The copy is updated only after the write returns, so a throwing write leaves the old value
    // in place.
    controlWord_ = value;
}

void LineDelayControl::SetEnabled(bool enabled)
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    // The word is read before it is modified, so the direction bit is kept when the enable bit
    // changes; the setters below do the same.
    Read(false);
    Write(enabled ? (controlWord_ | kLineDelayEnabled) : (controlWord_ & ~kLineDelayEnabled));
}

bool LineDelayControl::GetEnabled()
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    Read(false);
    return (controlWord_ & kLineDelayEnabled) != 0;
}

void LineDelayControl::SetDirection(LineDelayDirection direction)
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    Read(false);
    Write(direction == LineDelayDirection::Reverse ? (controlWord_ | kReverse) : (controlWord_ & ~kReverse));
}

LineDelayDirection LineDelayControl::GetDirection()
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    Read(false);
    return (controlWord_ & kReverse) != 0 ? LineDelayDirection::Reverse : LineDelayDirection::Forward;
}

void LineDelayControl::ToXml(List<Xml::XmlNode>& children)
{
    auto lock = device_->Lock(true);
    Xml::XmlNode::AddChild(children, L"Enabled").text = Xml::ToText(GetEnabled());
    Xml::XmlNode::AddChild(children, L"Direction").text = ToText(GetDirection());
}

void LineDelayControl::FromXml(const Xml::XmlNode* element)
{
    if (element == nullptr)
        return;
    auto lock = device_->Lock(true);
    // Enabled is applied before Direction, so a refused Enabled stops the load before Direction is
    // applied. A missing child leaves its setting unchanged.
    if (const Xml::XmlNode* enabled = Xml::XmlNode::FindChild(element->children, L"Enabled"))
        SetEnabled(Xml::Parse<bool>(*enabled));
    if (const Xml::XmlNode* direction = Xml::XmlNode::FindChild(element->children, L"Direction"))
        SetDirection(LineDelayDirectionFromText(direction->text.c_str()));
}

} // namespace CVynUSB3
