#pragma once

#include <libusb.h>

#include <memory>

namespace CVynUSB3::Platform {

// The libusb functions the backend uses, behind one small interface: the
// real library in a program, an in-process fake in tests (transfers,
// completions, removal and hot-plug without hardware). Each call means what
// the libusb function of the same name means.
class LibusbCalls {
public:
    virtual ~LibusbCalls() = default;

    virtual int Init(libusb_context** context) = 0;
    virtual void Exit(libusb_context* context) = 0;
    virtual bool HasHotplug() = 0;

    virtual ssize_t GetDeviceList(libusb_context* context, libusb_device*** list) = 0;
    // Frees the list and drops the reference it holds on each device.
    virtual void FreeDeviceList(libusb_device** list) = 0;
    virtual libusb_device* RefDevice(libusb_device* device) = 0;
    virtual void UnrefDevice(libusb_device* device) = 0;
    virtual int GetDeviceDescriptor(libusb_device* device, libusb_device_descriptor* descriptor) = 0;
    virtual uint8_t GetBusNumber(libusb_device* device) = 0;
    virtual uint8_t GetDeviceAddress(libusb_device* device) = 0;
    virtual int GetPortNumbers(libusb_device* device, uint8_t* numbers, int length) = 0;

    virtual int Open(libusb_device* device, libusb_device_handle** handle) = 0;
    virtual void Close(libusb_device_handle* handle) = 0;
    virtual int GetDescriptor(libusb_device_handle* handle, uint8_t type, uint8_t index, unsigned char* data,
                              int length) = 0;
    virtual int GetStringDescriptor(libusb_device_handle* handle, uint8_t index, uint16_t language,
                                    unsigned char* data, int length) = 0;
    virtual int SetAutoDetachKernelDriver(libusb_device_handle* handle, int enable) = 0;
    virtual int ClaimInterface(libusb_device_handle* handle, int interfaceNumber) = 0;
    virtual int ReleaseInterface(libusb_device_handle* handle, int interfaceNumber) = 0;
    virtual int SetInterfaceAltSetting(libusb_device_handle* handle, int interfaceNumber, int altSetting) = 0;
    virtual int ResetDevice(libusb_device_handle* handle) = 0;
    virtual int ClearHalt(libusb_device_handle* handle, unsigned char endpoint) = 0;

    virtual libusb_transfer* AllocTransfer(int isoPackets) = 0;
    virtual void FreeTransfer(libusb_transfer* transfer) = 0;
    virtual int SubmitTransfer(libusb_transfer* transfer) = 0;
    virtual int CancelTransfer(libusb_transfer* transfer) = 0;

    virtual int HandleEventsTimeout(libusb_context* context, timeval* timeout) = 0;
    // Makes a HandleEventsTimeout in progress return soon.
    virtual void InterruptEventHandler(libusb_context* context) = 0;

    virtual int HotplugRegisterCallback(libusb_context* context, int events, int flags, int vendorId,
                                        int productId, int deviceClass, libusb_hotplug_callback_fn callback,
                                        void* userData, libusb_hotplug_callback_handle* handle) = 0;
    virtual void HotplugDeregisterCallback(libusb_context* context, libusb_hotplug_callback_handle handle) = 0;
};

// The libusb-1.0 library itself.
std::shared_ptr<LibusbCalls> MakeLibusbLibraryCalls();

} // namespace CVynUSB3::Platform
