#pragma once

#include "sim/RegisterSpace.h"

#include <cstdint>

namespace CVynUSB3::Sim {

class PeripheralAreaModel;

namespace ProfilometerRegister {
inline constexpr uint32_t PeripheralIndex = 15;
inline constexpr uint32_t Info = 0;         // 31..24 version
inline constexpr uint32_t Capabilities = 4; // 31..16 minimum, 15..0 maximum threshold
inline constexpr uint32_t Thresholds = 8;   // 31..16 upper, 15..0 left lower
inline constexpr uint32_t Split = 12;       // 31..16 split column, 15..0 right lower
inline constexpr uint32_t Precision = 16;   // bit 31 - p offers p (0 to 5), 7..0 precision
} // namespace ProfilometerRegister

// How a simulated camera's profilometer starts.
struct SimProfilometer {
    uint32_t info = 0;
    uint32_t capabilities = 0x00100FFF; // 16 to 4095
    uint32_t thresholds = 0x00320010;   // upper 50, left lower 16
    uint32_t split = 0x00000010;        // column 0, right lower 16
    uint32_t precision = 0xA4000000;    // offers 0, 2 and 5; precision 0, the first offered
};

// The profilometer peripheral (15) of a simulated camera: info and limits
// read-only, the three data words stored as written.
class ProfilometerModel {
public:
    ProfilometerModel(RegisterSpace& space, PeripheralAreaModel& area, SimProfilometer config);

    uint32_t AddressOf(uint32_t offset) const noexcept { return block_ + offset; }

private:
    const uint32_t block_;
};

} // namespace CVynUSB3::Sim
