#pragma once

#include "platform/usb/libusb/LibusbCalls.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace VynTest {

// A device on the fake bus.
struct FakeUsbDevice {
    uint16_t vendorId = 0xFEED;
    uint16_t productId = 0x0105;
    uint16_t bcdUsb = 0x0300;
    std::vector<uint8_t> configuration; // raw configuration descriptor
    std::u16string manufacturer = u"Vyn";
    std::u16string product = u"VYN-CAM";
    std::u16string serialNumber = u"SN0001";
    uint8_t bus = 1;
    uint8_t port = 1;
    int openError = 0;  // what libusb_open answers, e.g. LIBUSB_ERROR_ACCESS
    int claimError = 0; // what libusb_claim_interface answers, e.g. LIBUSB_ERROR_BUSY
};

// An in-process libusb: devices are plugged and unplugged by the test,
// transfers stay in flight until the test completes them, and completions
// and hot-plug callbacks run inside HandleEventsTimeout on the backend's
// event thread, as libusb runs them.
class FakeLibusb final : public CVynUSB3::Platform::LibusbCalls {
public:
    explicit FakeLibusb(bool hotplug = true) : hotplug_(hotplug) {}
    ~FakeLibusb() override;

    // Test side.
    int Plug(FakeUsbDevice device); // returns the device's id
    // Removes the device. Like the kernel, libusb ends its transfers in flight
    // with LIBUSB_TRANSFER_NO_DEVICE; `endsTransfers` false leaves them
    // pending, as a slow host controller might.
    void Unplug(int id, bool endsTransfers = true);
    // The oldest transfer in flight on that endpoint, waiting up to 5 s for one.
    libusb_transfer* WaitForInFlight(uint8_t endpoint);
    void Complete(libusb_transfer* transfer, libusb_transfer_status status, std::span<const uint8_t> data = {});
    // Each packet's data lands at the start of that packet's slot.
    void CompleteIso(libusb_transfer* transfer, const std::vector<std::vector<uint8_t>>& packets);
    // Cancels are accepted but the transfers are given back only on ReleaseCancels.
    void HoldCancels();
    void ReleaseCancels();
    void FailSubmits(int error);

    size_t InFlightCount() const;
    int CancelRequests() const;
    int TransfersAllocated() const; // ever
    int LiveTransfers() const;
    int OpenHandles() const;
    int DeviceReferences() const; // held outside the device lists
    int ClaimedInterface(int id) const; // -1 when none
    int AltSetting(int id) const;

    // libusb side.
    int Init(libusb_context** context) override;
    void Exit(libusb_context* context) override;
    bool HasHotplug() override { return hotplug_; }
    ssize_t GetDeviceList(libusb_context* context, libusb_device*** list) override;
    void FreeDeviceList(libusb_device** list) override;
    libusb_device* RefDevice(libusb_device* device) override;
    void UnrefDevice(libusb_device* device) override;
    int GetDeviceDescriptor(libusb_device* device, libusb_device_descriptor* descriptor) override;
    uint8_t GetBusNumber(libusb_device* device) override;
    uint8_t GetDeviceAddress(libusb_device* device) override;
    int GetPortNumbers(libusb_device* device, uint8_t* numbers, int length) override;
    int Open(libusb_device* device, libusb_device_handle** handle) override;
    void Close(libusb_device_handle* handle) override;
    int GetDescriptor(libusb_device_handle* handle, uint8_t type, uint8_t index, unsigned char* data,
                      int length) override;
    int GetStringDescriptor(libusb_device_handle* handle, uint8_t index, uint16_t language, unsigned char* data,
                            int length) override;
    int SetAutoDetachKernelDriver(libusb_device_handle*, int) override { return 0; }
    int ClaimInterface(libusb_device_handle* handle, int interfaceNumber) override;
    int ReleaseInterface(libusb_device_handle* handle, int interfaceNumber) override;
    int SetInterfaceAltSetting(libusb_device_handle* handle, int interfaceNumber, int altSetting) override;
    int ResetDevice(libusb_device_handle* handle) override;
    int ClearHalt(libusb_device_handle* handle, unsigned char endpoint) override;
    libusb_transfer* AllocTransfer(int isoPackets) override;
    void FreeTransfer(libusb_transfer* transfer) override;
    int SubmitTransfer(libusb_transfer* transfer) override;
    int CancelTransfer(libusb_transfer* transfer) override;
    int HandleEventsTimeout(libusb_context* context, timeval* timeout) override;
    void InterruptEventHandler(libusb_context* context) override;
    int HotplugRegisterCallback(libusb_context* context, int events, int flags, int vendorId, int productId,
                                int deviceClass, libusb_hotplug_callback_fn callback, void* userData,
                                libusb_hotplug_callback_handle* handle) override;
    void HotplugDeregisterCallback(libusb_context* context, libusb_hotplug_callback_handle handle) override;

private:
    struct Device {
        int id;
        FakeUsbDevice spec;
        uint8_t address;
        bool present = true;
        int claimed = -1;
        int altSetting = 0;
    };
    struct Handle {
        Device* device;
    };
    static Device& DeviceOf(libusb_device* device) { return *reinterpret_cast<Device*>(device); }
    static Handle& HandleOf(libusb_device_handle* handle) { return *reinterpret_cast<Handle*>(handle); }
    void GiveBackLocked(libusb_transfer* transfer, libusb_transfer_status status);
    void QueueHotplugLocked(Device& device, libusb_hotplug_event event);
    bool RemoveInFlightLocked(libusb_transfer* transfer);

    const bool hotplug_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<Device>> devices_;
    std::vector<std::unique_ptr<Handle>> handles_;
    std::deque<libusb_transfer*> inFlight_;
    std::vector<libusb_transfer*> heldCancels_;
    bool holdCancels_ = false;
    std::deque<std::function<void()>> events_; // run on the event thread
    bool interrupted_ = false;
    int submitError_ = 0;
    int cancelRequests_ = 0;
    int transfersAllocated_ = 0;
    int liveTransfers_ = 0;
    int references_ = 0;
    uint8_t nextAddress_ = 2;
    libusb_hotplug_callback_fn hotplugCallback_ = nullptr;
    void* hotplugUserData_ = nullptr;
    int context_ = 0; // its address is the context
};

} // namespace VynTest
