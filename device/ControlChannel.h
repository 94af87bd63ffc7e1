#pragma once

#include "core/Lock.h"
#include "core/Mutex.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace CVynUSB3 {

class PortSet;

namespace Platform {
class UsbEndpoint;
}

// The control channel of one camera: every request is one IEEE 1394-style
// packet in one bulk transfer to endpoint 0x01 of the current port, its
// response one transfer from 0x81. Transport and protocol errors raise
// XFerException with code 255; errors the camera reports carry its response
// code.
//
// The transaction mutex keeps a request and its answer together, also
// against another process that drives the same camera: each open names it
// from the master port's manufacturer, product and serial strings.
//
// Callers hold the device lock for every transaction (it guards the label
// counter, the receive buffer and the port set); the channel takes the
// transaction mutex itself. The transaction mutex alone needs no device
// lock: a thread that holds the device lock may wait for another (a
// transfer thread) that takes the transaction mutex.
class ControlChannel {
public:
    // Every control transfer waits this long unless told otherwise.
    static constexpr uint32_t kTransferTimeoutMs = 10000;
    // The largest packet a control endpoint carries: a SuperSpeed bulk
    // packet. An endpoint that reports more is taken at this size, so a
    // backend's wrong figure can neither size the receive buffer (4 GiB for
    // 0xFFFFFFFF) nor let a block through that no bulk packet holds.
    static constexpr uint32_t kMaxControlPacketBytes = 1024;

    // `isOpen` says whether a camera is open: transactions refuse "Camera
    // not connected." otherwise.
    ControlChannel(PortSet& ports, std::function<bool()> isOpen);
    ControlChannel(const ControlChannel&) = delete;
    ControlChannel& operator=(const ControlChannel&) = delete;

    // Takes the transaction mutex, waiting without limit.
    [[nodiscard]] CVynUSB3::Lock LockTransactions();
    // The named mutex of "<manufacturer>-<product>-<serial>" replaces the
    // current one; someone still holding the old one keeps it alive.
    void NameTransactions(const std::wstring& name);

    // The control endpoints (0x01 and 0x81) of the current port; raise
    // "Index out of range." when the current port is not open and
    // XFerException "No suitable Xfer endpoint found." when it lacks one.
    Platform::UsbEndpoint* GetOutEndPoint();
    Platform::UsbEndpoint* GetInEndPoint();
    // The largest block one packet carries each way (0 when the packet has
    // no room for one).
    uint32_t GetMaxReadBlockBytes();
    uint32_t GetMaxWriteBlockBytes();

    // The four request kinds with the checks of their answers; transport and
    // protocol errors come wrapped with the address ("Error reading at
    // offset 0x%08X. %s"), errors of the camera unwrapped with its code.
    void WriteQuadlet(uint32_t address, uint32_t value);
    void WriteBlock(uint32_t address, const uint8_t* source, size_t bytes);
    uint32_t ReadQuadlet(uint32_t address);
    void ReadBlock(uint8_t* destination, uint32_t address, size_t bytes);

    // One request and its response: the checks of the channel in order, no
    // retry. The response lands in the receive buffer (AnswerQuadlet);
    // returns the number of bytes received.
    size_t Transact(std::vector<uint8_t>& request, size_t responseBytes);
    uint32_t AnswerQuadlet(size_t index) const;

    // The time-out of the following transfers; only the camera-ready wait
    // changes it, and restores it.
    uint32_t GetTransferTimeout() const noexcept { return transferTimeoutMs_; }
    // Called when a transfer fails because the device is gone, on the
    // transaction's thread with the device lock and the transaction mutex
    // held. Set before the channel is used.
    void SetGoneHandler(std::function<void()> handler) { goneHandler_ = std::move(handler); }
    void SetTransferTimeout(uint32_t milliseconds) noexcept { transferTimeoutMs_ = milliseconds; }

private:
    void TransactWrite(uint32_t address, std::vector<uint8_t>& request);
    void CheckReadAnswer(uint32_t address, size_t received);
    void DiscardStaleAnswers(Platform::UsbEndpoint& in);
    [[noreturn]] void ThrowTransferFailed(const Platform::UsbEndpoint& endpoint, const wchar_t* message);
    [[noreturn]] void ThrowResponseLength(size_t expected, size_t received);
    Platform::UsbEndpoint* FindControlEndpoint(uint8_t address);
    static uint32_t PacketSizeOf(const Platform::UsbEndpoint& endpoint) noexcept;
    uint8_t NextLabel() noexcept { return label_++; }

    PortSet& ports_;
    std::function<bool()> isOpen_;
    // Guards only the pointer: which mutex is current is read without the
    // device lock, and never while waiting for the mutex itself.
    mutable std::mutex pointerMutex_;
    std::shared_ptr<Mutex> transactionMutex_;
    uint8_t label_;
    // The receive buffer: one whole packet of the IN endpoint, so that a
    // longer answer than expected is seen whole rather than overflowing.
    std::vector<uint8_t> answer_;
    // Set while a response may still be on its way (a failed or refused
    // exchange); the next exchange first drops what is waiting.
    bool resyncNeeded_ = false;
    uint32_t transferTimeoutMs_ = kTransferTimeoutMs;
    std::function<void()> goneHandler_;
};

} // namespace CVynUSB3
