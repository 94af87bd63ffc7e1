#pragma once

#include "platform/usb/UsbTransfer.h"
#include "platform/usb/UsbTypes.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace CVynUSB3::Platform {

class UsbPortLink;
class UsbRecordRecycler;

// One endpoint of one alternate setting of an open device. Made by
// UsbPort; valid until that device object is opened again or destroyed.
// Any thread may use it; the last error is that of the most recent call that
// sets one, whichever thread made it.
class UsbEndpoint {
public:
    UsbEndpoint(const UsbEndpointDescriptor& descriptor, uint8_t altSetting, std::shared_ptr<UsbPortLink> link);
    UsbEndpoint(const UsbEndpoint&) = delete;
    UsbEndpoint& operator=(const UsbEndpoint&) = delete;

    const UsbEndpointDescriptor& GetDescriptor() const noexcept { return descriptor_; }
    uint8_t GetAddress() const noexcept { return descriptor_.address; }
    UsbEndpointType GetType() const noexcept { return descriptor_.type; }
    bool IsIn() const noexcept { return descriptor_.IsIn(); }
    uint32_t GetMaxPacketSize() const noexcept { return descriptor_.maxPacketSize; }
    uint8_t GetAltSetting() const noexcept { return altSetting_; }

    // Time-out of XferData in ms; UsbNoTimeLimit waits without limit.
    uint32_t GetTimeOut() const noexcept { return timeOut_.load(); }
    void SetTimeOut(uint32_t milliseconds) noexcept { timeOut_.store(milliseconds); }
    uint32_t GetLastError() const noexcept { return lastError_.load(); }
    // The largest transfer the caller will make; a hint for backends that
    // reserve memory per transfer.
    void SetXferSize(uint32_t bytes) noexcept { xferSize_.store(bytes); }
    uint32_t GetXferSize() const noexcept { return xferSize_.load(); }

    // One synchronous transfer. True when it completed, also for a short IN
    // transfer; `length` is then the number of bytes moved (0 on failure).
    // When the time-out passes the transfer is cancelled before this returns
    // (last error UsbError::Timeout); data the device sends later stays for
    // the next IN transfer.
    bool XferData(uint8_t* buffer, size_t& length);

    // Overlapped transfers. A failed submit returns a context that is not
    // submitted, sets the last error and never signals; a successful one sets
    // the last error to UsbError::IoPending.
    UsbTransfer BeginDataXfer(uint8_t* buffer, size_t length);
    // True when the transfer has completed within the time; never cancels.
    // A failed begin never completes: its wait lasts the time-out (and
    // returns at once for UsbNoTimeLimit, which would never end). A wait
    // that InterruptWaits reaches returns at once.
    bool WaitForXfer(UsbTransfer& transfer, uint32_t timeoutMs);
    // Every wait for a transfer of this endpoint that is pending now returns
    // at once (false, unless the transfer completed meanwhile), and so does
    // every later wait for one of those transfers; transfers begun
    // afterwards are waited for as usual. Cancels nothing: a thread that
    // waits without limit sees a stop as soon as it is asked to.
    void InterruptWaits();
    // Ends the context: a transfer still in flight is cancelled and waited
    // for, so the layer no longer touches the buffer afterwards. True when
    // the transfer succeeded; `length` is the number of bytes moved (for
    // isochronous IN transfers the sum over the service intervals, each of
    // which landed at its own offset). Finishing a context twice, or with
    // another endpoint, fails with UsbError::InvalidParameter.
    bool FinishDataXfer(UsbTransfer& transfer, size_t& length);

    // Ends every pending transfer of this endpoint promptly and waits until
    // each has completed; their finish fails with UsbError::OperationAborted.
    // On a removed device it also waits, then fails.
    bool Abort();
    // Aborts, then clears a halt of the endpoint.
    bool Reset();

private:
    bool Fail(uint32_t error) noexcept;

    UsbEndpointDescriptor descriptor_;
    uint8_t altSetting_;
    std::shared_ptr<UsbPortLink> link_;
    std::shared_ptr<UsbRecordRecycler> records_;
    std::atomic<uint32_t> timeOut_{10000};
    std::atomic<uint32_t> lastError_{UsbError::Success};
    std::atomic<uint32_t> xferSize_{0};
};

} // namespace CVynUSB3::Platform
