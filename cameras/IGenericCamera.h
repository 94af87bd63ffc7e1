#pragma once

#include "calibration/IFlashCapable.h"
#include "core/IXmlCapable.h"

namespace CVynUSB3 {

class ICalibrationControl;
class IDevice;
class IFeatureController;
class IFeatureInquireable;
class IPIOController;
class IProfilometerControl;
class ISequencerControl;
class ITriggerManager;
class IUARTControl;
class IUserLutControl;
class IUserConfig;
class IVideoSource;

// The full camera as the host reaches it: one object that is at once the
// connection, the video source of head 0, the feature parts and the
// camera's flash (user set and calibration saved, loaded and erased as one)
// and its settings file (every part's settings, page by page).
// Each getter returns a part of the camera, which keeps ownership.
class IGenericCamera : public virtual IFlashCapable, public virtual IXmlCapable {
public:
    virtual ~IGenericCamera() = default;
    virtual IDevice& GetDeviceInterface() = 0;
    virtual IVideoSource& GetVideoSourceInterface() = 0;
    virtual IFeatureInquireable& GetFeatureInquiryInterface() = 0;
    virtual IFeatureController& GetFeatureControllerInterface() = 0;
    virtual ITriggerManager& GetTriggerManagerInterface() = 0;
    // On firmware without a sequencer its operations raise its unavailable
    // text.
    virtual ISequencerControl& GetSequencer() = 0;
    // The digital I/O ports and their global switches.
    virtual IPIOController& GetPIOControllerInterface() = 0;
    // Both always exist; without the camera's peripheral their operations
    // raise their unavailable texts.
    virtual IProfilometerControl& GetProfilometer() = 0;
    virtual IUARTControl& GetUART() = 0;
    // Always exists; without the camera's LUT peripheral and list its
    // operations raise its unavailable text.
    virtual IUserLutControl& GetUserLut() = 0;
    // The user sets alone, and the user-configuration file.
    virtual IUserConfig& GetUserConfigInterface() = 0;
    // Always exists; without the camera's calibration its coefficient
    // operations raise their unavailable texts.
    virtual ICalibrationControl& GetCalibration() = 0;
};

} // namespace CVynUSB3
