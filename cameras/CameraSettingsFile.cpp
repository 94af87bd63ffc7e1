// The camera settings file: "Device" with "Info", "UserConfig" and
// "Calibration".

#include "cameras/GenericCamera.h"

#include "cameras/SettingsErrorContext.h"
#include "core/Mutex.h"
#include "core/XmlFile.h"
#include "core/XmlInfo.h"
#include "device/CameraListMutex.h"

namespace CVynUSB3 {

namespace {

using Xml::XmlNode;

constexpr const wchar_t* kDevice = L"Device";

} // namespace

void GenericCamera::SaveToFile(const wchar_t* path)
{
    auto lock = GetDevice().Lock(true);
    VideoController& video = GetVideoController();
    const bool wasOn = video.GetAcquire();
    video.SetAcquire(false);
    try {
        Xml::XmlDocument document;
        XmlNode& device = XmlNode::AddChild(document.nodes, kDevice);
        Xml::WriteInfoElement(GetDevice(), device.children);
        if (userConfig_.GetAvailable())
            userConfig_.SaveXml(XmlNode::AddChild(device.children, UserConfig::kXmlElementName).children);
        if (calibration_.GetAvailable())
            calibration_.SaveXml(XmlNode::AddChild(device.children, CalibrationControl::kXmlElementName).children);
        Xml::WriteFile(document, path);
    } catch (...) {
        RestartAfterFailure(video, wasOn);
        throw;
    }
    if (wasOn)
        video.SetAcquire(true);
}

void GenericCamera::LoadFromFile(const wchar_t* path)
{
    // The user configuration refreshes the camera, which takes the
    // camera-list mutex: it comes before the device lock.
    CVynUSB3::Lock listLock(CameraListMutex());
    auto lock = GetDevice().Lock(true);
    Xml::XmlDocument document;
    Xml::ReadFile(document, path);
    const XmlNode* device = XmlNode::FindChild(document.nodes, kDevice);
    const List<XmlNode>& sections = device != nullptr ? device->children : document.nodes;
    const XmlNode* settings =
        userConfig_.GetAvailable() ? XmlNode::FindChild(sections, UserConfig::kXmlElementName) : nullptr;
    const XmlNode* calibration =
        calibration_.GetAvailable() ? XmlNode::FindChild(sections, CalibrationControl::kXmlElementName) : nullptr;
    if (settings == nullptr && calibration == nullptr)
        return;
    // Off before anything is applied (the user configuration first
    // refreshes every part from the camera); it stays off.
    GetVideoController().SetAcquire(false);
    if (settings != nullptr)
        userConfig_.LoadXml(settings);
    if (calibration != nullptr)
        WithErrorContext(SettingsElementContext(CalibrationControl::kXmlElementName),
                         [&] { calibration_.LoadXml(calibration); });
}

} // namespace CVynUSB3
