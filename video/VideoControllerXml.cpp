// The video controller's element of the camera settings file.

#include "video/VideoController.h"

#include "controls/Control.h"
#include "controls/ControlInquiry.h"
#include "controls/Feature.h"
#include "controls/FeatureController.h"
#include "core/Exception.h"
#include "core/StringUtils.h"
#include "core/XmlConvert.h"
#include "device/IMessenger.h"

#include <cstdint>
#include <string>
#include <vector>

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

// The rates a mode runs at. Switched to, the camera runs a mode at its
// largest rate and shortest line period unless the mode preserves them.
struct ModeRates {
    bool hasFrameRate = false;
    float frameRate = 0;
    bool hasLinePeriod = false;
    uint32_t linePeriod = 0;
};

ModeRates RatesOf(PartialScanDescriptor& mode)
{
    ModeRates rates;
    if ((rates.hasFrameRate = mode.GetFrameRateAvailable()))
        rates.frameRate = mode.GetFrameRate();
    if ((rates.hasLinePeriod = mode.GetLinePeriodAvailable()))
        rates.linePeriod = mode.GetLinePeriod();
    return rates;
}

// Gives a mode back the rates it ran at, each where it still fits.
void Restore(PartialScanDescriptor& mode, const ModeRates& rates)
{
    if (rates.hasFrameRate && rates.frameRate >= mode.GetMinFrameRate() && rates.frameRate <= mode.GetMaxFrameRate())
        mode.SetFrameRate(rates.frameRate);
    if (rates.hasLinePeriod && rates.linePeriod >= mode.GetMinLinePeriod() &&
        rates.linePeriod <= mode.GetMaxLinePeriod())
        mode.SetLinePeriod(rates.linePeriod);
}

// The exposure a feature controller holds: a mode with a shorter frame
// period clamps it, and a return to a longer one does not give it back.
struct KeptExposure {
    FeatureController* controller = nullptr;
    bool isFloat = false;
    uint32_t value = 0;
    float valueFloat = 0;
};

constexpr auto kShutter = static_cast<uint32_t>(Feature::Shutter);

// The exposures that can be given back: a present Shutter that can be read
// and written and that the camera does not drive itself.
std::vector<KeptExposure> ExposuresOf(const Array<FeatureController*>& controllers)
{
    std::vector<KeptExposure> kept;
    for (FeatureController* controller : controllers) {
        const SharedPtr<Control> shutter = controller->GetControl(kShutter);
        ControlInquiry& inquiry = *shutter->GetInquiry();
        if (!shutter->IsPresent() || !inquiry.GetReadCapability() || !inquiry.GetWriteCapability() ||
            (inquiry.GetAutoCapability() && shutter->GetAuto()))
            continue;
        KeptExposure exposure{controller, shutter->IsFloat()};
        if (exposure.isFloat)
            exposure.valueFloat = shutter->GetValueFloat();
        else
            exposure.value = shutter->GetValue();
        kept.push_back(exposure);
    }
    return kept;
}

void Restore(const std::vector<KeptExposure>& exposures)
{
    for (const KeptExposure& exposure : exposures) {
        const SharedPtr<Control> shutter = exposure.controller->GetControl(kShutter);
        if (exposure.isFloat && exposure.valueFloat >= shutter->GetMinFloat() &&
            exposure.valueFloat <= shutter->GetMaxFloat())
            exposure.controller->SetFeatureValueFloat(Feature::Shutter, exposure.valueFloat);
        else if (!exposure.isFloat && exposure.value >= shutter->GetMin() && exposure.value <= shutter->GetMax())
            exposure.controller->SetFeatureValue(Feature::Shutter, exposure.value);
    }
}

} // namespace

// Visiting the modes makes the camera recompute each one's rates, the
// starting mode's too when it comes back to it, and clamp the exposure to
// each frame period: that mode is saved before it is left and given its
// rates and exposure back on return, so the camera runs on as before.
void VideoController::ToXml(List<XmlNode>& children)
{
    auto lock = device_->Lock(true);
    const uint8_t first = GetVideoMode();
    PartialScanDescriptor& start = *GetCurrentPartialScanDescriptor();
    const ModeRates startRates = RatesOf(start);
    const std::vector<KeptExposure> exposures = ExposuresOf(featureControllers_);
    List<XmlNode> startSettings;
    start.ToXml(startSettings);
    XmlNode::AddTextChild(children, L"VideoMode", Xml::ToText(static_cast<unsigned int>(first)));
    try {
        for (const VideoModeDescriptor& offered : GetAvailableVideoModes()) {
            const uint8_t mode = offered.GetVideoMode();
            XmlNode& settings = XmlNode::AddChild(children, L"VideoModeSettings");
            XmlNode::AddAttribute(settings, L"Mode").value = Xml::ToText(static_cast<unsigned int>(mode));
            if (mode == first) {
                XmlNode::AddChildren(settings.children, startSettings);
                continue;
            }
            SetVideoMode(mode);
            GetCurrentPartialScanDescriptor()->ToXml(settings.children);
        }
    } catch (...) {
        // A save that fails part-way still leaves the camera in its mode.
        try {
            SetVideoMode(first);
            Restore(start, startRates);
            Restore(exposures);
        } catch (...) {
            // The first failure is the one worth reporting.
        }
        throw;
    }
    SetVideoMode(first);
    Restore(start, startRates);
    Restore(exposures);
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
        ReturnToSavedMode(static_cast<uint8_t>(mode));
    }
    LoadPeripherals(*element);
}

// Switched back to, the saved mode would run at the rates the camera
// recomputes for it rather than at those just loaded into it: it is given
// them back, as a save gives the starting mode back its own.
void VideoController::ReturnToSavedMode(uint8_t mode)
{
    // A mode the camera does not offer has none to keep: the switch refuses it.
    const ModeRates loaded = IsVideoModeAvailable(mode) ? RatesOf(*descriptors_[mode]) : ModeRates{};
    SetVideoMode(mode);
    Restore(*descriptors_[mode], loaded);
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
