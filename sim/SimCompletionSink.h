#pragma once

#include "platform/usb/UsbBackend.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace CVynUSB3::Sim {

// Where a simulated pipe hands the transfers it has finished. Delivering only
// queues: the transfer completes later on the bus's own thread, or on the
// device's thread that drains the queue.
class SimCompletionSink {
public:
    virtual ~SimCompletionSink() = default;
    virtual void Deliver(std::shared_ptr<Platform::UsbTransferRequest> request, uint32_t error,
                         size_t transferred) = 0;
    // As Deliver, but the bus's thread is not woken for it until Wake: a
    // run of transfers finished by one hand-over costs it one wake-up.
    virtual void DeliverQuietly(std::shared_ptr<Platform::UsbTransferRequest> request, uint32_t error,
                                size_t transferred) = 0;
    virtual void Wake() = 0;
    // As Wake, for a device-side call with no lock of the simulator held
    // (never the host's Submit or Cancel): while the bus's thread is not
    // completing a run, the calling thread completes what is queued itself,
    // in order, so a frame's transfers reach the host without waking a
    // second thread first.
    virtual void Drain() { Wake(); }
};

} // namespace CVynUSB3::Sim
