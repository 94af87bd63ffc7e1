#pragma once

#include "core/Exception.h"

#include <gtest/gtest.h>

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

// The same in UTF-8.
template <class F>
std::string Utf8MessageOf(F&& action)
{
    try {
        action();
    } catch (const CVynUSB3::Exception& error) {
        return error.what();
    }
    return "(no error)";
}

// Runs the body and checks that it raises `Error` with this message.
template <class Error, class Body>
void ExpectError(Body&& body, const wchar_t* message)
{
    try {
        body();
        ADD_FAILURE() << "no error";
    } catch (const Error& error) {
        EXPECT_STREQ(error.GetMessage(), message);
    }
}

} // namespace VynTestSupport
