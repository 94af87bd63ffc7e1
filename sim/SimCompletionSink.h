#pragma once

#include "platform/usb/UsbBackend.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace CVynUSB3::Sim {

// Where a simulated pipe hands the transfers it has finished. Delivering only
// queues: the transfer completes later on the bus's own thread.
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
};

} // namespace CVynUSB3::Sim
