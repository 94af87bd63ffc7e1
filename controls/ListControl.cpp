/*
 * Decides whether a list area is available and turns a list-relative offset into a camera address.
 * It caches the area's base until the next InquireAvailable clears it.
 */
#include "controls/ListControl.h"

#include "controls/PeripheralRegisters.h"
#include "device/IMessenger.h"

namespace CVynUSB3 {

ListControl::ListControl(IMessenger* device, uint32_t listNumber, const String& name)
    : device_(device), name_(name), listNumber_(listNumber)
{
}

void ListControl::InquireAvailable()
{
    // Clearing the base makes the next GetAddress re-read kListAreaBase.
    baseAddress_ = 0;
    if ((device_->ReadQuadlet(PeripheralRegisters::kCapabilities) & PeripheralRegisters::kHasLists) == 0) {
        available_ = false;
        return;
    }
    available_ = PeripheralRegisters::IsItemPresent(device_->ReadQuadlet(PeripheralRegisters::kListPresence), listNumber_);
}

bool ListControl::GetAvailable()
{
    auto lock = device_->Lock(true);
    return available_;
}

uint32_t ListControl::GetAddress(uint16_t offset, uint8_t bank)
{
    // Example: a base register of 0x1000 gives 0x4000; list 1, bank 2 and offset 0x10 add
    // 0x01200010, giving 0x01204010.
    if (baseAddress_ == 0)
        baseAddress_ = PeripheralRegisters::ListAreaAddress(device_->ReadQuadlet(PeripheralRegisters::kListAreaBase));
    return baseAddress_ + PeripheralRegisters::ListOffset(listNumber_, bank, offset);
}

} // namespace CVynUSB3
