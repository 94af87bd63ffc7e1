#pragma once

#include "core/String.h"

#include <cstdint>

namespace CVynUSB3 {

// A physical unit: a decimal or binary base, a signed power of it, a scale
// factor and a symbol.
class IUnitInfo {
public:
    virtual ~IUnitInfo() = default;
    virtual uint8_t GetBase() const = 0;
    virtual int32_t GetExponent() const = 0;
    virtual float GetFactor() const = 0;
    // base^exponent × factor.
    virtual double GetMultiplier() const = 0;
    virtual String GetUnit() const = 0;
    // The display text, such as "1 ms" or "1 KiB".
    virtual String ToString() const = 0;
};

} // namespace CVynUSB3
