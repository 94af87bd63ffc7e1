/*
 * Opens the latency device, writes a 4-byte zero request and keeps the descriptor only after the
 * whole write; the destructor's close ends the request.
 */
#include "platform/os/IdleStateRequest.h"

#include <cstdint>
#include <fcntl.h>
#include <unistd.h>

namespace CVynUSB3::Platform {

IdleStateRequest::IdleStateRequest() noexcept
{
    const int descriptor = ::open("/dev/cpu_dma_latency", O_WRONLY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    const int32_t noLatency = 0;
    // A short or failed write closes the descriptor, so IsHeld stays false.
    if (::write(descriptor, &noLatency, sizeof noLatency) != static_cast<ssize_t>(sizeof noLatency)) {
        ::close(descriptor);
        return;
    }
    descriptor_ = descriptor;
}

IdleStateRequest::~IdleStateRequest()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

} // namespace CVynUSB3::Platform
