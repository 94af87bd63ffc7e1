#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace CVynUSB3::Testing {

// Polls until the condition holds or a generous limit passes; a test that
// needs it to hold then asserts on the result.
inline bool Eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace CVynUSB3::Testing
