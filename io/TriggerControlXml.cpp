// A trigger's part of the camera settings file.

#include "core/XmlConvert.h"
#include "io/TriggerControl.h"

namespace CVynUSB3 {

namespace {

using Xml::XmlNode;

} // namespace

// The getters raise on an absent trigger, so saving one throws at the first key. The external keys
// are written whenever External is among the available sources, even if another source is
// selected. Each timing key appears only when its available bit is set.
void TriggerControl::SaveXml(XmlNode& element)
{
    XmlNode::AddTextChild(element.children, L"Enabled", Xml::ToText(GetEnabled()));
    XmlNode::AddTextChild(element.children, L"Source", ToText(GetSource()));
    bool external = false;
    for (TriggerSource source : GetAvailableSources())
        external = external || source == TriggerSource::External;
    if (external) {
        XmlNode::AddTextChild(element.children, L"ExternalInput", Xml::ToText(unsigned{GetExternalInput()}));
        XmlNode::AddTextChild(element.children, L"DetectExternalInputEdge", Xml::ToText(GetDetectExternalInputEdge()));
        XmlNode::AddTextChild(element.children, L"InvertExternalInput", Xml::ToText(GetInvertExternalInput()));
    }
    if (GetDelayAvailable())
        XmlNode::AddTextChild(element.children, L"Delay", Xml::ToText(unsigned{GetDelay()}));
    if (GetEncoderIntervalAvailable())
        XmlNode::AddTextChild(element.children, L"EncoderInterval", Xml::ToText(unsigned{GetEncoderInterval()}));
    if (GetEncoderDelayAvailable())
        XmlNode::AddTextChild(element.children, L"EncoderDelay", Xml::ToText(unsigned{GetEncoderDelay()}));
}

// Keys are applied in a fixed order: Enabled, Source, the external input keys, then the timings.
// An exception from a setter ends the load with the earlier keys already applied.
void TriggerControl::LoadXml(const XmlNode& element)
{
    const List<XmlNode>& keys = element.children;
    if (const XmlNode* enabled = XmlNode::FindChild(keys, L"Enabled"))
        SetEnabled(Xml::Parse<bool>(*enabled));
    if (const XmlNode* source = XmlNode::FindChild(keys, L"Source"))
        SetSource(TriggerSourceFromText(source->text.c_str()));
    // The input keys are not guarded by availability, so an ExternalInput for a line the trigger
    // neither lists nor holds raises.
    if (const XmlNode* input = XmlNode::FindChild(keys, L"ExternalInput"))
        SetExternalInput(Xml::Parse<unsigned int>(*input));
    if (const XmlNode* edge = XmlNode::FindChild(keys, L"DetectExternalInputEdge"))
        SetDetectExternalInputEdge(Xml::Parse<bool>(*edge));
    if (const XmlNode* invert = XmlNode::FindChild(keys, L"InvertExternalInput"))
        SetInvertExternalInput(Xml::Parse<bool>(*invert));
    // Timing keys are skipped quietly when the control word does not offer that timing, so a file
    // from a camera with more timings still loads.
    if (const XmlNode* delay = XmlNode::FindChild(keys, L"Delay"); delay != nullptr && GetDelayAvailable())
        SetDelay(Xml::Parse<unsigned int>(*delay));
    if (const XmlNode* interval = XmlNode::FindChild(keys, L"EncoderInterval");
        interval != nullptr && GetEncoderIntervalAvailable())
        SetEncoderInterval(Xml::Parse<unsigned int>(*interval));
    if (const XmlNode* delay = XmlNode::FindChild(keys, L"EncoderDelay"); delay != nullptr && GetEncoderDelayAvailable())
        SetEncoderDelay(Xml::Parse<unsigned int>(*delay));
}

} // namespace CVynUSB3
