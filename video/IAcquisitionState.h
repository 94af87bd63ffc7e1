#pragma once

namespace CVynUSB3 {

// Whether the owner of a control (the video source of a camera head) is
// running its acquisition now.
class IAcquisitionState {
public:
    virtual ~IAcquisitionState() = default;
    virtual bool IsAcquisitionRunning() const = 0;
};

} // namespace CVynUSB3
