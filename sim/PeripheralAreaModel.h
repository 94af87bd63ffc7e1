#pragma once

#include "sim/RegisterSpace.h"
#include "sim/UnitMapImage.h"

#include <cstdint>
#include <optional>

namespace CVynUSB3::Sim {

namespace PeripheralRegister {
inline constexpr uint32_t Capabilities = 0xF0F00408; // bit 3 peripherals, bit 0 lists
inline constexpr uint32_t PeripheralPresence = 0xF0F0040C;
inline constexpr uint32_t ListPresence = 0xF0F00410;
inline constexpr uint32_t Directory = 0xF0F0047C;
inline constexpr uint32_t ListBase = 0xF0F00480;
inline constexpr uint32_t HasPeripherals = 1u << 3;
inline constexpr uint32_t HasLists = 1u << 0;
inline constexpr uint32_t BlockSize = 128;
inline constexpr uint32_t UnitMapIndex = 10;

// Presence bit of item k (0 to 31) in a presence word.
inline constexpr uint32_t PresenceBit(uint32_t item) { return 1u << (31 - item); }
} // namespace PeripheralRegister

// How a simulated camera lays out its vendor areas.
struct SimPeripherals {
    bool hasPeripherals = true;            // bit 3 of 0xF0F00408
    uint32_t peripheralPresence = PeripheralRegister::PresenceBit(PeripheralRegister::UnitMapIndex);
    uint32_t directory = 0x003C4000;       // area at 0xF0F10000
    bool hasLists = true;                  // bit 0 of 0xF0F00408
    uint32_t listPresence = 0;
    uint32_t listBase = 0x3C400000;        // lists at 0xF1000000
    // The unit map's contents when peripheral 10 is present; empty: a block
    // of zeros (a map without entries).
    std::optional<UnitMapImage> unitMap = UnitMapImage::Default();
};

// The custom-peripheral directory and the list areas of a simulated camera,
// plugged into its register space: the capability bits (ORed into
// 0xF0F00408), the presence words, the directory and list-base registers,
// a 128-byte read-write block for each present peripheral (the unit map
// filled in) and byte windows in the list areas on request.
class PeripheralAreaModel {
public:
    PeripheralAreaModel(RegisterSpace& space, SimPeripherals layout = {});
    PeripheralAreaModel(const PeripheralAreaModel&) = delete;
    PeripheralAreaModel& operator=(const PeripheralAreaModel&) = delete;

    const SimPeripherals& GetLayout() const noexcept { return layout_; }
    uint32_t GetBlockAddress(uint32_t index) const noexcept;
    uint32_t GetListAddress(uint32_t list, uint32_t bank, uint16_t offset) const noexcept;

    // Makes peripheral `index` present, with a block of zeros when it had
    // none (as a camera model with that peripheral would have).
    void AddPeripheral(uint32_t index);
    // Makes list `list` present (its windows are defined by its user).
    void AddList(uint32_t list);
    // A read-write byte window of a list bank, from offset 0.
    void DefineListWindow(uint32_t list, uint32_t bank, uint32_t size);
    // Rewrites the unit map's block (peripheral 10 must be present); raises
    // ArgumentException when the map does not fit in its block.
    void WriteUnitMap(const UnitMapImage& map);
    // Another directory or list base, as another camera model would have:
    // the blocks move with it.
    void Relocate(uint32_t directory, uint32_t listBase);

private:
    void DefineBlocks();
    void RemoveBlocks();

    RegisterSpace& space_;
    SimPeripherals layout_;
};

} // namespace CVynUSB3::Sim
