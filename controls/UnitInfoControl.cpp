/*
 * Fills two parallel lists, ids and units, from the camera's unit-map registers and answers
 * lookups by id from them; entry k of one belongs to entry k of the other. Until InquireAvailable
 * has run, or when the peripheral is absent, both lists are empty and every lookup misses.
 */
#include "controls/UnitInfoControl.h"

#include "controls/ControlValueRules.h"
#include "controls/PeripheralRegisters.h"
#include "core/Array.h"
#include "core/Exception.h"
#include "core/StringUtils.h"
#include "device/IMessenger.h"

namespace CVynUSB3 {

namespace {

constexpr uint32_t kHasFactor = 1u << 13;

} // namespace

UnitInfo::Control::Control(IMessenger* device)
    : CustomPeripheral(device, PeripheralRegisters::Index::UnitMap, L"Unit map")
{
}

void UnitInfo::Control::InquireAvailable()
{
    auto lock = device_->Lock(true);
    CustomPeripheral::InquireAvailable();
    // Cleared before the presence check, so a map read earlier does not outlive a peripheral that
    // is now absent.
    ids_.Clear();
    units_.Clear();
    if (!available_)
        return;
    const uint32_t base = GetBaseAddress();
    const uint32_t header = device_->ReadQuadlet(base);
    const uint32_t entries = header & 0xFF;
    const uint32_t factors = (header >> 8) & 0xFF;
    if (entries + factors == 0)
        return;
    const Array<uint32_t> quadlets = device_->ReadBlock<uint32_t>(base + 4, entries + factors);
    for (uint32_t k = 0; k < entries; ++k) {
        const uint32_t entry = quadlets[k];
        float factor = 1.0f;
        if ((entry & kHasFactor) != 0)
            factor = ControlValueRules::FloatFromBits(quadlets[entries + ((entry >> 16) & 0xF)]);
        // The unit is built before either push, so an entry that throws adds neither its id nor
        // its unit.
        const UnitInfo unit(entry, factor);
        ids_.PushBack(static_cast<uint8_t>(entry >> 24));
        units_.PushBack(unit);
    }
}

bool UnitInfo::Control::Contains(uint8_t id)
{
    auto lock = device_->Lock(true);
    for (uint8_t held : ids_)
        if (held == id)
            return true;
    return false;
}

UnitInfo UnitInfo::Control::GetUnitInfo(uint8_t id)
{
    auto lock = device_->Lock(true);
    auto unit = units_.begin();
    for (uint8_t held : ids_) {
        if (held == id)
            return *unit;
        ++unit;
    }
    throw InvalidOperationException(StringUtils::Format(L"UnitInfo id %d not found.", id));
}

} // namespace CVynUSB3
