/*
 * Translates libusb results into the USB layer's error numbers: UsbErrorOfLibusb maps the return
 * codes of ordinary calls, and UsbErrorOfTransferStatus maps the status a transfer completes with.
 * Codes with no case of their own become GeneralFailure. For a transfer, a device already known to
 * be gone turns a cancellation or any unlisted failure into DeviceNotConnected.
 */
#include "platform/usb/libusb/LibusbErrors.h"

#include "platform/usb/UsbTypes.h"

namespace CVynUSB3::Platform {

uint32_t UsbErrorOfLibusb(int libusbError) noexcept
{
    switch (libusbError) {
    case LIBUSB_SUCCESS:
        return UsbError::Success;
    case LIBUSB_ERROR_ACCESS:
        return UsbError::AccessDenied;
    case LIBUSB_ERROR_BUSY:
        return UsbError::Busy;
    case LIBUSB_ERROR_NO_DEVICE:
    // NOT_FOUND shares the NO_DEVICE result, so callers see either one as a disconnected device.
    case LIBUSB_ERROR_NOT_FOUND:
        return UsbError::DeviceNotConnected;
    case LIBUSB_ERROR_NO_MEM:
        return UsbError::NotEnoughMemory;
    case LIBUSB_ERROR_TIMEOUT:
        return UsbError::Timeout;
    case LIBUSB_ERROR_INVALID_PARAM:
        return UsbError::InvalidParameter;
    case LIBUSB_ERROR_INTERRUPTED:
        return UsbError::OperationAborted;
    default:
        return UsbError::GeneralFailure; // I/O errors, stalls, overflows
    }
}

uint32_t UsbErrorOfTransferStatus(libusb_transfer_status status, bool deviceGone) noexcept
{
    switch (status) {
    case LIBUSB_TRANSFER_COMPLETED:
        return UsbError::Success;
    case LIBUSB_TRANSFER_CANCELLED:
        return deviceGone ? UsbError::DeviceNotConnected : UsbError::OperationAborted;
    case LIBUSB_TRANSFER_NO_DEVICE:
        return UsbError::DeviceNotConnected;
    case LIBUSB_TRANSFER_TIMED_OUT:
        return UsbError::Timeout;
    // Only this case and the cancelled case consult deviceGone, so a timeout stays a timeout even
    // after removal.
    default:
        return deviceGone ? UsbError::DeviceNotConnected : UsbError::GeneralFailure; // error, stall, overflow
    }
}

} // namespace CVynUSB3::Platform
