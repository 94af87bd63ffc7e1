#pragma once

#include "controls/IUnitInfo.h"
#include "core/String.h"

#include <cstdint>

namespace CVynUSB3 {

// A unit as the camera codes it, with its multiplier and display text
// computed once at construction. A value: copied freely, never changed.
//
// Unit code: bits 7..0 the exponent (two's complement), bits 11..8 the unit
// type (0 none, 1 "B", 2 "b", 3 "s", 4 "Hz", 5 "°C", 6 "Px"), bit 12 set for
// base 2 (binary prefixes), else base 10; other bits are ignored.
class UnitInfo : public IUnitInfo {
public:
    // The camera's unit map (custom peripheral 10), declared in
    // controls/UnitInfoControl.h.
    class Control;

    static constexpr uint32_t kTypeCount = 7;

    // No unit: code 0, factor 1.0, display "1".
    UnitInfo();
    // Type 7 or more raises "Unsupported unit type."; a prefix the tables
    // lack raises "Unsupported unit dimension." (invalid-operation errors).
    explicit UnitInfo(uint32_t code, float factor = 1.0f);
    UnitInfo(bool binary, int8_t exponent, uint32_t type, float factor = 1.0f);
    UnitInfo(const UnitInfo&) = default;
    UnitInfo& operator=(const UnitInfo&) = default;
    UnitInfo(UnitInfo&&) noexcept = default;
    UnitInfo& operator=(UnitInfo&&) noexcept = default;
    ~UnitInfo() override = default;

    uint8_t GetBase() const override { return base_; }
    int32_t GetExponent() const override { return exponent_; }
    float GetFactor() const override { return factor_; }
    double GetMultiplier() const override { return multiplier_; }
    String GetUnit() const override { return unit_; }
    String ToString() const override { return display_; }

private:
    void Compose();

    uint8_t base_ = 10;
    int8_t exponent_ = 0;
    float factor_ = 1.0f;
    double multiplier_ = 1.0;
    String unit_;
    String display_;
};

} // namespace CVynUSB3
