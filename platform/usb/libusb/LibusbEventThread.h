#pragma once

#include "platform/usb/libusb/LibusbSession.h"

#include <atomic>
#include <functional>
#include <thread>

namespace CVynUSB3::Platform {

// The one thread that drives libusb ("VynUsbEvents"): transfer completions
// and hot-plug callbacks run on it. Between rounds it closes buried handles
// and runs `betweenRounds` (the backend's rescan), outside any libusb call.
class LibusbEventThread {
public:
    LibusbEventThread(LibusbSession& session, std::function<void()> betweenRounds);
    // Stops and joins; the session's transfers must have completed.
    ~LibusbEventThread();
    LibusbEventThread(const LibusbEventThread&) = delete;
    LibusbEventThread& operator=(const LibusbEventThread&) = delete;

    // Ends the current round soon, so that the work between rounds runs.
    void Wake();

private:
    void Run();

    LibusbSession& session_;
    std::function<void()> betweenRounds_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace CVynUSB3::Platform
