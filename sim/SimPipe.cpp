/*
 * Simulates one endpoint by pairing host transfers, queued in host_ by Submit, with device-side
 * data. On an IN pipe, Send splits a message into packets of maxPacketSize. A packet is written
 * straight into the front transfer when no packet waits; otherwise it is queued in packets_ for
 * MatchLocked, so order is kept. On an OUT pipe, Receive takes whole transfers. Every completion
 * goes through FinishLocked to the attached sink. While a DeliveryBatch exists, completions are
 * queued quietly and the sink is woken once at the end. changed_ wakes every waiter after the
 * queues change.
 */
#include "sim/SimPipe.h"

#include "core/Exception.h"

#include <algorithm>
#include <cstring>

namespace CVynUSB3::Sim {

using Platform::UsbEndpointType;
namespace UsbError = Platform::UsbError;

SimPipe::SimPipe(uint8_t address) : address_(address) {}

// Held with the pipe's mutex, so that the wake reaches a sink that is
// still attached; with a drain, the sink is kept for it instead.
class SimPipe::DeliveryBatch {
public:
    // Completions made while batching_ is set go out as DeliverQuietly.
    explicit DeliveryBatch(SimPipe& pipe, std::shared_ptr<SimCompletionSink>* drain = nullptr) noexcept
        : pipe_(pipe), drain_(drain)
    {
        pipe_.batching_ = true;
    }
    ~DeliveryBatch()
    {
        pipe_.batching_ = false;
        // Wakes only if something was delivered quietly and a sink is still attached. With a drain
        // slot, the sink is handed over so Drain runs after the pipe's lock is released.
        if (pipe_.batched_ && pipe_.sink_ != nullptr) {
            if (drain_ != nullptr)
                *drain_ = pipe_.sink_;
            else
                pipe_.sink_->Wake();
        }
        pipe_.batched_ = false;
    }
    DeliveryBatch(const DeliveryBatch&) = delete;
    DeliveryBatch& operator=(const DeliveryBatch&) = delete;

private:
    SimPipe& pipe_;
    std::shared_ptr<SimCompletionSink>* drain_;
};

// Declared before the pipe's lock, so that it drains after the lock is released.
struct SimPipe::DrainAfterUnlock {
    DrainAfterUnlock() = default;
    DrainAfterUnlock(const DrainAfterUnlock&) = delete;
    DrainAfterUnlock& operator=(const DrainAfterUnlock&) = delete;
    // Destroyed after the lock_guard declared below it, so Drain is called with no pipe lock held,
    // as SimCompletionSink::Drain requires.
    ~DrainAfterUnlock()
    {
        if (sink != nullptr)
            sink->Drain();
    }
    std::shared_ptr<SimCompletionSink> sink;
};

// Up to small.size() bytes are stored inline; anything larger goes into large. This keeps a queued
// packet from allocating for small messages.
void SimPipe::Packet::Assign(const uint8_t* data, size_t count)
{
    size = count;
    if (count <= small.size()) {
        std::copy_n(data, count, small.data());
        return;
    }
    large.assign(data, data + count);
}

void SimPipe::FinishLocked(HostTransfer& transfer, uint32_t error)
{
    // Without a sink, nothing is delivered. For that reason Detach fails the queue before it
    // clears sink_.
    if (sink_ == nullptr)
        return;
    if (!batching_) {
        sink_->Deliver(std::move(transfer.request), error, transfer.transferred);
        return;
    }
    sink_->DeliverQuietly(std::move(transfer.request), error, transfer.transferred);
    batched_ = true;
}

void SimPipe::FailAllLocked(uint32_t error)
{
    // Completes transfers front to back, so the host sees them in submission order.
    while (!host_.Empty()) {
        FinishLocked(host_.Front(), error);
        host_.Pop();
    }
    changed_.notify_all();
}

bool SimPipe::Receive(std::vector<uint8_t>& data, std::stop_token stop, std::chrono::milliseconds timeout)
{
    if (IsIn())
        throw InvalidOperationException(L"Receive on an IN endpoint of a simulated device.");
    std::unique_lock lock(mutex_);
    auto ready = [&] { return !host_.Empty(); };
    // A timeout of max waits with no limit, instead of passing max to wait_for and adding it to
    // the clock.
    if (timeout == std::chrono::milliseconds::max()) {
        if (!changed_.wait(lock, stop, ready))
            return false;
    } else if (!changed_.wait_for(lock, stop, timeout, ready)) {
        return false;
    }
    // The whole host buffer counts as received. This delivery is not batched, so the sink is woken
    // at once.
    HostTransfer transfer = host_.Take();
    const auto& request = *transfer.request;
    data.assign(request.GetBuffer(), request.GetBuffer() + request.GetLength());
    transfer.transferred = request.GetLength();
    FinishLocked(transfer, UsbError::Success);
    changed_.notify_all();
    return true;
}

bool SimPipe::Receive(std::vector<uint8_t>& data, std::chrono::milliseconds timeout)
{
    return Receive(data, std::stop_token(), timeout);
}

bool SimPipe::BulkSendableLocked()
{
    // A send is refused without a sink, without a configuration, on an isochronous endpoint, or
    // with a zero packet size; with zero, the packet loops would never advance. Each refusal
    // counts one dropped send.
    if (sink_ != nullptr && active_ && descriptor_.type != UsbEndpointType::Isochronous &&
        descriptor_.maxPacketSize != 0)
        return true;
    ++dropped_;
    return false;
}

template <class Write>
void SimPipe::PlaceLocked(size_t size, bool shortPacket, Write&& write)
{
    // The caller must ensure a transfer is waiting. A packet that does not end the transfer and
    // does not fill it leaves it at the front for the next packet.
    HostTransfer& transfer = host_.Front();
    const auto& request = *transfer.request;
    const size_t room = request.GetLength() - transfer.transferred;
    const size_t n = std::min(room, size);
    if (n > 0)
        write(request.GetBuffer() + transfer.transferred, n);
    transfer.transferred += n;
    uint32_t error;
    // The excess is discarded. For example, with 24 bytes of room and a 512-byte packet, 24 bytes
    // are written and the transfer fails.
    if (size > room)
        error = UsbError::GeneralFailure; // the device sent more than the transfer can take
    else if (shortPacket || transfer.transferred == request.GetLength())
        error = UsbError::Success;
    else
        return;
    FinishLocked(transfer, error);
    host_.Pop();
}

void SimPipe::Send(std::span<const uint8_t> message, bool endsTransfer)
{
    if (!IsIn())
        throw InvalidOperationException(L"Send on an OUT endpoint of a simulated device.");
    std::lock_guard lock(mutex_);
    if (!BulkSendableLocked())
        return;
    const DeliveryBatch batch(*this);
    const size_t packetSize = descriptor_.maxPacketSize;
    size_t offset = 0;
    // The do-while sends an empty message as one zero-length packet, which is short and so ends a
    // transfer. For example, 1000 bytes at 512 per packet gives a full packet and then a short
    // 488-byte packet.
    do {
        const size_t n = std::min(packetSize, message.size() - offset);
        const bool last = offset + n == message.size();
        const bool shortPacket = n < packetSize || (last && endsTransfer);
        // A packet goes straight in only when none is queued ahead of it; otherwise it would
        // overtake older data.
        if (packets_.Empty() && !host_.Empty()) {
            // Nothing waits before it.
            const uint8_t* bytes = message.data() + offset;
            PlaceLocked(n, shortPacket, [bytes](uint8_t* out, size_t count) { std::memcpy(out, bytes, count); });
        } else {
            Packet& packet = packets_.PushSlot();
            packet.Assign(message.data() + offset, n);
            packet.shortPacket = shortPacket;
        }
        offset += n;
    } while (offset < message.size());
    MatchLocked();
}

size_t SimPipe::SendIntoWaiting(size_t size, const MessageWriter& write, bool endsTransfer)
{
    if (!IsIn())
        throw InvalidOperationException(L"Send on an OUT endpoint of a simulated device.");
    DrainAfterUnlock drain;
    std::lock_guard lock(mutex_);
    if (!BulkSendableLocked())
        return size; // as Send: the whole message is lost
    // The wake-up is deferred to Drain, so this device-side thread may complete the batch itself
    // after unlocking.
    const DeliveryBatch batch(*this, &drain.sink);
    const size_t packetSize = descriptor_.maxPacketSize;
    size_t offset = 0;
    // Never queues a packet. The loop stops when no transfer waits or when packets are queued
    // ahead, and the bytes from the returned offset onward are left unsent.
    while (offset < size && packets_.Empty() && !host_.Empty()) {
        // The whole packets before the message's last that the front
        // transfer takes without ending, written in one go.
        HostTransfer& transfer = host_.Front();
        const size_t room = transfer.request->GetLength() - transfer.transferred;
        // Counts whole packets that fit in the room minus one byte and that come before the
        // message's last packet, so the bulk write never ends the transfer itself. For example,
        // with room 4096, size 10000 and 512-byte packets, run = min(7, 19) = 7, which writes 3584
        // bytes. The next 512-byte packet then fills the transfer through PlaceLocked.
        const size_t run = std::min((room - std::min(room, size_t{1})) / packetSize, (size - offset - 1) / packetSize);
        if (run != 0) {
            const size_t n = run * packetSize;
            write(offset, transfer.request->GetBuffer() + transfer.transferred, n);
            transfer.transferred += n;
            offset += n;
        }
        const size_t n = std::min(packetSize, size - offset);
        const bool last = offset + n == size;
        PlaceLocked(n, n < packetSize || (last && endsTransfer),
                    [&write, offset](uint8_t* out, size_t count) { write(offset, out, count); });
        offset += n;
    }
    changed_.notify_all();
    return offset;
}

void SimPipe::SendInterval(std::span<const uint8_t> data)
{
    if (!IsIn())
        throw InvalidOperationException(L"SendInterval on an OUT endpoint of a simulated device.");
    std::lock_guard lock(mutex_);
    // Isochronous data is never queued: an interval that arrives with no transfer waiting, or
    // while halted, is lost and counted as dropped.
    if (sink_ == nullptr || !active_ || descriptor_.type != UsbEndpointType::Isochronous || host_.Empty() ||
        halted_) {
        ++dropped_;
        return;
    }
    HostTransfer& transfer = host_.Front();
    const auto& request = *transfer.request;
    const size_t interval = request.GetEndpoint().maxPacketSize;
    // Each call fills one slot of maxPacketSize, whatever the data size. Shorter data leaves the
    // rest of the slot unwritten, and longer data is cut to the slot.
    const size_t offset = transfer.intervals * interval;
    const size_t room = std::min(interval, request.GetLength() - offset);
    const size_t n = std::min(room, data.size());
    if (n > 0)
        std::memcpy(request.GetBuffer() + offset, data.data(), n);
    transfer.transferred += n;
    ++transfer.intervals;
    // The transfer finishes once the next slot would reach its end. For a length of 3000 with
    // 1024-byte intervals, it finishes on the third call, which writes at most 952 bytes.
    if (offset + interval >= request.GetLength()) {
        FinishLocked(transfer, UsbError::Success);
        host_.Pop();
        changed_.notify_all();
    }
}

void SimPipe::MatchLocked()
{
    // Pairs queued packets with waiting transfers in order until one side runs out. The notify
    // also wakes WaitForQueueBelow.
    while (!host_.Empty() && !packets_.Empty()) {
        const Packet& packet = packets_.Front();
        const uint8_t* bytes = packet.Data();
        PlaceLocked(packet.size, packet.shortPacket,
                    [bytes](uint8_t* out, size_t count) { std::memcpy(out, bytes, count); });
        packets_.Pop(); // its slot keeps the storage for a later packet
    }
    changed_.notify_all();
}

void SimPipe::Halt()
{
    std::lock_guard lock(mutex_);
    // Later submits then fail at once until ClearHalt, Flush or Detach clears the flag.
    halted_ = true;
    FailAllLocked(UsbError::GeneralFailure);
}

bool SimPipe::EndTransfer(bool onlyStarted)
{
    std::lock_guard lock(mutex_);
    if (host_.Empty())
        return false;
    HostTransfer& transfer = host_.Front();
    // With onlyStarted, a transfer that received no byte and no interval is left waiting.
    if (onlyStarted && transfer.intervals == 0 && transfer.transferred == 0)
        return false;
    // Completes the front transfer as successful with whatever it holds so far.
    FinishLocked(transfer, UsbError::Success);
    host_.Pop();
    changed_.notify_all();
    return true;
}

bool SimPipe::FailTransfer(uint32_t error)
{
    std::lock_guard lock(mutex_);
    if (host_.Empty())
        return false;
    FinishLocked(host_.Front(), error);
    host_.Pop();
    changed_.notify_all();
    return true;
}

bool SimPipe::WaitForQueueBelow(size_t packets, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    // Returns false if the timeout expires while packets_ still holds that many or more.
    return changed_.wait_for(lock, timeout, [&] { return packets_.Size() < packets; });
}

bool SimPipe::GetConfiguration(Platform::UsbEndpointDescriptor& descriptor) const
{
    std::lock_guard lock(mutex_);
    // Reports false while the pipe is unconfigured.
    if (!active_)
        return false;
    descriptor = descriptor_;
    return true;
}

size_t SimPipe::GetPendingHostTransfers() const
{
    std::lock_guard lock(mutex_);
    return host_.Size();
}

size_t SimPipe::GetQueuedPackets() const
{
    std::lock_guard lock(mutex_);
    return packets_.Size();
}

uint64_t SimPipe::GetDroppedSends() const
{
    std::lock_guard lock(mutex_);
    return dropped_;
}

bool SimPipe::WaitForHostTransfer(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return !host_.Empty(); });
}

