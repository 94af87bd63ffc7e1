// The feature controller's part of the camera settings file.

#include "controls/FeatureController.h"
#include "controls/FeatureInquireable.h"
#include "controls/FeatureTable.h"
#include "controls/XmlFloatArray.h"
#include "core/XmlConvert.h"
#include "core/XmlNode.h"

#include <array>

namespace CVynUSB3 {

namespace {

using Xml::XmlNode;

// Old files stored the gamma as an index into these curves.
constexpr std::array<uint32_t, 8> kLegacyGammaCurves{40, 45, 50, 55, 60, 65, 70, 100};
// A camera whose gamma range ends here still counts in curve indices.
constexpr uint32_t kGammaIndexMaximum = 7;

} // namespace

// Writes one element per feature id in table order, then a ColorCorrection element with Enabled,
// Matrix and Offset only when the inquiry reports the matrix available; otherwise the node gets
// the feature elements alone.
void FeatureController::SaveXml(XmlNode& node)
{
    for (uint32_t id = 0; id < FeatureTable::kFeatureCount; ++id)
        SaveFeature(node, static_cast<Feature>(id));
    if (!inquiry_->GetColorCorrectionMatrixAvailable())
        return;
    XmlNode& colour = XmlNode::AddChild(node.children, L"ColorCorrection");
    XmlNode::AddTextChild(colour.children, L"Enabled", Xml::ToText(GetColorCorrectionMatrixEnabled()));
    XmlFloatArray::Append(colour, L"Matrix", GetColorCorrectionMatrix());
    XmlFloatArray::Append(colour, L"Offset", GetColorCorrectionOffset());
}

void FeatureController::SaveFeature(XmlNode& node, Feature feature)
{
    // An absent feature writes nothing, and so does a present one with none of auto, on/off or
    // read-and-write, so a feature that can only be read is left out of the file.
    if (!inquiry_->GetFeaturePresence(feature))
        return;
    const bool automatic = inquiry_->GetFeatureAutoCapability(feature);
    const bool onOff = inquiry_->GetFeatureOnOffCapability(feature);
    const bool readable = inquiry_->GetFeatureReadCapability(feature);
    // A stored value needs both read and write capability; a write-only feature gets no Value
    // child.
    const bool value = readable && inquiry_->GetFeatureWriteCapability(feature);
    if (!automatic && !onOff && !value)
        return;
    // The element is named from the feature table, the same name LoadXml looks the element up by.
    XmlNode& element = XmlNode::AddChild(node.children, FeatureTable::Find(static_cast<uint32_t>(feature)).name);
    // White balance stores its two channels as ValueUB and ValueVR instead of Value, and does so
    // whenever they are readable, whether or not they are writable.
    if (feature == Feature::WhiteBalance) {
        // An auto-only white balance may not be readable: its values are
        // saved only when they can be read.
        if (readable) {
            XmlNode::AddTextChild(element.children, L"ValueUB", Xml::ToText(GetWhiteBalanceUB()));
            XmlNode::AddTextChild(element.children, L"ValueVR", Xml::ToText(GetWhiteBalanceVR()));
        }
    } else if (value) {
        // A float-capable feature stores its float reading and the others their integer;
        // LoadFeature picks the parser by the same capability on the camera that loads the file.
        XmlNode::AddTextChild(element.children, L"Value",
                   inquiry_->GetFeatureFloatCapability(feature) ? Xml::ToText(GetFeatureValueFloat(feature))
                                                                 : Xml::ToText(GetFeatureValue(feature)));
    }
    if (automatic)
        XmlNode::AddTextChild(element.children, L"Auto", Xml::ToText(GetFeatureAuto(feature)));
    if (onOff)
        XmlNode::AddTextChild(element.children, L"On", Xml::ToText(GetFeatureOn(feature)));
}

void FeatureController::LoadXml(const XmlNode* node)
{
    if (node == nullptr)
        return;
    for (uint32_t id = 0; id < FeatureTable::kFeatureCount; ++id) {
        const auto feature = static_cast<Feature>(id);
        // Elements for features this camera lacks are skipped, and a feature with no element keeps
        // its current settings.
        if (!inquiry_->GetFeaturePresence(feature))
            continue;
        if (const XmlNode* element = XmlNode::FindChild(node->children, FeatureTable::Find(id).name))
            LoadFeature(*element, feature);
    }
    const XmlNode* colour = XmlNode::FindChild(node->children, L"ColorCorrection");
    if (colour == nullptr)
        return;
    // Each child is optional; Enabled is applied before Matrix and Offset, and the arrays are read
    // at the matrix's coefficient and offset counts.
    if (const XmlNode* enabled = XmlNode::FindChild(colour->children, L"Enabled"))
        SetColorCorrectionMatrixEnabled(Xml::Parse<bool>(*enabled));
    if (const XmlNode* matrix = XmlNode::FindChild(colour->children, L"Matrix"))
        SetColorCorrectionMatrix(XmlFloatArray::Read(*matrix, MatrixCoefficients::kCoefficientCount));
    if (const XmlNode* offset = XmlNode::FindChild(colour->children, L"Offset"))
        SetColorCorrectionOffset(XmlFloatArray::Read(*offset, MatrixCoefficients::kOffsetCount));
}

void FeatureController::LoadFeature(const XmlNode& element, Feature feature)
{
    if (feature == Feature::WhiteBalance) {
        if (const XmlNode* ub = XmlNode::FindChild(element.children, L"ValueUB"))
            SetWhiteBalanceUB(Xml::Parse<unsigned int>(*ub));
        if (const XmlNode* vr = XmlNode::FindChild(element.children, L"ValueVR"))
            SetWhiteBalanceVR(Xml::Parse<unsigned int>(*vr));
    } else if (const XmlNode* value = XmlNode::FindChild(element.children, L"Value")) {
        if (inquiry_->GetFeatureFloatCapability(feature)) {
            SetFeatureValueFloat(feature, Xml::Parse<float>(*value));
        } else {
            uint32_t number = Xml::Parse<unsigned int>(*value);
            // Only an integer Gamma goes through the legacy translation; a float Gamma is set as
            // parsed.
            if (feature == Feature::Gamma)
                number = TranslateLegacyGamma(number);
            SetFeatureValue(feature, number);
        }
    }
    // Auto and On are applied after any value, in the same order SaveFeature wrote them.
    if (const XmlNode* automatic = XmlNode::FindChild(element.children, L"Auto"))
        SetFeatureAuto(feature, Xml::Parse<bool>(*automatic));
    if (const XmlNode* on = XmlNode::FindChild(element.children, L"On"))
        SetFeatureOn(feature, Xml::Parse<bool>(*on));
}

uint32_t FeatureController::TranslateLegacyGamma(uint32_t value)
{
    const uint32_t maximum = inquiry_->GetFeatureMax(Feature::Gamma);
    // A range ending at 7 means the camera still counts in curve indices, so the stored number is
    // already in its units and passes unchanged.
    if (maximum == kGammaIndexMaximum)
        return value;
    // Example: Gamma range 40..100 and stored 3: 3 is at most 7, below 40 and at most 100, so 55
    // is set; a stored 45 fails the first test and is set as 45. With a minimum of 0 no index is
    // below it, so the number passes unchanged.
    if (value <= kGammaIndexMaximum && value < inquiry_->GetFeatureMin(Feature::Gamma) && value <= maximum)
        return kLegacyGammaCurves[value];
    return value;
}

} // namespace CVynUSB3
