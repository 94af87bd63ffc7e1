#include "device/TransferThread.h"

#include "core/Exception.h"
#include "core/Lock.h"
#include "platform/os/IdleStateRequest.h"
#include "platform/usb/UsbEndpoint.h"
#include "platform/usb/UsbPort.h"
#include "platform/usb/UsbTransfer.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace CVynUSB3 {

namespace {

// Revisions from this one on move three packets per bulk period.
constexpr uint16_t kTripleBulkRevision = 0x409;
// A stop interrupts the wait for a submitted transfer (StreamShared::
// RequestStop), so that wait needs no slice of the endpoint's time-out,
// which would wake the thread twice per frame at 30 frames per second.
// This long slice only backs that up.
constexpr uint32_t kSubmittedWaitMs = 1000;

struct Slot {
    TransferBufferPtr buffer; // declared first: the transfer ends before its buffer goes
    Platform::UsbTransfer transfer;
    uint64_t resetsBefore = 0; // endpoint resets made before the transfer began
};

// Ends every transfer of the endpoint; a reset when the abort itself fails.
void AbortEndpoint(Platform::UsbEndpoint& endpoint)
{
    if (!endpoint.Abort())
        endpoint.Reset();
}

} // namespace

uint32_t StreamTransferLength(uint32_t maxPacketSize, uint16_t revision, uint32_t periods, bool bulk,
                              bool transferLengthRegister) noexcept
{
    const uint32_t bulkFactor = revision >= kTripleBulkRevision ? 3 : 1;
    const uint32_t spans = PeriodsPerTransfer(periods);
    if (bulk)
        return maxPacketSize * bulkFactor * (transferLengthRegister ? spans : 1);
    return maxPacketSize * spans;
}

TransferThread::TransferThread(std::shared_ptr<StreamShared> shared,
                               std::vector<std::shared_ptr<Platform::UsbPort>> ports, TransferSettings settings,
                               EndpointLookup findEndpoint)
    : shared_(std::move(shared)),
      ports_(std::move(ports)),
      settings_(settings),
      findEndpoint_(std::move(findEndpoint))
{
}

void TransferThread::Run() noexcept
{
    const uint32_t port = shared_->portCounter.fetch_add(1);
    try {
        std::optional<Platform::IdleStateRequest> idleStates;
        if (port == 0 && settings_.disableIdleStates)
            idleStates.emplace();
        if (port >= ports_.size())
            throw Exception(L"Index out of range.");
        Stream(static_cast<uint8_t>(port));
    } catch (...) {
        // A failure ends this thread only; before the barrier it fails the start.
    }
    if (!reported_)
        shared_->ReportStart(false);
}

