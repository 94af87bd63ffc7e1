/*
 * Opens a libusb device into a connection and runs its asynchronous transfers. Open reads the
 * device and configuration descriptors, claims the interface found, and stores advice texts in the
 * session for permission and busy failures; HandleCloser closes the handle on every early return.
 * Each request goes into a reusable Slot holding one libusb_transfer whose user_data points back
 * to the slot, so OnTransferDone can reach the connection and Finish the request. mutex_ guards
 * gone_, altSetting_ and slots_, and the methods ending in Locked expect it held. The session's
 * BytesInFlight sums the lengths of submitted requests that have not yet finished.
 */
#include "platform/usb/libusb/LibusbConnection.h"

#include "platform/usb/UsbAccessAdvice.h"
#include "platform/usb/libusb/LibusbDeviceReading.h"
#include "platform/usb/libusb/LibusbErrors.h"

#include <climits>
#include <new>
#include <utility>

namespace CVynUSB3::Platform {
namespace {

// Closes a handle on every early return of Open.
struct HandleCloser {
    LibusbCalls& calls;
    libusb_device_handle* handle;
    ~HandleCloser()
    {
        if (handle != nullptr)
            calls.Close(handle);
    }
};

} // namespace

std::unique_ptr<LibusbConnection> LibusbConnection::Open(const std::shared_ptr<LibusbSession>& session,
                                                         libusb_device* device, uint32_t& error)
{
    LibusbCalls& calls = session->Calls();
    const std::string node = LibusbReading::DeviceNode(calls, device);
    libusb_device_handle* handle = nullptr;
    int result = calls.Open(device, &handle);
    // The advice names the device node, while the returned code still comes from UsbErrorOfLibusb.
    if (result == LIBUSB_ERROR_ACCESS)
        session->SetAdvice(UsbError::AccessDenied, UsbAccessAdvice::NoPermission(node));
    if (result != 0) {
        error = UsbErrorOfLibusb(result);
        return nullptr;
    }
    HandleCloser closer{calls, handle};

    libusb_device_descriptor descriptor{};
    result = calls.GetDeviceDescriptor(device, &descriptor);
    std::optional<UsbDescriptors::InterfaceLayout> layout;
    // The layout is read only after the device descriptor is. A failed descriptor read reports its
    // libusb error; a failed layout read reports GeneralFailure.
    if (result == 0)
        layout = LibusbReading::ReadLayout(calls, handle);
    if (!layout) {
        error = result != 0 ? UsbErrorOfLibusb(result) : UsbError::GeneralFailure;
        return nullptr;
    }
    // A kernel driver bound to the interface steps aside while we hold it.
    calls.SetAutoDetachKernelDriver(handle, 1);
    result = calls.ClaimInterface(handle, layout->interfaceNumber);
    if (result == LIBUSB_ERROR_BUSY)
        session->SetAdvice(UsbError::Busy, UsbAccessAdvice::ClaimedElsewhere(node));
    else if (result == LIBUSB_ERROR_ACCESS)
        session->SetAdvice(UsbError::AccessDenied, UsbAccessAdvice::NoPermission(node));
    if (result != 0) {
        error = UsbErrorOfLibusb(result);
        return nullptr;
    }

    UsbDeviceDescription description;
    description.identity = LibusbReading::ReadIdentity(calls, handle, descriptor);
    description.altSettings = std::move(layout->altSettings);
    // With nothrow, a failed allocation gives null instead of throwing, so the interface is
    // released below and the closer still closes the handle.
    std::unique_ptr<LibusbConnection> connection(new (std::nothrow) LibusbConnection(
        session, device, handle, layout->interfaceNumber, std::move(description), node));
    if (connection == nullptr) {
        calls.ReleaseInterface(handle, layout->interfaceNumber);
        error = UsbError::NotEnoughMemory;
        return nullptr;
    }
    closer.handle = nullptr; // the connection owns it now
    error = UsbError::Success;
    return connection;
}

// The connection takes its own device reference and registers itself with the session under that
// device.
LibusbConnection::LibusbConnection(std::shared_ptr<LibusbSession> session, libusb_device* device,
                                   libusb_device_handle* handle, uint8_t interfaceNumber,
                                   UsbDeviceDescription description, std::string node)
    : session_(std::move(session)), device_(session_->Calls().RefDevice(device)), handle_(handle),
      interfaceNumber_(interfaceNumber), description_(std::move(description)), node_(std::move(node))
{
    session_->Register(device_, this);
}

LibusbConnection::~LibusbConnection()
{
    // Unregistered first, so the session no longer reaches this connection while it is torn down.
    session_->Unregister(device_, this);
    LibusbCalls& calls = session_->Calls();
    calls.ReleaseInterface(handle_, interfaceNumber_);
    std::vector<libusb_transfer*> transfers;
    for (const auto& slot : slots_)
        transfers.push_back(slot->transfer);
    // The handle and every slot's transfer, including any still in flight, go to the session's
    // Bury instead of being closed or freed here.
    session_->Bury(handle_, std::move(transfers));
    calls.UnrefDevice(device_);
    // Wakes any HandleEventsTimeout in progress once the handle and transfers are with the
    // session.
    if (session_->Context() != nullptr)
        calls.InterruptEventHandler(session_->Context());
}

UsbDeviceDescription LibusbConnection::Describe() const
{
    return description_;
}

bool LibusbConnection::IsGone() const noexcept
{
    std::lock_guard lock(mutex_);
    return gone_;
}

uint8_t LibusbConnection::GetAltSetting() const
{
    std::lock_guard lock(mutex_);
    return altSetting_;
}

uint32_t LibusbConnection::SetAltSetting(uint8_t altSetting)
{
    std::lock_guard lock(mutex_);
    if (gone_)
        return UsbError::DeviceNotConnected;
    const int result = session_->Calls().SetInterfaceAltSetting(handle_, interfaceNumber_, altSetting);
    if (result != 0)
        return FailLocked(result);
    altSetting_ = altSetting;
    return UsbError::Success;
}

uint32_t LibusbConnection::ResetPort()
{
    std::lock_guard lock(mutex_);
    if (gone_)
        return UsbError::DeviceNotConnected;
    const int result = session_->Calls().ResetDevice(handle_);
    if (result == LIBUSB_ERROR_NOT_FOUND)
        gone_ = true; // it came back as another device: this handle is dead
    if (result != 0)
        return FailLocked(result);
    // After a successful reset the device is back at alternate setting 0, so the cached value
    // follows.
    altSetting_ = 0;
    return UsbError::Success;
}

uint32_t LibusbConnection::ClearHalt(uint8_t endpointAddress)
{
    std::lock_guard lock(mutex_);
    if (gone_)
        return UsbError::DeviceNotConnected;
    const int result = session_->Calls().ClearHalt(handle_, endpointAddress);
    return result != 0 ? FailLocked(result) : UsbError::Success;
}

// Expects mutex_ held. NO_DEVICE marks the connection gone, and once gone every failure reports
// DeviceNotConnected, so callers see one code for a removed device.
uint32_t LibusbConnection::FailLocked(int libusbError)
{
    if (libusbError == LIBUSB_ERROR_NO_DEVICE)
        gone_ = true;
    return gone_ ? UsbError::DeviceNotConnected : UsbErrorOfLibusb(libusbError);
}

LibusbConnection::Slot* LibusbConnection::TakeSlotLocked(int isoPackets)
{
    // A slot without a request is free. It is reused when its iso capacity suffices: a slot made
    // for 8 packets serves a 5-packet or a bulk (0-packet) request, while a 10-packet request gets
    // a new slot.
    for (const auto& slot : slots_) {
        if (slot->request == nullptr && slot->isoCapacity >= isoPackets)
            return slot.get();
    }
    slots_.reserve(slots_.size() + 1); // may throw before anything is allocated
    auto slot = std::make_unique<Slot>(Slot{this, nullptr, isoPackets, nullptr});
    slot->transfer = session_->Calls().AllocTransfer(isoPackets);
    // On failure the new slot frees itself and slots_ stays as it was.
    if (slot->transfer == nullptr)
        return nullptr;
    slots_.push_back(std::move(slot));
    return slots_.back().get();
}

uint32_t LibusbConnection::Submit(const std::shared_ptr<UsbTransferRequest>& request)
{
    const UsbEndpointDescriptor& endpoint = request->GetEndpoint();
    const size_t length = request->GetLength();
    // libusb takes lengths as int, so larger lengths are refused before the cast.
    if (length > static_cast<size_t>(INT_MAX))
        return UsbError::InvalidParameter;
    const bool isochronous = endpoint.type == UsbEndpointType::Isochronous;
    int packets = 0;
    if (isochronous) {
        if (endpoint.maxPacketSize == 0)
            return UsbError::InvalidParameter;
        // Rounds up: 10000 bytes at maxPacketSize 3072 gives 4 packets.
        packets = static_cast<int>((length + endpoint.maxPacketSize - 1) / endpoint.maxPacketSize);
    }

    // The checks above need no lock; mutex_ covers gone_ and slots_.
    std::lock_guard lock(mutex_);
    if (gone_)
        return UsbError::DeviceNotConnected;
    Slot* slot = TakeSlotLocked(packets);
    if (slot == nullptr)
        return UsbError::NotEnoughMemory;
    libusb_transfer* transfer = slot->transfer;
    unsigned char* buffer = request->GetBuffer();
    const int bytes = static_cast<int>(length);
    // No libusb time-out: the layer cancels when its own time-out passes.
    switch (endpoint.type) {
    case UsbEndpointType::Isochronous:
        libusb_fill_iso_transfer(transfer, handle_, endpoint.address, buffer, bytes, packets, &OnTransferDone, slot, 0);
        // Every service interval has its fixed slot in the buffer.
        libusb_set_iso_packet_lengths(transfer, endpoint.maxPacketSize);
        // The last packet gets the remainder: 10000 bytes at 3072 gives three packets of 3072 and
        // one of 784. A zero length gives no packets.
        if (packets > 0)
            transfer->iso_packet_desc[packets - 1].length =
                static_cast<unsigned int>(length - static_cast<size_t>(packets - 1) * endpoint.maxPacketSize);
        break;
    case UsbEndpointType::Interrupt:
        libusb_fill_interrupt_transfer(transfer, handle_, endpoint.address, buffer, bytes, &OnTransferDone, slot, 0);
        break;
    default:
        libusb_fill_bulk_transfer(transfer, handle_, endpoint.address, buffer, bytes, &OnTransferDone, slot, 0);
        break;
    }
    // A completion on the event thread waits in Finish for mutex_, which is held here. It
    // therefore always finds the request set and BytesInFlight already raised.
    slot->request = request;
    const int result = session_->Calls().SubmitTransfer(transfer);
    if (result != 0) {
        slot->request.reset();
        // The advice estimates the usbfs memory needed as the bytes already in flight plus this
        // request.
        if (result == LIBUSB_ERROR_NO_MEM)
            session_->SetAdvice(UsbError::NotEnoughMemory,
                                UsbAccessAdvice::UsbfsMemoryTooSmall(UsbAccessAdvice::ReadUsbfsMemoryLimitMb(),
                                                                     session_->BytesInFlight().load() + length));
        return FailLocked(result);
    }
    session_->BytesInFlight() += length;
    return UsbError::Success;
}

// Only the slot holding this very request is cancelled; its completion still arrives through
// OnTransferDone and finishes the request.
void LibusbConnection::Cancel(const UsbTransferRequest& request)
{
    std::lock_guard lock(mutex_);
    for (const auto& slot : slots_) {
        if (slot->request.get() == &request) {
            session_->Calls().CancelTransfer(slot->transfer); // no longer pending: nothing to do
            return;
        }
    }
}

void LibusbConnection::MarkGone()
{
    std::lock_guard lock(mutex_);
    gone_ = true;
    for (const auto& slot : slots_) {
        if (slot->request != nullptr)
            session_->Calls().CancelTransfer(slot->transfer);
    }
}

void LIBUSB_CALL LibusbConnection::OnTransferDone(libusb_transfer* transfer)
{
    // user_data was set to the slot when Submit filled the transfer.
    Slot* slot = static_cast<Slot*>(transfer->user_data);
    slot->owner->Finish(*slot);
}

// Runs on the event thread. The status is mapped with gone_ taken into account. An isochronous
// transfer reports the sum of its packets' actual lengths: packets of 3072, 0 and 784 bytes give
// 3856.
void LibusbConnection::Finish(Slot& slot) noexcept
{
    std::shared_ptr<UsbTransferRequest> request;
    uint32_t error;
    size_t transferred = 0;
    {
        std::lock_guard lock(mutex_);
        libusb_transfer* transfer = slot.transfer;
        if (transfer->status == LIBUSB_TRANSFER_NO_DEVICE)
            gone_ = true;
        error = UsbErrorOfTransferStatus(transfer->status, gone_);
        if (transfer->type == LIBUSB_TRANSFER_TYPE_ISOCHRONOUS) {
            // Each interval's bytes stay at the start of its own slot.
            for (int i = 0; i < transfer->num_iso_packets; ++i)
                transferred += transfer->iso_packet_desc[i].actual_length;
        } else {
            transferred = static_cast<size_t>(transfer->actual_length);
        }
        // Moving the request out frees the slot for reuse before Complete runs. BytesInFlight
        // drops by the requested length, not the bytes transferred, matching what Submit added.
        request = std::move(slot.request);
        session_->BytesInFlight() -= request->GetLength();
    }
    // Outside the lock: completing may close the connection.
    request->Complete(error, transferred);
}

} // namespace CVynUSB3::Platform
