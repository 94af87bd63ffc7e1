/*
 * Implements stopping and the registry of endpoints that transfer threads wait on. Both take
 * endpointsMutex, so a registration either lands before the interrupt pass or sees the stop flag.
 */
#include "device/StreamShared.h"

#include "platform/usb/UsbEndpoint.h"

#include <algorithm>

namespace CVynUSB3 {

void StreamShared::RequestStop()
{
    stop.store(true);
    // A thread that registers after this sees the flag before it waits.
    std::lock_guard lock(endpointsMutex);
    for (Platform::UsbEndpoint* endpoint : waitingEndpoints)
        endpoint->InterruptWaits();
}

StreamShared::WaitingEndpoint::WaitingEndpoint(StreamShared& shared, Platform::UsbEndpoint& endpoint)
    : shared_(shared), endpoint_(endpoint)
{
    std::lock_guard lock(shared_.endpointsMutex);
    shared_.waitingEndpoints.push_back(&endpoint_);
}

StreamShared::WaitingEndpoint::~WaitingEndpoint()
{
    std::lock_guard lock(shared_.endpointsMutex);
    auto& endpoints = shared_.waitingEndpoints;
    // Removes one entry per registration, so an endpoint registered twice stays listed until both
    // registrations end.
    endpoints.erase(std::find(endpoints.begin(), endpoints.end(), &endpoint_));
}

} // namespace CVynUSB3
