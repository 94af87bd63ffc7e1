/*
 * Controls the subsampling peripheral through a capability register and a mode register at offsets
 * from its base address. InquireAvailable reads the mode once when the peripheral is present.
 * GetMode and SetMode take the device lock, require availability, and re-read the mode unless the
 * register cache is on. The low four bits of the mode byte hold the mode, and writes keep its
 * upper bits. ToXml and FromXml save and restore the mode as a Mode child through the same getter
 * and setter.
 */
#include "video/SubsamplingModeControl.h"

#include "controls/FeatureRegisters.h"
#include "controls/PeripheralRegisters.h"
#include "core/Exception.h"
#include "core/GlobalOptions.h"
#include "device/IMessenger.h"

namespace CVynUSB3 {

namespace {

constexpr uint32_t kSubsamplingCapability = 0;
constexpr uint32_t kMode = 4;
constexpr uint8_t kSubsamplingModeBits = 0x0F;

} // namespace

SubsamplingModeControl::SubsamplingModeControl(IMessenger* device)
    : CustomPeripheral(device, PeripheralRegisters::Index::SubsamplingMode,
                       PeripheralRegisters::PeripheralName(PeripheralRegisters::Index::SubsamplingMode))
{
}

void SubsamplingModeControl::InquireAvailable()
{
    auto lock = device_->Lock(true);
    CustomPeripheral::InquireAvailable();
    if (available_)
        ReadMode(true);
}

void SubsamplingModeControl::ReadMode(bool force)
{
    // With force false and the cache on, mode_ is used as it stands.
    if (!force && GlobalOptions::GetRegisterCacheEnabled())
        return;
    const auto byte = static_cast<uint8_t>(device_->ReadQuadlet(GetBaseAddress() + kMode) & 0xFFu);
    SubsamplingModeFromId(byte);
    mode_ = byte;
}

Array<SubsamplingMode> SubsamplingModeControl::GetAvailableModes()
{
    auto lock = device_->Lock(true);
    // Capability bit 0 offers Sum and bit 1 offers Average. The register is read on every call,
    // with no availability check.
    const uint32_t capability = device_->ReadQuadlet(GetBaseAddress() + kSubsamplingCapability);
    List<SubsamplingMode> modes;
    if ((capability & 1u) != 0)
        modes.PushBack(SubsamplingMode::Sum);
    if ((capability & 2u) != 0)
        modes.PushBack(SubsamplingMode::Average);
    return Array<SubsamplingMode>(modes);
}

SubsamplingMode SubsamplingModeControl::GetMode()
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    ReadMode(false);
    return SubsamplingModeFromId(mode_ & kSubsamplingModeBits);
}

void SubsamplingModeControl::SetMode(SubsamplingMode mode)
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    ReadMode(false);
    const auto id = static_cast<uint32_t>(mode);
    // This compares against the whole cached byte. If upper bits are set, as in 0x11 with id 1, a
    // request for the current mode goes on to the acquisition check and the write.
    if (id == mode_)
        return;
    // A real change is refused while the boot status shows acquisition, even when the mode is
    // offered.
    if ((device_->GetBootStatus() & FeatureRegisters::kBootStatusAcquiring) != 0)
        throw InvalidOperationException(L"Cannot modify Subsampling settings during acquisition.");
    bool offered = false;
    for (SubsamplingMode available : GetAvailableModes())
        offered = offered || available == mode;
    if (!offered)
        throw ArgumentException(L"Subsampling");
    // The upper bits of the old byte are kept: an old byte of 0x32 with id 1 gives 0x31.
    const auto byte = static_cast<uint8_t>((mode_ & ~kSubsamplingModeBits) | (id & kSubsamplingModeBits));
    SubsamplingModeFromId(byte);
    device_->WriteQuadlet(GetBaseAddress() + kMode, byte);
    mode_ = byte;
}

void SubsamplingModeControl::ToXml(List<Xml::XmlNode>& children)
{
    // The mode is read through GetMode, so it takes the lock and the availability check.
    Xml::XmlNode::AddChild(children, L"Mode").text = ToText(GetMode());
}

void SubsamplingModeControl::FromXml(const Xml::XmlNode* element)
{
    if (element == nullptr)
        return;
    // A missing Mode child leaves the mode untouched; a present one goes through SetMode's
    // acquisition and capability checks.
    if (const Xml::XmlNode* mode = Xml::XmlNode::FindChild(element->children, L"Mode"))
        SetMode(SubsamplingModeFromText(mode->text.c_str()));
}

} // namespace CVynUSB3
