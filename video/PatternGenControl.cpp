/*
 * Drives the test-pattern generator peripheral through its information, capability and control
 * registers, at offsets from its base address. InquireAvailable settles availability and caches
 * the three words. GetEnabled and SetEnabled then take the device lock and require availability.
 * They re-read the control word only when the global register cache is off.
 */
#include "video/PatternGenControl.h"

#include "controls/PeripheralRegisters.h"
#include "core/GlobalOptions.h"
#include "device/IMessenger.h"

namespace CVynUSB3 {

namespace {

constexpr uint32_t kPatternInformation = 0;
constexpr uint32_t kPatternCapability = 4;
constexpr uint32_t kControl = 8;
// Only bit 0 of the control word is changed; the other bits are carried over from control_.
constexpr uint32_t kPatternEnabled = 1u << 0;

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
    information_ = device_->ReadQuadlet(GetBaseAddress() + kPatternInformation);
    // Availability needs version 0 in bits 31..24 and a non-zero capability in bits 31..16. Any
    // other path falls through and marks the generator unavailable.
    if ((information_ >> 24) == 0) {
        capability_ = device_->ReadQuadlet(GetBaseAddress() + kPatternCapability);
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
    return (control_ & kPatternEnabled) != 0;
}

void PatternGenControl::SetEnabled(bool enabled)
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    if (!GlobalOptions::GetRegisterCacheEnabled())
        control_ = device_->ReadQuadlet(GetBaseAddress() + kControl);
    const uint32_t word = enabled ? (control_ | kPatternEnabled) : (control_ & ~kPatternEnabled);
    device_->WriteQuadlet(GetBaseAddress() + kControl, word);
    // control_ is updated only after the write returns, so a write that throws leaves the cached
    // word as it was.
    control_ = word;
}

} // namespace CVynUSB3