void SimPipe::Attach(std::shared_ptr<SimCompletionSink> sink)
{
    std::lock_guard lock(mutex_);
    sink_ = std::move(sink);
}

void SimPipe::Detach(uint32_t error)
{
    std::lock_guard lock(mutex_);
    // Pending transfers fail with the given error while the sink is still attached. After that,
    // Submit returns DeviceNotConnected.
    FailAllLocked(error);
    packets_.Clear();
    halted_ = false;
    sink_ = nullptr;
}

void SimPipe::Configure(const Platform::UsbEndpointDescriptor* descriptor)
{
    std::lock_guard lock(mutex_);
    if (descriptor == nullptr) {
        // Deconfiguring discards queued packets but leaves host transfers pending.
        active_ = false;
        packets_.Clear();
        return;
    }
    // Queued packets survive only a reconfiguration that keeps an active pipe's endpoint type.
    if (!active_ || descriptor->type != descriptor_.type)
        packets_.Clear();
    descriptor_ = *descriptor;
    active_ = true;
}

uint32_t SimPipe::Submit(const std::shared_ptr<Platform::UsbTransferRequest>& request)
{
    std::lock_guard lock(mutex_);
    if (sink_ == nullptr)
        return UsbError::DeviceNotConnected;
    if (!active_)
        return UsbError::GeneralFailure;
    // An isochronous transfer with a zero interval is rejected, because no interval could ever
    // fill it.
    if (request->GetEndpoint().type == UsbEndpointType::Isochronous && request->GetEndpoint().maxPacketSize == 0)
        return UsbError::InvalidParameter; // no interval could ever fill it
    HostTransfer transfer{request, 0, 0};
    // A halted pipe accepts the request but completes it at once with GeneralFailure through the
    // sink, so the host sees the failure as a completion.
    if (halted_) {
        FinishLocked(transfer, UsbError::GeneralFailure);
        return UsbError::Success;
    }
    host_.Push(std::move(transfer));
    // A plain batch with Wake, not Drain: the sink must not be drained from the host's Submit.
    const DeliveryBatch batch(*this);
    // On an IN pipe, packets sent before this submission are placed into it at once.
    if (IsIn())
        MatchLocked();
    changed_.notify_all();
    return UsbError::Success;
}

void SimPipe::Cancel(const Platform::UsbTransferRequest& request)
{
    std::lock_guard lock(mutex_);
    size_t found = 0;
    // Looks for the request by identity. Other transfers keep their order, and a partly filled
    // transfer reports its bytes with OperationAborted.
    while (found < host_.Size() && host_.At(found).request.get() != &request)
        ++found;
    if (found == host_.Size())
        return; // already finished
    HostTransfer transfer = std::move(host_.At(found));
    host_.Erase(found);
    FinishLocked(transfer, UsbError::OperationAborted);
    changed_.notify_all();
}

void SimPipe::ClearHalt()
{
    std::lock_guard lock(mutex_);
    // Clears only the flag; transfers already failed stay failed.
    halted_ = false;
}

void SimPipe::Flush()
{
    std::lock_guard lock(mutex_);
    // Unlike Detach, this keeps the sink attached, so the pipe takes new submissions afterwards.
    FailAllLocked(UsbError::OperationAborted);
    packets_.Clear();
    halted_ = false;
}

} // namespace CVynUSB3::Sim
