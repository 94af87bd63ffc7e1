#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace CVynUSB3 {

// The maker's vendor ID and the product-ID list of every camera family that
// has one: the configuration behind camera discovery and the family filter.
// The built-in set is synthetic (for the simulator and tests); real hardware
// uses a file named by the environment variable VYNUSB3_PRODUCT_TABLES:
//
//   # comment
//   vendor 0x1234
//   family 5 0x0101 0x0102     (a family may have several lines)
//
// Numbers are decimal or 0x-hexadecimal, 1 to 0xFFFF; `vendor` appears once;
// families without a line have an empty list.
class ProductTables {
public:
    static constexpr const char* EnvironmentVariable = "VYNUSB3_PRODUCT_TABLES";
    // The family codes that have a product-ID list.
    static constexpr std::array<uint32_t, 23> ListedFamilies{5,  6,  7,  8,  9,  10, 11, 12, 13, 15, 16, 17,
                                                             18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28};

    // The synthetic built-in set.
    static const ProductTables& Default();
    // Raises an Exception naming the source, the line and the fault.
    static ProductTables Parse(std::string_view text, const std::string& sourceName);
    static ProductTables LoadFile(const std::string& path);
    // The file that the environment variable names now, or the built-in set
    // when it is unset or empty.
    static ProductTables FromEnvironment();
    // FromEnvironment, read once per process; a faulty file raises its
    // error on every call.
    static const ProductTables& Current();

    uint16_t GetVendorId() const noexcept { return vendorId_; }
    // In file order; empty for a family code without a list.
    const std::vector<uint16_t>& GetProductIds(uint32_t familyCode) const noexcept;
    static bool HasList(uint32_t familyCode) noexcept;
    // The product ID stands in at least one list.
    bool IsKnownProduct(uint16_t productId) const noexcept;

private:
    static constexpr size_t kCodeCount = 29;
    uint16_t vendorId_ = 0;
    std::array<std::vector<uint16_t>, kCodeCount> lists_;
};

// The identities of the built-in set.
namespace SyntheticIds {
inline constexpr uint16_t VendorId = 0xFEED;
// One product ID per family list.
constexpr uint16_t ProductIdOfFamily(uint32_t familyCode) noexcept
{
    return static_cast<uint16_t>(0x0100 + familyCode);
}
// Stands in the lists of family 8 and family 10.
inline constexpr uint16_t SharedProductId = 0x0130;
// A product of the vendor that stands in no list.
inline constexpr uint16_t UnknownProductId = 0x01FF;
// A device of another vendor that uses the same driver.
inline constexpr uint16_t ForeignVendorId = 0xFEEF;
inline constexpr uint16_t ForeignProductId = ProductIdOfFamily(5);
} // namespace SyntheticIds

} // namespace CVynUSB3
