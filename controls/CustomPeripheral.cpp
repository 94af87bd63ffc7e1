/*
 * Decides whether a custom peripheral is present and locates its register block. The base address
 * derived from the directory is cached until the next availability check.
 */
#include "controls/CustomPeripheral.h"

#include "controls/PeripheralRegisters.h"
#include "core/Exception.h"
#include "device/IMessenger.h"

namespace CVynUSB3 {

CustomPeripheral::CustomPeripheral(IMessenger* device, uint32_t index, const String& name)
    : device_(device), name_(name), index_(index)
{
}

void CustomPeripheral::InquireAvailable()
{
    // Cleared first, so the directory is reread after every refresh, even when the peripheral
    // turns out to be absent.
    baseAddress_ = 0;
    if ((device_->ReadQuadlet(PeripheralRegisters::kCapabilities) & PeripheralRegisters::kHasPeripherals) == 0) {
        available_ = false;
        return;
    }
    available_ =
        PeripheralRegisters::IsItemPresent(device_->ReadQuadlet(PeripheralRegisters::kPeripheralPresence), index_);
}

bool CustomPeripheral::GetAvailable()
{
    auto lock = device_->Lock(true);
    return available_;
}

void CustomPeripheral::EnsureAvailable()
{
    if (!GetAvailable())
        throw InvalidOperationException(name_ + L" control not available.");
}

uint32_t CustomPeripheral::GetBaseAddress()
{
    // A stored 0 means the base has not been read; this step takes no lock of its own.
    if (baseAddress_ == 0)
        baseAddress_ =
            PeripheralRegisters::PeripheralAreaAddress(device_->ReadQuadlet(PeripheralRegisters::kPeripheralDirectory));
    return baseAddress_ + PeripheralRegisters::kPeripheralBlockSize * index_;
}

} // namespace CVynUSB3
