#pragma once

#include "controls/CustomPeripheral.h"
#include "controls/UnitInfo.h"
#include "core/List.h"

#include <cstdint>

namespace CVynUSB3 {

// The camera's unit map, custom peripheral 10 "Unit map": a table from unit
// ids to units. Built by each user for one refresh, read, queried and
// dropped.
class UnitInfo::Control : public CustomPeripheral {
public:
    explicit Control(IMessenger* device);

    // Under the device lock: the presence test, then the header and, in
    // one block read, the entries and factors. A factor index outside the
    // quadlets read raises "Array bound exceeded."; units built before a
    // failing entry stay.
    void InquireAvailable() override;
    // Under the device lock.
    bool Contains(uint8_t id);
    // The unit of the first entry with the id; a missing id raises
    // "UnitInfo id %d not found.".
    UnitInfo GetUnitInfo(uint8_t id);

private:
    List<uint8_t> ids_;
    List<UnitInfo> units_;
};

} // namespace CVynUSB3
