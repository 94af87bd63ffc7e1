/*
 * Decides whether a camera family accepts a product ID, and which family a connected product
 * belongs to, from the current ProductTables. Composite families are resolved recursively through
 * their member families; the other families look up their own product list.
 */
#include "device/CameraFamily.h"

#include "device/ProductTables.h"

#include <algorithm>
#include <initializer_list>

namespace CVynUSB3 {
namespace {

bool InOwnList(const ProductTables& tables, uint32_t familyCode, uint16_t productId)
{
    const std::vector<uint16_t>& ids = tables.GetProductIds(familyCode);
    return std::find(ids.begin(), ids.end(), productId) != ids.end();
}

bool Accepts(const ProductTables& tables, uint32_t familyCode, uint16_t productId);

bool AnyAccepts(const ProductTables& tables, std::initializer_list<uint32_t> families, uint16_t productId)
{
    for (uint32_t family : families)
        if (Accepts(tables, family, productId))
            return true;
    return false;
}

bool Accepts(const ProductTables& tables, uint32_t familyCode, uint16_t productId)
{
    // Codes outside 1..28 and products unknown to the tables are refused before any family is
    // consulted, so family 14 accepts every known product.
    if (familyCode < 1 || familyCode > 28 || !tables.IsKnownProduct(productId))
        return false;
    switch (familyCode) {
    case 1:
        // E.g. a product in family 25's list is accepted by family 1 through 2, then 11, then 25.
        return AnyAccepts(tables, {2, 3}, productId);
    case 2:
        return AnyAccepts(tables, {11, 12, 8, 9, 10, 5, 13}, productId);
    case 3:
        return Accepts(tables, 7, productId);
    case 4:
        return false;
    case 5:
        return InOwnList(tables, 5, productId) || AnyAccepts(tables, {22, 21, 20, 15}, productId);
    case 8:
        return InOwnList(tables, 8, productId) || AnyAccepts(tables, {28, 27}, productId);
    case 11:
        return InOwnList(tables, 11, productId) || Accepts(tables, 25, productId);
    case 13:
        return InOwnList(tables, 13, productId) || AnyAccepts(tables, {23, 24}, productId);
    case 14:
        return true;
    default:
        return InOwnList(tables, familyCode, productId);
    }
}

} // namespace

bool IsOfFamily(uint32_t familyCode, uint16_t productId)
{
    return Accepts(ProductTables::Current(), familyCode, productId);
}

uint32_t FamilyOfProduct(uint16_t productId)
{
    // Codes 1 to 4 and 14, which Accepts never looks up in a list of their own, are left out; when
    // a product stands in several lists, the earlier family here wins.
    static constexpr uint32_t kOrder[] = {5,  6,  8,  9,  10, 27, 28, 7,  11, 12, 13, 26,
                                          23, 24, 22, 20, 21, 19, 15, 16, 17, 25, 18};
    const ProductTables& tables = ProductTables::Current();
    for (uint32_t family : kOrder)
        if (InOwnList(tables, family, productId))
            return family;
    return 0;
}

} // namespace CVynUSB3
