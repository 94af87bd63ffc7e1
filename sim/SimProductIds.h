#pragma once

#include <array>
#include <cstdint>

namespace CVynUSB3::Sim::SimProductIds {

// The identities the simulated cameras present: a synthetic vendor ID and one
// product ID per camera family that has a product list. The simulator keeps
// them itself rather than asking the library which IDs it expects, so that a
// wrong library table fails a test instead of being played back to it.
inline constexpr uint16_t VendorId = 0xFEED;
inline constexpr std::array<uint32_t, 23> ListedFamilies{5,  6,  7,  8,  9,  10, 11, 12, 13, 15, 16, 17,
                                                         18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28};
constexpr bool IsListedFamily(uint32_t familyCode) noexcept
{
    for (uint32_t listed : ListedFamilies)
        if (listed == familyCode)
            return true;
    return false;
}
constexpr uint16_t OfFamily(uint32_t familyCode) noexcept
{
    return static_cast<uint16_t>(0x0100 + familyCode);
}
// Stands in the lists of families 8 and 10.
inline constexpr uint16_t SharedProductId = 0x0130;
inline constexpr std::array<uint32_t, 2> SharedProductFamilies{8, 10};
// A product of the vendor that stands in no list.
inline constexpr uint16_t UnknownProductId = 0x01FF;
// A device of another vendor that uses the same driver.
inline constexpr uint16_t ForeignVendorId = 0xFEEF;
inline constexpr uint16_t ForeignProductId = OfFamily(5);

// The product ID stands in the list of the family.
constexpr bool InFamilyList(uint32_t familyCode, uint16_t productId) noexcept
{
    if (!IsListedFamily(familyCode))
        return false;
    if (productId == OfFamily(familyCode))
        return true;
    return productId == SharedProductId &&
           (familyCode == SharedProductFamilies[0] || familyCode == SharedProductFamilies[1]);
}
// The product ID stands in at least one list.
constexpr bool IsKnownProduct(uint16_t productId) noexcept
{
    for (uint32_t family : ListedFamilies)
        if (InFamilyList(family, productId))
            return true;
    return false;
}

} // namespace CVynUSB3::Sim::SimProductIds
