#pragma once

// The conversions of the device members' own types (api/PublicDevice.cpp).

#include "VynUSB3/DeviceTypes.h"
#include "VynUSB3/Types.h"
#include "api/PublicConversions.h"
#include "device/ISOController.h"
#include "device/OverTemperatureStatus.h"

namespace VynUSB3::Detail {

VYN_MIRRORED_ENUM(OverTemperatureStatus, CVynUSB3::OverTemperatureStatus::Id);

// As every unit: the public Multiplier is the unit's own factor, the public
// Factor the whole multiplier.
inline UnitInfo Out(As<UnitInfo>, const CVynUSB3::BandwidthLimitUnit& unit)
{
    UnitInfo info;
    info.Base = unit.base;
    info.Exponent = unit.exponent;
    info.Multiplier = unit.factor;
    info.Factor = unit.multiplier;
    info.Unit = unit.unit.ToUtf8();
    info.Text = unit.displayText.ToUtf8();
    return info;
}

} // namespace VynUSB3::Detail
