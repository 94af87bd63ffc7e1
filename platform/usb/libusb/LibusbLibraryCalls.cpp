/*
 * Implements the LibusbCalls interface by forwarding each call unchanged to the matching libusb
 * function, and hands it out through MakeLibusbLibraryCalls. The session and the event thread
 * reach libusb through this interface, as Calls(). Return codes pass back untranslated, for
 * UsbErrorOfLibusb to map.
 */
#include "platform/usb/libusb/LibusbCalls.h"

namespace CVynUSB3::Platform {
namespace {

// It lives in an anonymous namespace and is final, so outside code only ever holds it as a
// LibusbCalls.
class LibraryCalls final : public LibusbCalls {
public:
    int Init(libusb_context** context) override { return libusb_init(context); }
    void Exit(libusb_context* context) override { libusb_exit(context); }
    // This asks the library as a whole rather than a context, so no Init is needed before it.
    bool HasHotplug() override { return libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG) != 0; }

    ssize_t GetDeviceList(libusb_context* context, libusb_device*** list) override
    {
        return libusb_get_device_list(context, list);
    }
    // The argument 1 makes libusb drop the list's reference on every device in it. A device kept
    // after this call needs its own RefDevice taken beforehand.
    void FreeDeviceList(libusb_device** list) override { libusb_free_device_list(list, 1); }
    // libusb_ref_device returns its argument, so the result is the same pointer carrying one more
    // reference.
    libusb_device* RefDevice(libusb_device* device) override { return libusb_ref_device(device); }
    void UnrefDevice(libusb_device* device) override { libusb_unref_device(device); }
    int GetDeviceDescriptor(libusb_device* device, libusb_device_descriptor* descriptor) override
    {
        return libusb_get_device_descriptor(device, descriptor);
    }
    uint8_t GetBusNumber(libusb_device* device) override { return libusb_get_bus_number(device); }
    uint8_t GetDeviceAddress(libusb_device* device) override { return libusb_get_device_address(device); }
    int GetPortNumbers(libusb_device* device, uint8_t* numbers, int length) override
    {
        // The result is the number of port entries filled, or LIBUSB_ERROR_OVERFLOW when length is
        // too small for the device's depth.
        return libusb_get_port_numbers(device, numbers, length);
    }

    // On success libusb fills handle. The handle must later go through Close, which the session
    // does on the event thread for buried handles.
    int Open(libusb_device* device, libusb_device_handle** handle) override { return libusb_open(device, handle); }
    void Close(libusb_device_handle* handle) override { libusb_close(handle); }
    int GetDescriptor(libusb_device_handle* handle, uint8_t type, uint8_t index, unsigned char* data,
                      int length) override
    {
        return libusb_get_descriptor(handle, type, index, data, length);
    }
    int GetStringDescriptor(libusb_device_handle* handle, uint8_t index, uint16_t language, unsigned char* data,
                            int length) override
    {
        return libusb_get_string_descriptor(handle, index, language, data, length);
    }
    int SetAutoDetachKernelDriver(libusb_device_handle* handle, int enable) override
    {
        return libusb_set_auto_detach_kernel_driver(handle, enable);
    }
    int ClaimInterface(libusb_device_handle* handle, int interfaceNumber) override
    {
        return libusb_claim_interface(handle, interfaceNumber);
    }
    int ReleaseInterface(libusb_device_handle* handle, int interfaceNumber) override
    {
        return libusb_release_interface(handle, interfaceNumber);
    }
    int SetInterfaceAltSetting(libusb_device_handle* handle, int interfaceNumber, int altSetting) override
    {
        return libusb_set_interface_alt_setting(handle, interfaceNumber, altSetting);
    }
    int ResetDevice(libusb_device_handle* handle) override { return libusb_reset_device(handle); }
    int ClearHalt(libusb_device_handle* handle, unsigned char endpoint) override
    {
        return libusb_clear_halt(handle, endpoint);
    }

    libusb_transfer* AllocTransfer(int isoPackets) override { return libusb_alloc_transfer(isoPackets); }
    void FreeTransfer(libusb_transfer* transfer) override { libusb_free_transfer(transfer); }
    int SubmitTransfer(libusb_transfer* transfer) override { return libusb_submit_transfer(transfer); }
    int CancelTransfer(libusb_transfer* transfer) override { return libusb_cancel_transfer(transfer); }

    int HandleEventsTimeout(libusb_context* context, timeval* timeout) override
    {
        // A null completion flag means the call returns after handling events, when the timeout
        // passes or when InterruptEventHandler wakes it.
        return libusb_handle_events_timeout_completed(context, timeout, nullptr);
    }
    // This makes a HandleEventsTimeout blocked on the same context return early;
    // LibusbEventThread::Wake relies on it.
    void InterruptEventHandler(libusb_context* context) override { libusb_interrupt_event_handler(context); }

    int HotplugRegisterCallback(libusb_context* context, int events, int flags, int vendorId, int productId,
                                int deviceClass, libusb_hotplug_callback_fn callback, void* userData,
                                libusb_hotplug_callback_handle* handle) override
    {
        // Hot-plug callbacks registered here run inside event handling, so they run on whichever
        // thread calls HandleEventsTimeout.
        return libusb_hotplug_register_callback(context, events, flags, vendorId, productId, deviceClass, callback,
                                                userData, handle);
    }
    void HotplugDeregisterCallback(libusb_context* context, libusb_hotplug_callback_handle handle) override
    {
        libusb_hotplug_deregister_callback(context, handle);
    }
};

} // namespace

std::shared_ptr<LibusbCalls> MakeLibusbLibraryCalls()
{
    // The class has no fields, so sharing one instance through the shared_ptr costs nothing.
    return std::make_shared<LibraryCalls>();
}

} // namespace CVynUSB3::Platform
