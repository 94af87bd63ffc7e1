#pragma once

#include "sim/RegisterSpace.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace CVynUSB3::Sim {

class PeripheralAreaModel;

namespace UserLutRegister {
inline constexpr uint32_t PeripheralIndex = 3;
inline constexpr uint32_t List = 1;
inline constexpr uint32_t StoredBank = 8;  // the selected table, channel c at c × length × bytes per entry
inline constexpr uint32_t PointerBank = 2; // at 4c: channel c's working-table write position
inline constexpr uint32_t PortBank = 4;    // at 4c: channel c's working-table data port
// Offsets in the peripheral's block.
inline constexpr uint32_t Info = 0;    // 31..16 length, 15..12 channels - 1, 11..8 bytes per entry, 7..0 width
inline constexpr uint32_t Control = 4; // 31 - i table i writable, 12 volatile, 11..8 tables - 1, 3..0 selected
inline constexpr uint32_t SelectMask = 0xF;
} // namespace UserLutRegister

// How a simulated camera's user LUTs start: the info word and the control
// word as the camera reports them.
struct SimUserLut {
    // 1024 entries, 3 channels, 2 bytes per entry, 12 bits.
    uint32_t info = 0x0400220C;
    // Tables 0 to 4 (bits 11..8 = 3), 1 to 4 writable, volatile writes,
    // table 1 selected.
    uint32_t control = 0x78001301;
};

// The user LUTs of a simulated camera: peripheral 3 and list 1. The
// control word keeps its capability bits; a write changes the selected
// table only. The stored bank is a window onto the selected table: when
// the selection changes the camera keeps the window's contents as the old
// table and shows the new one there. Each channel's working table is
// filled through its data port from its write position, which the pointer
// register sets (bytes beyond the channel are dropped). Tables start as
// zeros; the model decodes entries (top-aligned, little-endian) so that
// tests compare values.
class UserLutModel {
public:
    UserLutModel(RegisterSpace& space, PeripheralAreaModel& area, SimUserLut config);
    UserLutModel(const UserLutModel&) = delete;
    UserLutModel& operator=(const UserLutModel&) = delete;

    uint32_t AddressOf(uint32_t offset) const noexcept { return block_ + offset; }
    uint32_t GetStoredAddress() const noexcept { return stored_; }
    uint32_t GetPointerAddress(uint32_t channel) const noexcept { return pointer_ + 4 * channel; }
    uint32_t GetPortAddress(uint32_t channel) const noexcept { return port_ + 4 * channel; }

    uint32_t GetSelected() const;
    // The decoded values of table `index`, one vector per channel.
    std::vector<std::vector<uint32_t>> GetTable(uint32_t index) const;
    std::vector<std::vector<uint32_t>> GetWorkingTable() const;

private:
    struct State;

    RegisterSpace& space_;
    const uint32_t block_;
    const uint32_t stored_;
    const uint32_t pointer_;
    const uint32_t port_;
    std::shared_ptr<State> state_;
};

} // namespace CVynUSB3::Sim
