#include "cameras/TamoCamera.h"

#include "cameras/CameraFamilyCode.h"
#include "core/Exception.h"

namespace CVynUSB3 {

TamoCamera::TamoCamera(std::shared_ptr<Platform::UsbBackend> backend)
    : CameraCore(CameraFamilyCode::Tamo, std::move(backend)), BasicPIOController(&GetDevice(), kBasicIOLines),
      triggers_(&GetDevice()), userLut_(&GetDevice()),
      userConfig_(&GetDevice(), this, [this] { GetDevice().Refresh(); }, nullptr, nullptr)
{
    // The core made the registrations of the video controller, the head and
    // the feature parts; there is no sequencer guard to hand out.
}

TamoCamera::~TamoCamera()
{
    // Nothing of the device reaches a member once this returns; then the
    // members go (user configuration, user LUT, trigger manager), the
    // basic I/O block and the core's parts.
    Shutdown();
}

IDevice& TamoCamera::GetDeviceInterface()
{
    return GetDevice();
}

IVideoSource& TamoCamera::GetVideoSourceInterface()
{
    return GetVideoSource();
}

IFeatureInquireable& TamoCamera::GetFeatureInquiryInterface()
{
    return GetFeatureInquiry();
}

IFeatureController& TamoCamera::GetFeatureControllerInterface()
{
    return GetFeatureController();
}

IBasicTriggerManager& TamoCamera::GetTrigger()
{
    return triggers_;
}

IUserLutControl& TamoCamera::GetUserLut()
{
    return userLut_;
}

IUserConfig& TamoCamera::GetUserConfig()
{
    return userConfig_;
}

void TamoCamera::SaveXml(List<Xml::XmlNode>&)
{
    throw Exception(L"Not implemented...");
}

void TamoCamera::LoadXml(const Xml::XmlNode*)
{
    throw Exception(L"Not implemented...");
}

void TamoCamera::InitFromCamera(bool initialize)
{
    // The streaming controller's step, then the feature inquiry and the
    // feature controller.
    CameraCore::InitFromCamera(initialize);
    BasicPIOController::Refresh();
    triggers_.Refresh();
    userLut_.Refresh();
    userConfig_.Refresh();
}

} // namespace CVynUSB3
