/*
 * Turns the flip and rotation enums into their names; a value outside the four enumerators falls
 * past the switch and yields an empty string, never null.
 */
#include "imaging/Orientation.h"

namespace CVynUSB3 {

const wchar_t* ToText(FlipMode mode) noexcept
{
    switch (mode) {
    case FlipMode::None: return L"None";
    case FlipMode::Horizontal: return L"Horizontal";
    case FlipMode::Vertical: return L"Vertical";
    case FlipMode::Diagonal: return L"Diagonal";
    }
    return L"";
}

const wchar_t* ToText(RotateMode mode) noexcept
{
    switch (mode) {
    case RotateMode::None: return L"None";
    case RotateMode::R90: return L"R90";
    case RotateMode::R180: return L"R180";
    case RotateMode::R270: return L"R270";
    }
    return L"";
}

} // namespace CVynUSB3
