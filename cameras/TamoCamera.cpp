#include "cameras/TamoCamera.h"

#include "cameras/CameraFamilyCode.h"
#include "core/Exception.h"

namespace CVynUSB3 {

TamoCamera::TamoCamera(std::shared_ptr<Platform::UsbBackend> backend)
    : CameraCore(CameraFamilyCode::Tamo, std::move(backend)), BasicPIOController(&GetDevice(), kBasicIOLines),
      triggers_(&GetDevice())
{
    // Place: the user LUT and the user configuration are built here, after
    // the trigger manager. The core made the registrations of the video
    // controller, the head and the feature parts; there is no sequencer
    // guard to hand out.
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
    // Places: the user LUT's refresh, then the user configuration's.
}

} // namespace CVynUSB3
