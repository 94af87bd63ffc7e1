#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <pthread.h>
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

// For its scope, no new thread can be created: threads made with the default
// attributes ask for a stack the system cannot give.
class ThreadCreationRefused {
public:
    ThreadCreationRefused()
    {
        pthread_getattr_default_np(&attributes_);
        pthread_attr_getstacksize(&attributes_, &savedStackSize_);
        pthread_attr_setstacksize(&attributes_, std::size_t{1} << 45);
        pthread_setattr_default_np(&attributes_);
    }
    ~ThreadCreationRefused()
    {
        pthread_attr_setstacksize(&attributes_, savedStackSize_);
        pthread_setattr_default_np(&attributes_);
        pthread_attr_destroy(&attributes_);
    }
    ThreadCreationRefused(const ThreadCreationRefused&) = delete;
    ThreadCreationRefused& operator=(const ThreadCreationRefused&) = delete;

private:
    pthread_attr_t attributes_{};
    std::size_t savedStackSize_ = 0;
};

} // namespace CVynUSB3::Testing
