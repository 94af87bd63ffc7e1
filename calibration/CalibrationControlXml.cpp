/*
 * Turns the calibration into XML children and back: SaveXml adds one element per available setting
 * plus the whole-sensor DSNU and PRNU as binary arrays, and LoadXml looks for the same names and
 * hands each value to the matching setter or writer. The file methods wrap a document around them.
 * Both tree methods hold the device lock from their first availability test to their last write,
 * so the tests and the writes see one camera state.
 */
#include "calibration/CalibrationControl.h"

#include "calibration/CalibrationXmlArray.h"
#include "core/XmlConvert.h"
#include "core/XmlFile.h"
#include "core/XmlNode.h"
#include "device/IMessenger.h"

#include <span>

namespace CVynUSB3 {

void CalibrationControl::SaveXml(List<Xml::XmlNode>& children)
{
    auto lock = Device().Lock(true);
    if (GetDefectPixelCorrectionAvailable())
        Xml::XmlNode::AddTextChild(children, L"DefectPixelCorrectionEnabled",
                                   Xml::ToText(GetDefectPixelCorrectionEnabled()));
    if (GetBlackLevelOffsetAvailable())
        Xml::XmlNode::AddTextChild(children, L"BlackLevelOffset", Xml::ToText(GetBlackLevelOffset()));
    if (GetAutoBlackLevelOffsetAvailable())
        Xml::XmlNode::AddTextChild(children, L"AutoBlackLevelOffset", Xml::ToText(GetAutoBlackLevelOffset()));
    if (GetDSNUAvailable()) {
        // Whole sensor, not image columns, so what is saved does not depend on the current image
        // width.
        const Array<uint16_t> words = ReadDSNU(true);
        // The words' bytes go out in host memory order, and ReadBinaryArray copies them back the
        // same way.
        CalibrationXmlArray::AppendBinary(
            children, L"DSNU", std::span(reinterpret_cast<const uint8_t*>(words.Data()), words.Count() * sizeof(uint16_t)));
    }
    if (GetPRNUAvailable()) {
        const Array<double> gains = ReadPRNU(true);
        CalibrationXmlArray::AppendBinary(
            children, L"PRNU", std::span(reinterpret_cast<const uint8_t*>(gains.Data()), gains.Count() * sizeof(double)));
    }
}

void CalibrationControl::LoadXml(const Xml::XmlNode* element)
{
    // A missing element, as LoadFromFile passes when none is found, loads nothing and is not an
    // error.
    if (element == nullptr)
        return;
    auto lock = Device().Lock(true);
    // Refreshing first makes the availability tests below follow the camera's controls as they are
    // now.
    RefreshControls();
    const List<Xml::XmlNode>& children = element->children;
    if (GetDefectPixelCorrectionAvailable())
        if (const Xml::XmlNode* on = Xml::XmlNode::FindChild(children, L"DefectPixelCorrectionEnabled"))
            SetDefectPixelCorrectionEnabled(Xml::Parse<bool>(*on));
    if (GetBlackLevelOffsetAvailable())
        if (const Xml::XmlNode* offset = Xml::XmlNode::FindChild(children, L"BlackLevelOffset"))
            SetBlackLevelOffset(Xml::Parse<unsigned int>(*offset));
    if (GetAutoBlackLevelOffsetAvailable())
        if (const Xml::XmlNode* automatic = Xml::XmlNode::FindChild(children, L"AutoBlackLevelOffset"))
            SetAutoBlackLevelOffset(Xml::Parse<bool>(*automatic));
    // No stored array is longer than the sensor.
    const size_t sensorCount = static_cast<size_t>(sensorLines_ * sensorWidth_);
    // If Refresh left the sensor size at zero, the capacity is zero and any non-empty DSNU or PRNU
    // array throws.
    if (GetDSNUAvailable())
        if (const Xml::XmlNode* dsnu = Xml::XmlNode::FindChild(children, L"DSNU")) {
            // A too-long array throws here, after the settings above were already applied, and
            // nothing of it reaches WriteDSNU.
            const std::vector<uint16_t> words = CalibrationXmlArray::ReadWords(*dsnu, sensorCount, L"DSNUCoeffs");
            WriteDSNU(words.data(), words.size());
        }
    if (GetPRNUAvailable())
        if (const Xml::XmlNode* prnu = Xml::XmlNode::FindChild(children, L"PRNU")) {
            const std::vector<double> gains = CalibrationXmlArray::ReadDoubles(*prnu, sensorCount, L"PRNUCoeffs");
            WritePRNU(gains.data(), gains.size());
        }
}

void CalibrationControl::SaveToFile(const wchar_t* path)
{
    Xml::XmlDocument document;
    Xml::XmlNode& top = Xml::XmlNode::AddChild(document.nodes, kXmlElementName);
    SaveXml(top.children);
    Xml::WriteFile(document, path);
}

void CalibrationControl::LoadFromFile(const wchar_t* path)
{
    Xml::XmlDocument document;
    Xml::ReadFile(document, path);
    // A camera settings file nests the element under a top-level Device; any other file is
    // searched at its top level.
    const List<Xml::XmlNode>* scope = &document.nodes;
    if (const Xml::XmlNode* device = Xml::XmlNode::FindChild(document.nodes, L"Device"))
        scope = &device->children;
    LoadXml(Xml::XmlNode::FindChild(*scope, kXmlElementName));
}

} // namespace CVynUSB3
