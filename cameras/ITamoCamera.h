#pragma once

#include "io/IBasicPIOController.h"

namespace CVynUSB3 {

class IBasicTriggerManager;
class IDevice;
class IFeatureController;
class IFeatureInquireable;
class IVideoSource;

// The reduced camera as the host reaches it: the connection, the video
// source of head 0, the feature parts, the basic I/O operations (its own)
// and the basic trigger manager. Each getter returns a part of the camera,
// which keeps ownership.
//
// The user LUT and the user configuration join this interface, with a
// getter each (GetUserLut, GetUserConfig, after GetTrigger), when those
// parts exist.
class ITamoCamera : public virtual IBasicPIOController {
public:
    ~ITamoCamera() override = default;
    virtual IDevice& GetDeviceInterface() = 0;
    virtual IVideoSource& GetVideoSourceInterface() = 0;
    virtual IFeatureInquireable& GetFeatureInquiryInterface() = 0;
    virtual IFeatureController& GetFeatureControllerInterface() = 0;
    virtual IBasicTriggerManager& GetTrigger() = 0;
};

} // namespace CVynUSB3
