#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace CVynUSB3::Sim {

// The contents of a camera's unit map (custom peripheral 10): a header
// quadlet (bits 7..0 the entry count n, bits 15..8 the factor count m),
// n unit entries (bits 31..24 id, 19..16 factor index, bit 13 has-factor,
// 12..0 unit code), then m float factors, all little-endian.
struct UnitMapImage {
    struct Entry {
        uint8_t id = 0;
        uint32_t code = 0; // 13 bits: exponent, type, binary flag
        std::optional<uint8_t> factorIndex;
    };

    std::vector<Entry> entries;
    std::vector<float> factors;
    // Header counts that differ from the lists, for faulty maps.
    std::optional<uint8_t> claimedEntries;
    std::optional<uint8_t> claimedFactors;

    // A unit code from its parts.
    static uint32_t Code(bool binary, int8_t exponent, uint32_t type);

    // The units the library reads unconditionally or by default: 7 (1 us),
    // 64 (1 KiB), 65 (10 ns), 66 (1 Hz), 72 (1 us), 80 (2.5 × 1 us),
    // 88 (1 us).
    static UnitMapImage Default();

    // Gives unit `id` this code (and this factor, appended to the factors),
    // replacing the entry it had; for a camera whose units differ, such as
    // a packet size (64) that is not 1 KiB.
    UnitMapImage& SetUnit(uint8_t id, uint32_t code, std::optional<float> factor = std::nullopt);

    std::vector<uint8_t> ToBytes() const;
};

} // namespace CVynUSB3::Sim
