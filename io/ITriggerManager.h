#pragma once

#include "io/IEncoderControl.h"
#include "io/IPLLControl.h"
#include "io/IStrobeControl.h"
#include "io/ITriggerControl.h"

#include <cstdint>

namespace CVynUSB3 {

// Every trigger-related control of a full camera. The accessors take no
// lock, never fail and hand out the member whether or not the camera has
// it; its availability is asked of the returned object.
class ITriggerManager {
public:
    virtual ~ITriggerManager() = default;

    // "Software trigger unavailable." on a camera without triggers.
    virtual void SoftwareTrigger() = 0;
    virtual ITriggerControl& GetAcquisitionStartTrigger() = 0;
    virtual bool GetAcquisitionBurstAvailable() = 0;
    // 1 on a camera without the frame counter.
    virtual uint32_t GetMinAcquisitionBurstLength() = 0;
    virtual uint32_t GetMaxAcquisitionBurstLength() = 0;
    virtual uint32_t GetAcquisitionBurstLength() = 0;
    // "AcquisitionBurstLength unavailable." without the frame counter.
    virtual void SetAcquisitionBurstLength(uint32_t length) = 0;
    virtual ITriggerControl& GetFrameStartTrigger() = 0;
    virtual ITriggerControl& GetLineStartTrigger() = 0;
    virtual ITriggerControl& GetExposureEndTrigger() = 0;
    virtual IStrobeControl& GetStrobe() = 0;
    virtual IPLLControl& GetPLL() = 0;
    virtual IEncoderControl& GetEncoder() = 0;
};

} // namespace CVynUSB3
