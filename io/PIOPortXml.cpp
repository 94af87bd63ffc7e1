// An I/O port's part of the camera settings file.

#include "core/XmlConvert.h"
#include "io/PIOPort.h"

namespace CVynUSB3 {

namespace {

using Xml::XmlNode;

// Stores the flag as the text Xml::ToText gives for a bool, so LoadXml reads it back with
// Xml::Parse<bool>.
void AddBool(XmlNode& element, const wchar_t* key, bool value)
{
    XmlNode::AddTextChild(element.children, key, Xml::ToText(value));
}

// Linear scan of the offered directions; an empty array answers false.
bool Contains(const Array<IODirection>& directions, IODirection direction)
{
    for (IODirection offered : directions)
        if (offered == direction)
            return true;
    return false;
}

bool Contains(const Array<OutputSource>& sources, OutputSource source)
{
    for (OutputSource offered : sources)
        if (offered == source)
            return true;
    return false;
}

} // namespace

// Direction leads and picks the branch: an input port saves only its termination and debounce
// keys, an output port its invert, source, mode, custom-source and level keys, and PowerOff is
// saved for either. Each getter runs its own checks, so a released port raises at the first one
// and nothing at all is added.
void PIOPort::SaveXml(XmlNode& element)
{
    const IODirection direction = GetDirection();
    XmlNode::AddTextChild(element.children, L"Direction", ToText(direction));
    if (direction == IODirection::Input) {
        if (GetTerminationAvailable())
            AddBool(element, L"Termination", GetTermination());
        if (GetDebounceAvailable())
            XmlNode::AddTextChild(element.children, L"DebounceTime", Xml::ToText(unsigned{GetDebounceTime()}));
    } else {
        if (GetInvertAvailable())
            AddBool(element, L"Invert", GetInvert());
        XmlNode::AddTextChild(element.children, L"Source", ToText(GetSource()));
        if (GetSlowModeAvailable())
            AddBool(element, L"SlowMode", GetSlowMode());
        if (GetOpenCollectorModeAvailable())
            AddBool(element, L"OpenCollectorMode", GetOpenCollectorMode());
        // CustomOutputSource is written only while enabled, so a file from a disabled port carries
        // just the flag.
        if (GetCustomOutputSourceAvailable()) {
            const bool enabled = GetCustomOutputSourceEnabled();
            AddBool(element, L"CustomOutputSourceEnabled", enabled);
            if (enabled)
                XmlNode::AddTextChild(element.children, L"CustomOutputSource",
                                      Xml::ToText(unsigned{GetCustomOutputSource()}));
        }
        // Value is the last level the host wrote, not the line read back, and only for a port that
        // offers both the Output direction and the Manual source; LoadXml applies it under the
        // same test.
        if (Contains(GetAvailableDirections(), IODirection::Output) &&
            Contains(GetAvailableSources(), OutputSource::Manual))
            AddBool(element, L"Value", GetLastOutputValue());
    }
    if (GetPowerOffAvailable())
        AddBool(element, L"PowerOff", GetPowerOff());
}

// Keys that are absent leave the current setting alone. Direction and Source go to their setters
// without a capability test, so an unknown text or a value the port neither offers nor holds
// raises, while the other optional keys are skipped when the port lacks the capability.
void PIOPort::LoadXml(const XmlNode& element)
{
    const List<XmlNode>& keys = element.children;
    if (const XmlNode* direction = XmlNode::FindChild(keys, L"Direction"))
        SetDirection(IODirectionFromText(direction->text.c_str()));
    if (const XmlNode* invert = XmlNode::FindChild(keys, L"Invert"); invert != nullptr && GetInvertAvailable())
        SetInvert(Xml::Parse<bool>(*invert));
    if (const XmlNode* source = XmlNode::FindChild(keys, L"Source"))
        SetSource(OutputSourceFromText(source->text.c_str()));
    if (const XmlNode* slow = XmlNode::FindChild(keys, L"SlowMode"); slow != nullptr && GetSlowModeAvailable())
        SetSlowMode(Xml::Parse<bool>(*slow));
    if (const XmlNode* open = XmlNode::FindChild(keys, L"OpenCollectorMode");
        open != nullptr && GetOpenCollectorModeAvailable())
        SetOpenCollectorMode(Xml::Parse<bool>(*open));
    // The enabled flag is applied before the source value.
    if (GetCustomOutputSourceAvailable()) {
        if (const XmlNode* enabled = XmlNode::FindChild(keys, L"CustomOutputSourceEnabled"))
            SetCustomOutputSourceEnabled(Xml::Parse<bool>(*enabled));
        if (const XmlNode* custom = XmlNode::FindChild(keys, L"CustomOutputSource"))
            SetCustomOutputSource(Xml::Parse<unsigned int>(*custom));
    }
    if (const XmlNode* value = XmlNode::FindChild(keys, L"Value");
        value != nullptr && Contains(GetAvailableDirections(), IODirection::Output) &&
        Contains(GetAvailableSources(), OutputSource::Manual))
        SetValue(Xml::Parse<bool>(*value));
    if (const XmlNode* termination = XmlNode::FindChild(keys, L"Termination");
        termination != nullptr && GetTerminationAvailable())
        SetTermination(Xml::Parse<bool>(*termination));
    // Parsed as unsigned int so that 65536 reaches SetDebounceTime's range check instead of
    // wrapping to 0 in 16 bits.
    if (const XmlNode* debounce = XmlNode::FindChild(keys, L"DebounceTime");
        debounce != nullptr && GetDebounceAvailable())
        SetDebounceTime(Xml::Parse<unsigned int>(*debounce));
    if (const XmlNode* powerOff = XmlNode::FindChild(keys, L"PowerOff"); powerOff != nullptr && GetPowerOffAvailable())
        SetPowerOff(Xml::Parse<bool>(*powerOff));
}

} // namespace CVynUSB3
