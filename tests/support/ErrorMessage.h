#pragma once

#include "core/Exception.h"

#include <string>

namespace VynTestSupport {

// The message of the library error that `action` raises, or "(no error)".
template <class F>
std::wstring MessageOf(F&& action)
{
    try {
        action();
    } catch (const CVynUSB3::Exception& error) {
        return error.GetMessage();
    }
    return L"(no error)";
}

} // namespace VynTestSupport
