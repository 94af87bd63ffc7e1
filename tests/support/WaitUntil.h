#pragma once

#include <chrono>
#include <thread>

namespace VynTestSupport {

// Polls `condition` every millisecond until it holds (true) or `timeout`
// passes (false), so that a test waits no longer than its threads need.
template <class Condition>
bool WaitUntil(Condition condition, std::chrono::seconds timeout)
{
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace VynTestSupport
