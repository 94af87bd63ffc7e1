#include "video/PatternGenControl.h"

#include "controls/PeripheralRegisters.h"
#include "core/GlobalOptions.h"
#include "device/IMessenger.h"

namespace CVynUSB3 {

namespace {

constexpr uint32_t kInformation = 0;
constexpr uint32_t kCapability = 4;
constexpr uint32_t kControl = 8;
constexpr uint32_t kEnabled = 1u << 0;

} // namespace

PatternGenControl::PatternGenControl(IMessenger* device)
    : CustomPeripheral(device, PeripheralRegisters::Index::PatternGenerator,
                       PeripheralRegisters::PeripheralName(PeripheralRegisters::Index::PatternGenerator))
{
}

void PatternGenControl::InquireAvailable()
{
    auto lock = device_->Lock(true);
    CustomPeripheral::InquireAvailable();
    if (!available_)
        return;
    information_ = device_->ReadQuadlet(GetBaseAddress() + kInformation);
    if ((information_ >> 24) == 0) {
        capability_ = device_->ReadQuadlet(GetBaseAddress() + kCapability);
        if ((capability_ >> 16) != 0) {
            control_ = device_->ReadQuadlet(GetBaseAddress() + kControl);
            return;
        }
    }
    available_ = false;
}

bool PatternGenControl::GetEnabled()
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    if (!GlobalOptions::GetRegisterCacheEnabled())
        control_ = device_->ReadQuadlet(GetBaseAddress() + kControl);
    return (control_ & kEnabled) != 0;
}

void PatternGenControl::SetEnabled(bool enabled)
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    if (!GlobalOptions::GetRegisterCacheEnabled())
        control_ = device_->ReadQuadlet(GetBaseAddress() + kControl);
    const uint32_t word = enabled ? (control_ | kEnabled) : (control_ & ~kEnabled);
    device_->WriteQuadlet(GetBaseAddress() + kControl, word);
    control_ = word;
}

} // namespace CVynUSB3
