#include "video/PolarizedOutput.h"

#include <array>

namespace CVynUSB3 {

const wchar_t* PolarizedOutputText(PolarizedOutput output) noexcept
{
    static constexpr std::array<const wchar_t*, kPolarizedOutputCount> kTexts{
        L"Pixel0",  L"Pixel45", L"Pixel90", L"Pixel135", L"ReflectionRemove", L"Stokes0",    L"Stokes1",
        L"Stokes2", L"DOLP",    L"AOLP",    L"AOLPRGB",  L"AOLPDOLP",         L"AOLPDOLPS0", L"VirtualAngle"};
    const auto id = static_cast<uint32_t>(output);
    return id < kTexts.size() ? kTexts[id] : L"";
}

} // namespace CVynUSB3
