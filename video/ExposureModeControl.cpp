/*
 * Reads which exposure modes the camera's exposure-mode peripheral offers. The list is rebuilt at
 * each presence inquiry and handed out as a copy under the device lock.
 */
#include "video/ExposureModeControl.h"

#include "controls/PeripheralRegisters.h"
#include "core/List.h"
#include "device/IMessenger.h"

namespace CVynUSB3 {

namespace {

constexpr uint32_t kCapability = 4;

} // namespace

ExposureModeControl::ExposureModeControl(IMessenger* device)
    : CustomPeripheral(device, PeripheralRegisters::Index::ExposureMode,
                       PeripheralRegisters::PeripheralName(PeripheralRegisters::Index::ExposureMode))
{
}

void ExposureModeControl::InquireAvailable()
{
    auto lock = device_->Lock(true);
    CustomPeripheral::InquireAvailable();
    if (!available_)
        return;
    // Bit 31 stands for mode 0, bit 30 for mode 1 and so on. For example, the word 0xA0000000 has
    // bits 31 and 29 set and gives GlobalShutter and RollingShutter.
    const uint32_t capability = device_->ReadQuadlet(GetBaseAddress() + kCapability);
    List<ExposureMode> modes;
    for (uint32_t k = 0; k < 32; ++k)
        if (((capability >> (31 - k)) & 1u) != 0)
            modes.PushBack(ExposureModeFromId(k));
    // The list is assigned only after the whole word is decoded, which is why a throw from
    // ExposureModeFromId keeps the previous list.
    modes_ = Array<ExposureMode>(modes);
}

Array<ExposureMode> ExposureModeControl::GetAvailableModes()
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    return modes_;
}

} // namespace CVynUSB3
