#pragma once

#include "core/Signal.h"
#include "core/Thread.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace CVynUSB3 {

namespace Platform {
class UsbBackend;
}

// The process's hot-plug manager: a thread of its own ("Unnamed", normal
// priority) with a message queue that the USB layer's arrival and removal
// notifications feed. Each arrival or removal runs the installed callback on
// this thread (the camera-list refresh); other messages change nothing. A
// failure of the callback ends only that notification.
//
// Messages wait in the queue until a callback is installed, so that a change
// between the first enumeration and the installation of the refresh is not
// lost.
class USBManager {
public:
    enum class Message {
        DeviceArrival,
        DeviceRemoveComplete,
        // Any other device change the platform may report (a removal still
        // pending, a query): nothing to act on.
        OtherDeviceChange,
    };

    // Starts the thread, which subscribes to the backend's notifications;
    // when that set-up fails, raises Exception "USBManager::CreateWindow
    // failed" after the thread has ended.
    explicit USBManager(std::shared_ptr<Platform::UsbBackend> backend);
    // Ends the thread after the message it is handling; what is still queued
    // is dropped. Must not run on the manager's thread.
    ~USBManager();
    USBManager(const USBManager&) = delete;
    USBManager& operator=(const USBManager&) = delete;

    // Installs the callback; an empty one clears it. Clearing waits for a
    // callback running on the manager's thread to return (so the caller must
    // not hold what the callback waits for), except on that thread itself.
    void SetCallback(std::function<void()> callback);
    // Queues a message as the USB layer's notifications do.
    void Post(Message message);
    // Returns when every message posted before the call has been handled; at
    // once on the manager's thread and while no callback is installed.
    void Flush();
    bool IsManagerThread() const;

private:
    void Run();
    void Handle(Message message);

    std::shared_ptr<Platform::UsbBackend> backend_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Message> queue_;
    std::function<void()> callback_;
    bool callbackRunning_ = false;
    uint64_t posted_ = 0;
    uint64_t handled_ = 0;
    bool ended_ = false;
    bool quitting_ = false;
    bool setUpFailed_ = false;
    std::thread::id threadId_;
    Signal ready_{true, false};
    Thread thread_;
};

} // namespace CVynUSB3
