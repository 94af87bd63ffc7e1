#pragma once

#include <cstdint>

namespace CVynUSB3 {

// Whether a camera class of that family code may list and open a camera of
// that product ID. Only product IDs that stand in one of the product lists
// count; the composite families accept what their member families accept.
bool IsOfFamily(uint32_t familyCode, uint16_t productId);

// The device family of a connected camera: the first product list, in a
// fixed order of families, that holds the product ID; 0 when none does.
uint32_t FamilyOfProduct(uint16_t productId);

} // namespace CVynUSB3
