#pragma once

#include "controls/ICustomPeripheral.h"
#include "core/Array.h"
#include "video/VideoPeripheralTypes.h"

namespace CVynUSB3 {

// What the public layer hands out for the line delay, pattern generator and
// subsampling of a camera: objects that point into the video controller's
// controls and own nothing. GetAvailable is the public Available.

class ILineDelayControl : public virtual ICustomPeripheral {
public:
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool GetEnabled() = 0;
    virtual void SetDirection(LineDelayDirection direction) = 0;
    virtual LineDelayDirection GetDirection() = 0;
};

class IPatternGenControl : public virtual ICustomPeripheral {
public:
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool GetEnabled() = 0;
};

class ISubsamplingModeControl : public virtual ICustomPeripheral {
public:
    virtual Array<SubsamplingMode> GetAvailableModes() = 0;
    virtual SubsamplingMode GetMode() = 0;
    virtual void SetMode(SubsamplingMode mode) = 0;
};

} // namespace CVynUSB3
