#pragma once

#include "platform/usb/UsbBackend.h"
#include "sim/GrowingRing.h"
#include "sim/SimCompletionSink.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <stop_token>
#include <vector>

namespace CVynUSB3::Sim {

// One endpoint address of a simulated USB device: the transfers the host
// has queued on it and, for IN endpoints, the data the device has sent and
// the host has not read yet. The device side calls Receive (OUT), Send
// (bulk and interrupt IN) or SendInterval (isochronous IN).
//
// Bulk IN data is split into packets of the maximum packet size; a host
// transfer ends when its buffer is full or a short packet arrives, and a
// packet larger than the room left fails the transfer (overflow). Data that
// no transfer waits for stays queued (in storage the pipe keeps, so steady
// streaming allocates nothing). Isochronous data is one service
// interval at a time: interval k of a transfer lands at offset k x maximum
// packet size, and an interval with no transfer waiting is lost.
class SimPipe {
public:
    explicit SimPipe(uint8_t address);
    SimPipe(const SimPipe&) = delete;
    SimPipe& operator=(const SimPipe&) = delete;

    uint8_t GetAddress() const noexcept { return address_; }
    bool IsIn() const noexcept { return (address_ & 0x80) != 0; }

    // Device side.
    // The data of the next OUT transfer of the host; false when the time
    // passed or a stop was requested first.
    bool Receive(std::vector<uint8_t>& data, std::stop_token stop,
                 std::chrono::milliseconds timeout = std::chrono::milliseconds::max());
    bool Receive(std::vector<uint8_t>& data, std::chrono::milliseconds timeout);
    // One message on a bulk or interrupt IN endpoint. `endsTransfer`: the
    // host transfer that takes its last packet ends with it, as with a
    // short packet.
    void Send(std::span<const uint8_t> message, bool endsTransfer = false);
    // Bytes [offset, offset + count) of a message, written to `out`.
    using MessageWriter = std::function<void(size_t offset, uint8_t* out, size_t count)>;
    // As Send of a message of `size` bytes that `write` writes straight into
    // the waiting host transfers (under the pipe's lock, in order), only for
    // as long as transfers wait with nothing queued before them: the packets
    // that would be queued are left to the caller, who sends them next (made
    // without the pipe's lock held). Returns the bytes taken: the whole
    // message, or the packets before the first left. The transfers it
    // finished complete on the calling thread (SimCompletionSink::Drain):
    // call it with no lock of the simulator held.
    size_t SendIntoWaiting(size_t size, const MessageWriter& write, bool endsTransfer = false);
    // One service interval on an isochronous IN endpoint (may be empty).
    void SendInterval(std::span<const uint8_t> data);
    // Stalls the endpoint: pending and later transfers fail until the host
    // clears the halt.
    void Halt();
    // The oldest pending transfer ends now with what it holds, as an
    // isochronous transfer does when its remaining service intervals pass
    // without data. `onlyStarted`: only when some interval or packet reached
    // it. False when no transfer was ended.
    bool EndTransfer(bool onlyStarted);
    // The oldest pending transfer fails with `error` (its bytes as moved so
    // far). False when none is pending.
    bool FailTransfer(uint32_t error);

    size_t GetPendingHostTransfers() const;
    size_t GetQueuedPackets() const;
    // Data the device sent that no transfer could take: isochronous
    // intervals without a transfer, and data while the endpoint was not part
    // of the current alternate setting or the device was unplugged.
    uint64_t GetDroppedSends() const;
    // True while a transfer of the host is waiting; false when the time passed.
    bool WaitForHostTransfer(std::chrono::milliseconds timeout) const;
    // True once fewer than `packets` bulk packets wait for the host; false
    // when the time passed.
    bool WaitForQueueBelow(size_t packets, std::chrono::milliseconds timeout) const;
    // The endpoint as the current alternate setting describes it; false
    // when that setting has none at this address.
    bool GetConfiguration(Platform::UsbEndpointDescriptor& descriptor) const;

    // Bus side.
    void Attach(std::shared_ptr<SimCompletionSink> sink);
    void Detach(uint32_t error);
    // The endpoint as the current alternate setting describes it; null when
    // the setting has no endpoint at this address.
    void Configure(const Platform::UsbEndpointDescriptor* descriptor);
    uint32_t Submit(const std::shared_ptr<Platform::UsbTransferRequest>& request);
    void Cancel(const Platform::UsbTransferRequest& request);
    void ClearHalt();
    // A port reset: data queued in the device is dropped, the halt cleared.
    void Flush();

private:
    struct HostTransfer {
        std::shared_ptr<Platform::UsbTransferRequest> request;
        size_t transferred = 0;
        size_t intervals = 0;
    };
    // A packet of up to a SuperSpeed packet's 1024 bytes is held in its slot
    // itself, so a queue that has reached its working size allocates nothing;
    // a larger one (an endpoint that reports more) in storage of its own.
    struct Packet {
        void Assign(const uint8_t* data, size_t count);
        const uint8_t* Data() const noexcept { return size <= small.size() ? small.data() : large.data(); }

        std::array<uint8_t, 1024> small;
        std::vector<uint8_t> large;
        size_t size = 0;
        bool shortPacket = false;
    };

    // Transfers finished inside it wake the bus's thread once, at its end,
    // or are drained by the calling device thread after the lock.
    class DeliveryBatch;
    struct DrainAfterUnlock;

    // A bulk or interrupt IN message can leave now; otherwise it counts as dropped.
    bool BulkSendableLocked();
    void MatchLocked();
    // One packet of `size` bytes to the oldest host transfer, which ends
    // when it is full, the packet is short, or the packet overflows it;
    // `write(out, n)` writes the packet's first n bytes (those that fit).
    template <class Write>
    void PlaceLocked(size_t size, bool shortPacket, Write&& write);
    void FinishLocked(HostTransfer& transfer, uint32_t error);
    void FailAllLocked(uint32_t error);

    const uint8_t address_;
    mutable std::mutex mutex_;
    mutable std::condition_variable_any changed_;
    std::shared_ptr<SimCompletionSink> sink_;
    bool active_ = false;
    Platform::UsbEndpointDescriptor descriptor_;
    bool halted_ = false;
    GrowingRing<HostTransfer> host_;
    GrowingRing<Packet> packets_{64};
    uint64_t dropped_ = 0;
    bool batching_ = false; // under a DeliveryBatch
    bool batched_ = false;  // it has delivered something
};

} // namespace CVynUSB3::Sim