void TransferThread::Stream(uint8_t port)
{
    Platform::UsbEndpoint& endpoint = *findEndpoint_(*ports_[port]);
    const bool bulk = endpoint.GetType() == Platform::UsbEndpointType::Bulk;
    const uint32_t length = StreamTransferLength(endpoint.GetMaxPacketSize(), settings_.revision, settings_.periods,
                                                 bulk, settings_.transferLengthRegister);
    // The endpoint's time-out: it slices the waits that a stop cannot
    // interrupt (a transfer whose submit failed, a full collector ring);
    // never 0 ms.
    const uint32_t waitMs = std::max<uint32_t>(2 * settings_.periods, 1);
    endpoint.SetXferSize(length);
    endpoint.SetTimeOut(waitMs);
    const StreamShared::WaitingEndpoint waiting(*shared_, endpoint);

    const uint32_t requests = settings_.requests;
    // Enough buffers for the worst steady case, so that streaming makes none:
    // those in flight, the spare, a collector ring full of this port's
    // transfers and the one the collector dispatches.
    const size_t buffers =
        std::max<size_t>(size_t{3} * requests, requests + CollectorRingCapacity(requests, ports_.size()) + 2);
    auto pool = std::make_shared<BufferRing>(buffers);
    for (size_t i = 0; i < buffers; ++i) {
        auto buffer = std::make_unique<TransferBuffer>(length, pool, port);
        pool->Put(buffer);
    }
    std::vector<Slot> slots(requests);
    for (Slot& slot : slots) {
        slot.buffer = pool->TryTake();
        slot.transfer = endpoint.BeginDataXfer(slot.buffer->Data(), length);
    }
    shared_->ReportStart(true);
    reported_ = true;

    StreamShared& shared = *shared_;
    size_t inFlight = slots.size();
    bool abortedForStop = false;
    uint64_t resets = 0;
    for (size_t i = 0; inFlight > 0; i = (i + 1) % slots.size()) {
        Slot& slot = slots[i];
        if (!slot.transfer.IsBegun())
            continue;
        TransferBufferPtr spare;
        if (!shared.stop.load()) {
            spare = pool->TryTakeNewest();
            if (!spare)
                spare = std::make_unique<TransferBuffer>(length, pool, port);
        }
        bool completed = endpoint.WaitForXfer(slot.transfer, 0);
        if (!completed) {
            // About to sleep: the collector gets the transfers handed over
            // since this thread last slept, with one wake-up for all.
            shared.collectorRing->Announce();
        }
        // A failed submit never completes: its wait lasts the time-out, which
        // keeps a gone device from turning this loop into a spin.
        const uint32_t sliceMs = slot.transfer.IsSubmitted() ? kSubmittedWaitMs : waitMs;
        while (!completed && !shared.stop.load())
            completed = endpoint.WaitForXfer(slot.transfer, sliceMs);
        if (!completed && !abortedForStop) {
            // One abort ends every transfer still in flight on this port.
            AbortEndpoint(endpoint);
            abortedForStop = true;
        }
        size_t received = 0;
        const bool failed = !endpoint.FinishDataXfer(slot.transfer, received);
        if (failed) {
            const uint32_t error = endpoint.GetLastError();
            received = 0;
            shared.transferErrors.fetch_add(1);
            // A transfer cancelled by an abort must not abort again; any other
            // failure resets the endpoint: the rest are cancelled, then
            // resubmitted one by one, and a halt is cleared (a stalled pipe
            // fails every transfer until then). Transfers that failed before
            // the last reset were already covered by it.
            if (error != Platform::UsbError::IoPending && error != Platform::UsbError::OperationAborted &&
                slot.resetsBefore == resets && !shared.stop.load()) {
                endpoint.Reset();
                ++resets;
            }
        }
        --inFlight;
        TransferBufferPtr done = std::move(slot.buffer);
        if (shared.stop.load())
            continue; // the completed buffer and the spare go
        slot.buffer = std::move(spare);
        slot.transfer = endpoint.BeginDataXfer(slot.buffer->Data(), length);
        slot.resetsBefore = resets;
        ++inFlight;
        done->SetReceived(received);
        if (bulk && !failed)
            done->ZeroPacketTail(received); // bulk data is a prefix: what follows it was not sent
        // A failure goes to the consumers too, in its place among the
        // port's transfers: what it carried is missing from the stream.
        done->SetFailed(failed);
        // A full ring holds the thread back rather than losing the data:
        // the other transfers stay in flight meanwhile.
        if ((received != 0 || failed) && shared.collectorRing->PutWaiting(done, shared.stop, waitMs, false))
            continue;
        (received == 0 && !failed ? shared.transfersEmpty : shared.transfersOverrun).fetch_add(1);
        done->ZeroHeaderWords();
        pool->Put(done); // a buffer no pool takes is destroyed
    }
}

void DispatchTransfer(StreamShared& shared, TransferBuffer& buffer)
{
    if (buffer.HasFailed()) {
        for (IISOConsumer* consumer : shared.consumers)
            if (consumer != nullptr)
                consumer->OnTransferLost(buffer.GetPort());
        return;
    }
    constexpr size_t kPacket = TransferBuffer::kPacketBytes;
    uint8_t* data = buffer.Data();
    // The whole buffer: isochronous intervals land at their own offsets, so
    // the received length is no prefix; packets that did not come read as
    // empty. Whole packets only: a tail shorter than 1024 is never handed out.
    for (size_t at = 0; at + kPacket <= buffer.Size(); at += kPacket) {
        if (shared.stop.load())
            return;
        uint8_t* packet = data + at;
        if (packet[0] == 0 && packet[1] == 0 && packet[2] == 0 && packet[3] == 0)
            continue;
        const PacketHeader header = PacketHeader::Decode(packet, shared.deviceFamily);
        if (header.valid && header.streamIndex < shared.consumers.size() &&
            shared.consumers[header.streamIndex] != nullptr)
            shared.consumers[header.streamIndex]->OnPacket(header, buffer.GetPort(),
                                                           PacketPayload(packet + kPacketHeaderBytes, kPacketPayloadBytes));
        else
            shared.packetsDropped.fetch_add(1);
    }
}

void RunCollector(const std::shared_ptr<StreamShared>& shared) noexcept
{
    for (;;) {
        TransferBufferPtr buffer;
        try {
            buffer = shared->collectorRing->Take(100);
            if (!buffer) {
                if (shared->collectorRing->IsAborted() || shared->stop.load())
                    break;
                continue;
            }
            {
                CVynUSB3::Lock dispatch(*shared->dispatch);
                DispatchTransfer(*shared, *buffer);
            }
            shared->transfersDispatched.fetch_add(1);
        } catch (...) {
            // A consumer's failure costs its transfer, never the collector.
        }
        if (!buffer)
            continue;
        buffer->ZeroHeaderWords();
        if (std::shared_ptr<BufferRing> home = buffer->GetHome().lock())
            home->Put(buffer); // kept, and destroyed here, when the pool is full or gone
    }
    shared->collectorActive.store(false);
}

} // namespace CVynUSB3
