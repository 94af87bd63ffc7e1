/*
 * Builds the byte image of a unit map. Default gives seven entries and one factor, SetUnit
 * replaces one entry, and ToBytes writes the header, the entries and then the factors.
 */
#include "sim/UnitMapImage.h"

#include "sim/ByteOrder.h"

#include <bit>

namespace CVynUSB3::Sim {

uint32_t UnitMapImage::Code(bool binary, int8_t exponent, uint32_t type)
{
    // The exponent keeps its two's-complement byte. Code(false, -6, 3) is 0x3FA and Code(true, 10,
    // 1) is 0x110A.
    return (binary ? 1u << 12 : 0u) | (type & 0xF) << 8 | static_cast<uint8_t>(exponent);
}

UnitMapImage UnitMapImage::Default()
{
    constexpr uint32_t second = 3, byte = 1, hertz = 4;
    UnitMapImage map;
    map.entries = {
        {7, Code(false, -6, second), std::nullopt},
        {64, Code(true, 10, byte), std::nullopt},
        {65, Code(false, -8, second), std::nullopt},
        {66, Code(false, 0, hertz), std::nullopt},
        {72, Code(false, -6, second), std::nullopt},
        {80, Code(false, -6, second), 0},
        {88, Code(false, -6, second), std::nullopt},
    };
    map.factors = {2.5f};
    return map;
}

UnitMapImage& UnitMapImage::SetUnit(uint8_t id, uint32_t code, std::optional<float> factor)
{
    std::optional<uint8_t> factorIndex;
    if (factor) {
        // The new factor is appended and its position becomes the index; factors that earlier
        // entries used stay in the list.
        factorIndex = static_cast<uint8_t>(factors.size());
        factors.push_back(*factor);
    }
    // Any earlier entry with this id is removed, and the new entry goes to the end of the list.
    std::erase_if(entries, [id](const Entry& entry) { return entry.id == id; });
    entries.push_back({id, code, factorIndex});
    return *this;
}

std::vector<uint8_t> UnitMapImage::ToBytes() const
{
    std::vector<uint8_t> bytes;
    // Claimed counts change only the header; the full entry and factor lists are always written.
    // Each count is cast to 8 bits.
    const uint32_t n = claimedEntries.value_or(static_cast<uint8_t>(entries.size()));
    const uint32_t m = claimedFactors.value_or(static_cast<uint8_t>(factors.size()));
    AppendQuadlet(bytes, m << 8 | n);
    for (const Entry& entry : entries) {
        // The code is masked to 13 bits and the factor index to 4 bits.
        uint32_t word = static_cast<uint32_t>(entry.id) << 24 | (entry.code & 0x1FFF);
        if (entry.factorIndex)
            word |= 1u << 13 | static_cast<uint32_t>(*entry.factorIndex & 0xF) << 16;
        AppendQuadlet(bytes, word);
    }
    for (float factor : factors)
        AppendQuadlet(bytes, std::bit_cast<uint32_t>(factor));
    return bytes;
}

} // namespace CVynUSB3::Sim
