// The video controller's element of the camera settings file.

#include "video/VideoController.h"

#include "core/Exception.h"
#include "core/StringUtils.h"
#include "core/XmlConvert.h"
#include "device/IMessenger.h"

#include <cstdint>
#include <string>

namespace CVynUSB3 {

namespace {

using Xml::XmlNode;

// A mode number as saved, read at its full width so that no number above
// 255 can stand for a mode it is not.
uint32_t ModeNumber(std::wstring text)
{
    XmlNode number;
    number.text = std::move(text);
    return Xml::Parse<unsigned int>(number);
}

// Saves and loads a peripheral's element when the peripheral is there.
template <class Control>
void SaveElement(List<XmlNode>& children, const wchar_t* name, Control& control)
{
    if (control.GetAvailable())
        control.ToXml(XmlNode::AddChild(children, name).children);
}

template <class Control>
void LoadElement(const XmlNode& element, const wchar_t* name, Control& control)
{
    if (!control.GetAvailable())
        return;
    if (const XmlNode* saved = XmlNode::FindChild(element.children, name))
        control.FromXml(saved);
}

} // namespace

void VideoController::ToXml(List<XmlNode>& children)
{
    auto lock = device_->Lock(true);
    const uint8_t first = GetVideoMode();
    XmlNode::AddTextChild(children, L"VideoMode", Xml::ToText(static_cast<unsigned int>(first)));
    try {
        for (const VideoModeDescriptor& offered : GetAvailableVideoModes()) {
            const uint8_t mode = offered.GetVideoMode();
            XmlNode& settings = XmlNode::AddChild(children, L"VideoModeSettings");
            XmlNode::AddAttribute(settings, L"Mode").value = Xml::ToText(static_cast<unsigned int>(mode));
            SetVideoMode(mode);
            GetCurrentPartialScanDescriptor()->ToXml(settings.children);
        }
    } catch (...) {
        // A save that fails part-way still leaves the camera in its mode.
        try {
            SetVideoMode(first);
        } catch (...) {
            // The first failure is the one worth reporting.
        }
        throw;
    }
    SetVideoMode(first);
    SaveElement(children, L"LineDelay", lineDelay_);
    SaveElement(children, L"SubsamplingMode", subsampling_);
    SaveElement(children, L"FrameCombiner", frameCombiner_);
    SaveElement(children, L"ChunkData", chunkData_);
}

void VideoController::FromXml(const XmlNode* element)
{
    if (element == nullptr)
        return;
    auto lock = device_->Lock(true);
    LoadModeSettings(*element);
    if (const XmlNode* saved = XmlNode::FindChild(element->children, L"VideoMode")) {
        const uint32_t mode = ModeNumber(saved->text);
        if (mode > UINT8_MAX)
            throw ArgumentException(L"VideoMode", StringUtils::Format(L"Unsupported video mode: %u.", mode).CStr());
        SetVideoMode(static_cast<uint8_t>(mode));
    }
    LoadPeripherals(*element);
}

void VideoController::LoadModeSettings(const XmlNode& element)
{
    List<const XmlNode*> saved;
    XmlNode::FindChildren(element.children, saved, L"VideoModeSettings");
    for (const XmlNode* settings : saved) {
        const Xml::XmlAttribute* attribute = XmlNode::FindAttribute(*settings, L"Mode");
        if (attribute == nullptr)
            throw Xml::XmlException(L"Error parsing VideoModeSettings.");
        const uint32_t number = ModeNumber(attribute->value);
        if (number >= kModeCount || !IsVideoModeAvailable(static_cast<uint8_t>(number)))
            continue;
        const auto mode = static_cast<uint8_t>(number);
        SetVideoMode(mode);
        // The current mode carries the coding just loaded, also when a later
        // value of the mode is refused.
        try {
            descriptors_[mode]->FromXml(settings);
        } catch (...) {
            SetCurrentVideoMode(mode, VideoMode::kPartialScanFormat);
            throw;
        }
        SetCurrentVideoMode(mode, VideoMode::kPartialScanFormat);
    }
}

void VideoController::LoadPeripherals(const XmlNode& element)
{
    LoadElement(element, L"LineDelay", lineDelay_);
    LoadElement(element, L"SubsamplingMode", subsampling_);
    LoadElement(element, L"FrameCombiner", frameCombiner_);
    if (!chunkData_.GetAvailable())
        return;
    // The save never writes one here, but a file may hold one: it goes first.
    if (const XmlNode* exponent = XmlNode::FindChild(element.children, L"TimeStampExponent")) {
        CheckNotAcquiring(L"TimeStampExponent");
        chunkData_.ApplySavedTimeStampExponent(Xml::Parse<short>(*exponent));
    }
    if (const XmlNode* saved = XmlNode::FindChild(element.children, L"ChunkData")) {
        CheckNotAcquiring(L"TimeStampExponent");
        chunkData_.FromXml(saved);
    }
}

} // namespace CVynUSB3
