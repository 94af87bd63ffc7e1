#pragma once

#include "cameras/CameraCore.h"
#include "cameras/IGenericCamera.h"
#include "device/UsbBackendSelection.h"

#include <cstdint>
#include <memory>

namespace CVynUSB3 {

// The full camera: the core's parts, and the places of the parts of the
// trigger and I/O subsystem and of the stored-settings subsystem, each
// refreshed at open and after a page change, and destroyed before the core,
// in the order the camera composes them. Every family class derives from it.
//
// Construction reads no register and starts no thread: the camera is closed
// until the host opens one (GetDevice().SetCamera or TryOpen). Destruction
// first shuts the connection down (acquisition stopped on every head,
// every thread joined, no host callback any more), and only then do the
// members and parts go.
class GenericCamera : public CameraCore, public virtual IGenericCamera {
public:
    // Lists and opens the matrix and the linear cameras of the backend.
    explicit GenericCamera(std::shared_ptr<Platform::UsbBackend> backend = GetCurrentUsbBackend());
    ~GenericCamera() override;

    IDevice& GetDeviceInterface() override;
    IVideoSource& GetVideoSourceInterface() override;
    IFeatureInquireable& GetFeatureInquiryInterface() override;
    IFeatureController& GetFeatureControllerInterface() override;

protected:
    // For a family class: the family code decides which cameras it lists.
    GenericCamera(uint32_t familyCode, std::shared_ptr<Platform::UsbBackend> backend);

    void InitFromCamera(bool initialize) override;
    void RefreshSequencerManagedParts() override;

private:
    // Members to come, in this order (constructed after the core, each given
    // the connection; destroyed in reverse before the core goes): user LUT,
    // calibration (with the video controller), user configuration (with the
    // connection's refresh and the flash helper's restore and store as its
    // callbacks), sequencer (with the video controller and this camera as
    // its page refresh; handed to the video controller, the feature
    // controller and the I/O controller as their sequencer guard, and taken
    // back from them before it goes), profilometer (with the video
    // controller), UART. Before them the parts trigger manager, I/O
    // controller, flash persistence and flash feature helper.
};

} // namespace CVynUSB3
