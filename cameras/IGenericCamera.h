#pragma once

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
class IVideoSource;

// The full camera as the host reaches it: one object that is at once the
// connection, the video source of head 0 and the feature parts. Each getter
// returns a part of the camera, which keeps ownership.
//
// The controls of the stored-settings subsystem (flash
// persistence, user LUT, user configuration) join this interface, with a
// getter each, when those parts exist; the calibration has its getter.
class IGenericCamera {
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
    // Always exists; without the camera's calibration its coefficient
    // operations raise their unavailable texts.
    virtual ICalibrationControl& GetCalibration() = 0;
};

} // namespace CVynUSB3
