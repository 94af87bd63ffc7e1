/*
 * Maps PolarizedOutput values to their names and back through one table indexed by the enum value,
 * so the table's order must follow the enum's numbering.
 */
#include "video/PolarizedOutput.h"

#include "core/Exception.h"

#include <array>
#include <cwchar>

namespace CVynUSB3 {

namespace {

constexpr std::array<const wchar_t*, kPolarizedOutputCount> kPolarizedOutputTexts{
    L"Pixel0",  L"Pixel45", L"Pixel90", L"Pixel135", L"ReflectionRemove", L"Stokes0",    L"Stokes1",
    L"Stokes2", L"DOLP",    L"AOLP",    L"AOLPRGB",  L"AOLPDOLP",         L"AOLPDOLPS0", L"VirtualAngle"};

} // namespace

const wchar_t* PolarizedOutputText(PolarizedOutput output) noexcept
{
    const auto id = static_cast<uint32_t>(output);
    // An out-of-range id gives the empty text rather than throwing, which keeps the function
    // noexcept.
    return id < kPolarizedOutputTexts.size() ? kPolarizedOutputTexts[id] : L"";
}

PolarizedOutput PolarizedOutputFromText(const wchar_t* text)
{
    // A null text skips the loop and reaches the throw.
    for (uint32_t id = 0; text != nullptr && id < kPolarizedOutputTexts.size(); ++id)
        if (std::wcscmp(text, kPolarizedOutputTexts[id]) == 0)
            return static_cast<PolarizedOutput>(id);
    throw ArgumentException::FromSentence(L"Invalid PolarizedOutput id.");
}

} // namespace CVynUSB3
