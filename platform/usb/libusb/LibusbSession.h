#pragma once

#include "platform/usb/libusb/LibusbCalls.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace CVynUSB3::Platform {

class LibusbConnection;

// One libusb context and what the backend's parts share about it: the open
// connections per device (so a removal reaches them), the handles waiting to
// be closed on the event thread, the texts explaining recent failures and the
// bytes in flight. Connections keep it alive, so the context ends last.
class LibusbSession {
public:
    // Raises nothing: check IsReady (libusb may fail to start, e.g. without /dev/bus/usb).
    explicit LibusbSession(std::shared_ptr<LibusbCalls> calls);
    ~LibusbSession(); // closes what is buried, then ends the context
    LibusbSession(const LibusbSession&) = delete;
    LibusbSession& operator=(const LibusbSession&) = delete;

    bool IsReady() const noexcept { return initError_ == 0; }
    int GetInitError() const noexcept { return initError_; }
    LibusbCalls& Calls() const noexcept { return *calls_; }
    libusb_context* Context() const noexcept { return context_; }

    void Register(libusb_device* device, LibusbConnection* connection);
    void Unregister(libusb_device* device, LibusbConnection* connection);
    // The device went away: its open connections fail from now on and end
    // their transfers.
    void MarkGone(libusb_device* device);

    // A handle and its transfer objects to release on the event thread, where
    // no completion callback of theirs can still be running inside libusb.
    void Bury(libusb_device_handle* handle, std::vector<libusb_transfer*> transfers);
    // Called by the event thread between rounds of event handling.
    void CloseBuried();

    void SetAdvice(uint32_t error, std::wstring text);
    std::wstring GetAdvice(uint32_t error) const;

    std::atomic<uint64_t>& BytesInFlight() noexcept { return bytesInFlight_; }

private:
    struct Buried {
        libusb_device_handle* handle;
        std::vector<libusb_transfer*> transfers;
    };

    std::shared_ptr<LibusbCalls> calls_;
    libusb_context* context_ = nullptr;
    int initError_ = 0;

    std::mutex connectionsMutex_;
    std::multimap<libusb_device*, LibusbConnection*> connections_;

    std::mutex buriedMutex_;
    std::vector<Buried> buried_;

    mutable std::mutex adviceMutex_;
    std::map<uint32_t, std::wstring> advice_;

    std::atomic<uint64_t> bytesInFlight_{0};
};

} // namespace CVynUSB3::Platform
