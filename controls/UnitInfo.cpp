/*
 * Decodes a camera unit code into base, exponent and unit symbol, then derives a numeric
 * multiplier and a display text from them. The display text splits the exponent into a decimal or
 * binary prefix and a power-of-base coefficient. Both constructors fill the fields and call
 * Compose, so every object carries its multiplier and text from construction on.
 */
#include "controls/UnitInfo.h"

#include "core/Exception.h"
#include "core/StringUtils.h"

#include <array>

namespace CVynUSB3 {

namespace {

constexpr std::array<const wchar_t*, UnitInfo::kTypeCount> kUnitSymbols = {
    L"", L"B", L"b", L"s", L"Hz", L"\u00B0C", L"Px",
};

// Index 8 is the empty prefix; "u" stands for micro.
constexpr std::array<const wchar_t*, 17> kDecimalPrefixes = {
    L"y", L"z", L"a", L"f", L"p", L"n", L"u", L"m", L"", L"k", L"M", L"G", L"T", L"P", L"E", L"Z", L"Y",
};

constexpr std::array<const wchar_t*, 9> kBinaryPrefixes = {
    L"", L"Ki", L"Mi", L"Gi", L"Ti", L"Pi", L"Ei", L"Zi", L"Yi",
};

const wchar_t* UnitSymbol(uint32_t type)
{
    // Checked before indexing because the code's type field has four bits, so values 7 to 15 can
    // reach here.
    if (type >= UnitInfo::kTypeCount)
        throw InvalidOperationException(L"Unsupported unit type.");
    return kUnitSymbols[type];
}

// Division rounded towards minus infinity.
int FloorDivide(int dividend, int divisor)
{
    const int quotient = dividend / divisor;
    // C++ division truncates towards zero, so a negative exponent with a remainder is moved one
    // prefix lower to keep the coefficient at 1 or more: -4 / 3 gives -1, corrected to -2.
    return (dividend % divisor != 0 && dividend < 0) ? quotient - 1 : quotient;
}

} // namespace

UnitInfo::UnitInfo() : UnitInfo(0u) {}

UnitInfo::UnitInfo(uint32_t code, float factor)
    : base_((code & (1u << 12)) != 0 ? 2 : 10), exponent_(static_cast<int8_t>(code & 0xFF)), factor_(factor),
      unit_(UnitSymbol((code >> 8) & 0xF))
{
    Compose();
}

UnitInfo::UnitInfo(bool binary, int8_t exponent, uint32_t type, float factor)
    : base_(binary ? 2 : 10), exponent_(exponent), factor_(factor), unit_(UnitSymbol(type))
{
    Compose();
}

void UnitInfo::Compose()
{
    const bool binary = base_ == 2;
    multiplier_ = 1.0;
    for (int i = 0; i < exponent_; ++i)
        multiplier_ *= base_;
    for (int i = 0; i > exponent_; --i)
        multiplier_ /= base_;

    // One prefix step is 2^10 or 10^3; what is left over goes into the coefficient.
    const int step = binary ? 10 : 3;
    // Exponent -4 in base 10 gives prefix step -2 and remainder -4 - (-6) = 2, so the coefficient
    // is 100, the prefix index 6 and the display "100 us"; binary exponent 20 with type 1 gives "1
    // MiB".
    const int prefixStep = FloorDivide(exponent_, step);
    const int remainder = exponent_ - prefixStep * step;
    int coefficient = 1;
    for (int i = 0; i < remainder; ++i)
        coefficient *= base_;

    String display = StringUtils::Format(L"%d", coefficient);
    if (factor_ != 1.0f)
        display = StringUtils::Format(L"%.3f * %s", factor_, display);

    const int prefixIndex = binary ? prefixStep : prefixStep + 8;
    const int prefixCount = binary ? static_cast<int>(kBinaryPrefixes.size()) : static_cast<int>(kDecimalPrefixes.size());
    // Decimal exponents -24 to 26 and binary exponents 0 to 89 fit the tables; any negative binary
    // exponent lands below index 0.
    if (prefixIndex < 0 || prefixIndex >= prefixCount)
        throw InvalidOperationException(L"Unsupported unit dimension.");
    const String symbol = String(binary ? kBinaryPrefixes[prefixIndex] : kDecimalPrefixes[prefixIndex]) + unit_;
    if (!symbol.IsEmpty())
        display = StringUtils::Format(L"%s %s", display, symbol);

    display_ = display;
    // The factor is folded in last, so exponent -3 with factor 0.5 gives a multiplier of 0.0005.
    multiplier_ *= factor_;
}

} // namespace CVynUSB3
