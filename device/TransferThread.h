#pragma once

#include "device/StreamShared.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace CVynUSB3 {

namespace Platform {
class UsbEndpoint;
class UsbPort;
} // namespace Platform

// The periods one transfer spans for the XferPeriods setting: 0 is accepted
// as a setting and spans one period, so that transfers still move data. The
// camera's transfer-length register is given the same number.
constexpr uint32_t PeriodsPerTransfer(uint32_t periods) noexcept
{
    return periods == 0 ? 1 : periods;
}

// Bytes per transfer from the endpoint's packet size, the revision, the
// periods per transfer and whether the endpoint is bulk. Never 0 for a
// non-zero packet size, so periods of 0 still move data.
uint32_t StreamTransferLength(uint32_t maxPacketSize, uint16_t revision, uint32_t periods, bool bulk,
                              bool transferLengthRegister) noexcept;

// Room in the collector's ring: twice the transfers in flight on every
// port, so that a run of transfers that completed together goes in without
// the transfer thread waiting for the collector at each one.
constexpr size_t CollectorRingCapacity(uint32_t requests, size_t ports) noexcept
{
    return size_t{2} * requests * ports;
}

// The body of one transfer thread: takes the next port index, keeps
// `settings.requests` transfers in flight on that port's streaming endpoint
// and hands completed transfers to the collector ring until the stop flag
// is set and nothing is in flight. Reports to the start barrier once (failed
// when anything goes wrong before its transfers are queued); whatever it
// raises ends it.
class TransferThread {
public:
    using EndpointLookup = std::function<Platform::UsbEndpoint*(Platform::UsbPort&)>;

    TransferThread(std::shared_ptr<StreamShared> shared, std::vector<std::shared_ptr<Platform::UsbPort>> ports,
                   TransferSettings settings, EndpointLookup findEndpoint);

    void Run() noexcept;

private:
    void Stream(uint8_t port);

    std::shared_ptr<StreamShared> shared_;
    std::vector<std::shared_ptr<Platform::UsbPort>> ports_;
    TransferSettings settings_;
    EndpointLookup findEndpoint_;
    bool reported_ = false;
};

// The body of the collector: takes completed transfers from the ring,
// dispatches their packets under the dispatch mutex and returns each buffer
// to its pool, until the ring is aborted.
void RunCollector(const std::shared_ptr<StreamShared>& shared) noexcept;

// Hands every packet of one completed transfer to the consumer its header
// names, or the loss of a failed one to every consumer; call with the
// dispatch mutex held. Stops early when the stop flag is set.
void DispatchTransfer(StreamShared& shared, TransferBuffer& buffer);

} // namespace CVynUSB3
