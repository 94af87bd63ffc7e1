#pragma once

namespace CVynUSB3::Platform {

// Keeps processor idle states off while it lives: a latency request of 0
// held on /dev/cpu_dma_latency, as far as the process may open it. Best
// effort: without access it holds nothing. Closing it restores the system's
// own choice.
class IdleStateRequest {
public:
    IdleStateRequest() noexcept;
    ~IdleStateRequest();
    IdleStateRequest(const IdleStateRequest&) = delete;
    IdleStateRequest& operator=(const IdleStateRequest&) = delete;

    bool IsHeld() const noexcept { return descriptor_ >= 0; }

private:
    int descriptor_ = -1;
};

} // namespace CVynUSB3::Platform
