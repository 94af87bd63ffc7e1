#pragma once

#include "sim/RegisterSpace.h"
#include "sim/VideoModeModel.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace CVynUSB3::Sim {

// The acquisition register 0xF0F00614 (bit 31: the camera streams) as a
// camera that takes its time: a write of bit 31 asks for a change, which
// the register shows after SimAcquisition::readsBeforeFollowing reads of it
// (repeating the same request does not restart the count), or never when
// the model says so. Its stored value is the state in effect, so the boot
// status (bit 62) follows the camera, not the request. The other bits are
// stored as written.
class AcquisitionRegister {
public:
    AcquisitionRegister(RegisterSpace& space, SimAcquisition behaviour);
    ~AcquisitionRegister();
    AcquisitionRegister(const AcquisitionRegister&) = delete;
    AcquisitionRegister& operator=(const AcquisitionRegister&) = delete;

    // Writes of 0xF0F00614 that asked to start (bit 31 set) and to stop.
    uint32_t GetStartRequests() const;
    uint32_t GetStopRequests() const;
    // Another process starts or stops streaming (takes effect at once).
    void SetStartedElsewhere(bool started);

private:
    struct State {
        mutable std::mutex mutex;
        bool attached = true;
        SimAcquisition behaviour;
        std::optional<bool> requested; // a change not shown yet
        uint32_t readsLeft = 0;
        uint32_t startRequests = 0;
        uint32_t stopRequests = 0;
    };

    RegisterSpace& space_;
    std::shared_ptr<State> state_;
};

} // namespace CVynUSB3::Sim
