/*
 * Owns one libusb context from construction to destruction and keeps three registries beside it.
 * The first is a multimap from device to open connections, which MarkGone walks. The second is a
 * queue of handles with their transfers, which CloseBuried releases. The third holds advice texts
 * keyed by error number. Each registry has its own mutex, so marking, burying and advice lookups
 * never wait on one another.
 */
#include "platform/usb/libusb/LibusbSession.h"

#include "platform/usb/libusb/LibusbConnection.h"

#include <utility>

namespace CVynUSB3::Platform {

LibusbSession::LibusbSession(std::shared_ptr<LibusbCalls> calls) : calls_(std::move(calls))
{
    initError_ = calls_->Init(&context_);
    // After a failed Init, context_ is null and initError_ is nonzero; IsReady then reports false
    // and the destructor skips Exit.
    if (initError_ != 0)
        context_ = nullptr;
}

LibusbSession::~LibusbSession()
{
    // Buried handles belong to the context, so they are closed before Exit ends it.
    CloseBuried();
    if (initError_ == 0)
        calls_->Exit(context_);
}

void LibusbSession::Register(libusb_device* device, LibusbConnection* connection)
{
    std::lock_guard lock(connectionsMutex_);
    connections_.emplace(device, connection);
}

void LibusbSession::Unregister(libusb_device* device, LibusbConnection* connection)
{
    std::lock_guard lock(connectionsMutex_);
    // Several connections may share a device. Only the entry naming this connection is erased, and
    // an unknown pair is ignored.
    auto [first, last] = connections_.equal_range(device);
    for (auto it = first; it != last; ++it) {
        if (it->second == connection) {
            connections_.erase(it);
            return;
        }
    }
}

void LibusbSession::MarkGone(libusb_device* device)
{
    // Under the registry lock, so that no connection is destroyed meanwhile.
    std::lock_guard lock(connectionsMutex_);
    auto [first, last] = connections_.equal_range(device);
    for (auto it = first; it != last; ++it)
        it->second->MarkGone();
}

void LibusbSession::Bury(libusb_device_handle* handle, std::vector<libusb_transfer*> transfers)
{
    std::lock_guard lock(buriedMutex_);
    buried_.push_back({handle, std::move(transfers)});
}

void LibusbSession::CloseBuried()
{
    std::vector<Buried> buried;
    {
        std::lock_guard lock(buriedMutex_);
        // Swapping the queue out lets the frees and closes run without buriedMutex_, so a
        // concurrent Bury is never held up. Anything buried meanwhile waits for the next call.
        buried.swap(buried_);
    }
    for (Buried& entry : buried) {
        for (libusb_transfer* transfer : entry.transfers)
            calls_->FreeTransfer(transfer);
        // The transfers are freed before their handle is closed.
        calls_->Close(entry.handle);
    }
}

void LibusbSession::SetAdvice(uint32_t error, std::wstring text)
{
    std::lock_guard lock(adviceMutex_);
    advice_[error] = std::move(text);
}

std::wstring LibusbSession::GetAdvice(uint32_t error) const
{
    std::lock_guard lock(adviceMutex_);
    auto it = advice_.find(error);
    return it != advice_.end() ? it->second : std::wstring();
}

} // namespace CVynUSB3::Platform
