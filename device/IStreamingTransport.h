#pragma once

#include "core/Lock.h"

namespace CVynUSB3 {

class IStreamingVideoController;

// The camera's streaming transport as a video controller drives it.
class IStreamingTransport {
public:
    virtual ~IStreamingTransport() = default;

    virtual void RegisterVideoController(IStreamingVideoController* controller) = 0;
    virtual void UnregisterVideoController(IStreamingVideoController* controller) noexcept = 0;
    // Whether any registered controller acquires; with the register cache
    // on and no probe, the transport's own running state.
    virtual bool IsAcquiring(bool probeCamera) = 0;
    virtual void StartAcquisition() = 0;
    // Unless forced, the transport stops only when no registered controller
    // is still started.
    virtual void StopAcquisition(bool force) = 0;
    // Held while packets are handed to the heads.
    [[nodiscard]] virtual CVynUSB3::Lock LockDispatch() = 0;
};

} // namespace CVynUSB3
