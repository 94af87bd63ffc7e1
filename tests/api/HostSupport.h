#pragma once

// Helpers of the host suites (public headers only).

#include "VynUSB3/VynUSB3.h"

#include <gtest/gtest.h>

#include <string>

namespace VynHostTest {

// The message of what `call` raised as `Error`; empty when it raised nothing.
template <class Error, class Call>
std::string Raised(Call call)
{
    try {
        call();
    } catch (const Error& error) {
        return error.what();
    }
    return {};
}

// A suite on another simulated camera than the default one, which the
// suites after it get back.
template <VynUSB3::UsbBackend Choice>
class WithSimulatedCamera : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(VynUSB3::SelectUsbBackend(Choice), Choice); }
    static void TearDownTestSuite() { VynUSB3::SelectUsbBackend(VynUSB3::UsbBackend::Simulated); }
};

} // namespace VynHostTest
