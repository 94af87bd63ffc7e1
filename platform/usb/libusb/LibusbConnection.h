#pragma once

#include "platform/usb/UsbBackend.h"
#include "platform/usb/libusb/LibusbSession.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace CVynUSB3::Platform {

// One opened device (camera port) on libusb: its claimed interface and its
// asynchronous transfers, which complete on the backend's event thread.
// libusb transfer objects are kept and reused, so steady streaming
// allocates none.
class LibusbConnection final : public UsbPortConnection {
public:
    // Opens, reads the descriptors and claims the first interface. Null with
    // `error` set when it fails; failures the user can mend leave a text in
    // the session.
    static std::unique_ptr<LibusbConnection> Open(const std::shared_ptr<LibusbSession>& session,
                                                  libusb_device* device, uint32_t& error);
    ~LibusbConnection() override;

    UsbDeviceDescription Describe() const override;
    bool IsGone() const noexcept override;
    uint8_t GetAltSetting() const override;
    uint32_t SetAltSetting(uint8_t altSetting) override;
    uint32_t ResetPort() override;
    uint32_t Submit(const std::shared_ptr<UsbTransferRequest>& request) override;
    void Cancel(const UsbTransferRequest& request) override;
    uint32_t ClearHalt(uint8_t endpointAddress) override;

    // The device was removed: every call fails from now on and the transfers
    // in flight are cancelled, in case libusb does not end them itself.
    void MarkGone();

private:
    struct Slot {
        LibusbConnection* owner;
        libusb_transfer* transfer;
        int isoCapacity; // filling a transfer overwrites its packet count
        std::shared_ptr<UsbTransferRequest> request; // set while in flight
    };

    LibusbConnection(std::shared_ptr<LibusbSession> session, libusb_device* device, libusb_device_handle* handle,
                     uint8_t interfaceNumber, UsbDeviceDescription description, std::string node);
    static void LIBUSB_CALL OnTransferDone(libusb_transfer* transfer);
    void Finish(Slot& slot) noexcept;
    // A free slot with room for that many isochronous packets; null when out of memory.
    Slot* TakeSlotLocked(int isoPackets);
    uint32_t FailLocked(int libusbError);

    const std::shared_ptr<LibusbSession> session_;
    libusb_device* const device_;
    libusb_device_handle* const handle_;
    const uint8_t interfaceNumber_;
    const UsbDeviceDescription description_;
    const std::string node_;

    mutable std::mutex mutex_;
    bool gone_ = false;
    uint8_t altSetting_ = 0;
    std::vector<std::unique_ptr<Slot>> slots_;
};

} // namespace CVynUSB3::Platform
