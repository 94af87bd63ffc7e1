#pragma once

#include "io/IBasicPIOController.h"

namespace CVynUSB3 {

class IBasicTriggerManager;
class IDevice;
class IFeatureController;
class IFeatureInquireable;
class IUserConfig;
class IUserLutControl;
class IVideoSource;

// The reduced camera as the host reaches it: the connection, the video
// source of head 0, the feature parts, the basic I/O operations (its own)
// and the basic trigger manager. Each getter returns a part of the camera,
// which keeps ownership.
class ITamoCamera : public virtual IBasicPIOController {
public:
    ~ITamoCamera() override = default;
    virtual IDevice& GetDeviceInterface() = 0;
    virtual IVideoSource& GetVideoSourceInterface() = 0;
    virtual IFeatureInquireable& GetFeatureInquiryInterface() = 0;
    virtual IFeatureController& GetFeatureControllerInterface() = 0;
    virtual IBasicTriggerManager& GetTrigger() = 0;
    // Always exists; without the camera's LUT peripheral and list its
    // operations raise its unavailable text.
    virtual IUserLutControl& GetUserLut() = 0;
    // The user sets alone (its settings file raises "Not implemented...").
    virtual IUserConfig& GetUserConfig() = 0;
};

} // namespace CVynUSB3
