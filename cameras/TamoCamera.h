#pragma once

#include "calibration/UserConfig.h"
#include "calibration/UserLutControl.h"
#include "cameras/CameraCore.h"
#include "cameras/ITamoCamera.h"
#include "core/IXmlNode.h"
#include "device/UsbBackendSelection.h"
#include "io/BasicPIOController.h"
#include "io/BasicTriggerManager.h"

#include <cstdint>
#include <memory>

namespace CVynUSB3 {

// The reduced camera (family 5): the core's parts like every camera, and in
// place of the trigger manager and the I/O controller the basic I/O block
// (6 lines, its operations the camera's own) and the basic trigger manager.
// It has no settings file: both XML slots raise "Not implemented...".
//
// Construction reads no register and starts no thread. Destruction first
// shuts the connection down (acquisition stopped, every thread joined),
// and only then do the members go (user configuration, user LUT, trigger
// manager), then the basic I/O block and the core's parts.
class TamoCamera final : public IXmlNode, public CameraCore, public BasicPIOController, public virtual ITamoCamera {
public:
    static constexpr size_t kBasicIOLines = 6;

    // Lists and opens the cameras of family 5 and those it accepts.
    explicit TamoCamera(std::shared_ptr<Platform::UsbBackend> backend = GetCurrentUsbBackend());
    ~TamoCamera() override;

    IDevice& GetDeviceInterface() override;
    IVideoSource& GetVideoSourceInterface() override;
    IFeatureInquireable& GetFeatureInquiryInterface() override;
    IFeatureController& GetFeatureControllerInterface() override;
    IBasicTriggerManager& GetTrigger() override;
    IUserLutControl& GetUserLut() override;
    IUserConfig& GetUserConfig() override;

    BasicTriggerManager& GetBasicTriggerManager() noexcept { return triggers_; }
    BasicPIOController& GetBasicPIOController() noexcept { return *this; }
    UserLutControl& GetUserLutControl() noexcept { return userLut_; }
    UserConfig& GetUserConfigControl() noexcept { return userConfig_; }

    // Both raise the base error "Not implemented...".
    void SaveXml(List<Xml::XmlNode>& children) override;
    void LoadXml(const Xml::XmlNode* element) override;

protected:
    // The streaming controller's step (no port-count preset), the feature
    // inquiry and the feature controller; then the basic I/O block, the
    // trigger manager, the user LUT and the user configuration.
    void InitFromCamera(bool initialize) override;

private:
    // The members, in this order (destroyed in reverse, after Shutdown):
    // the trigger manager, the user LUT and the user configuration (with
    // the connection's Refresh as its refresh callback and no restore or
    // store callback; its settings file is this camera's, which has none).
    BasicTriggerManager triggers_;
    UserLutControl userLut_;
    UserConfig userConfig_;
};

} // namespace CVynUSB3
