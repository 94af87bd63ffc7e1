// The video source's element of the camera settings file.

#include "acquisition/VideoSource.h"

#include "core/Exception.h"
#include "core/XmlConvert.h"
#include "core/XmlNode.h"

#include <string>

namespace CVynUSB3 {

namespace {

using Xml::XmlNode;

// The value among `count` whose text is the element's, else the sentence raised.
template <class T>
T ParseNamed(const XmlNode& element, uint32_t count, const wchar_t* (*text)(T), const wchar_t* refusal)
{
    // Ids are tried upward from 0 to count-1, and the first id whose text equals the element's
    // text wins. For example, with count 4 the ids 0, 1, 2 and 3 are tried, and text matching none
    // of them raises the refusal.
    for (uint32_t id = 0; id < count; ++id)
        if (element.text == text(static_cast<T>(id)))
            return static_cast<T>(id);
    // This is also reached at once when count is zero.
    throw ArgumentException::FromSentence(refusal);
}

// These wrappers give ParseNamed one named text function for each mode type.
const wchar_t* FlipText(FlipMode flip) { return ToText(flip); }
const wchar_t* RotateText(RotateMode rotate) { return ToText(rotate); }

} // namespace

void VideoSource::SaveXml(XmlNode& element)
{
    // The device lock is held over all eight reads, so every value comes from the same locked
    // state.
    const Lock lock = LockDevice();
    XmlNode::AddTextChild(element.children, L"Flip", ToText(GetFlip()));
    XmlNode::AddTextChild(element.children, L"Rotate", ToText(GetRotate()));
    XmlNode::AddTextChild(element.children, L"ImageTimeout", Xml::ToText(GetImageTimeout()));
    XmlNode::AddTextChild(element.children, L"AutoBitmapColorCoding", Xml::ToText(GetAutoBitmapColorCoding()));
    // The color coding is written with its own GetText rather than through Xml::ToText, and it is
    // read back with ColorCoding::FromText.
    XmlNode::AddTextChild(element.children, L"BitmapColorCoding", GetBitmapColorCoding().GetText());
    XmlNode::AddTextChild(element.children, L"Display", Xml::ToText(GetDisplay()));
    XmlNode::AddTextChild(element.children, L"MaxDisplayedFPS", Xml::ToText(GetMaxDisplayedFPS()));
    XmlNode::AddTextChild(element.children, L"MaxProcessedFPS", Xml::ToText(GetMaxProcessedFPS()));
}

void VideoSource::LoadXml(const XmlNode* element)
{
    // A missing element leaves every setting as it is.
    if (element == nullptr)
        return;
    // Each child is optional, and an absent one keeps its current value. A malformed child raises,
    // and the settings applied before it stay applied.
    const Lock lock = LockDevice();
    const List<XmlNode>& children = element->children;
    if (const XmlNode* flip = XmlNode::FindChild(children, L"Flip"))
        SetFlip(ParseNamed<FlipMode>(*flip, 4, FlipText, L"Invalid FlipMode id."));
    if (const XmlNode* rotate = XmlNode::FindChild(children, L"Rotate"))
        SetRotate(ParseNamed<RotateMode>(*rotate, 4, RotateText, L"Invalid RotateMode id."));
    if (const XmlNode* timeout = XmlNode::FindChild(children, L"ImageTimeout"))
        SetImageTimeout(Xml::Parse<unsigned int>(*timeout));
    if (const XmlNode* automatic = XmlNode::FindChild(children, L"AutoBitmapColorCoding"))
        SetAutoBitmapColorCoding(Xml::Parse<bool>(*automatic));
    if (const XmlNode* coding = XmlNode::FindChild(children, L"BitmapColorCoding"))
        SetBitmapColorCoding(ColorCoding::FromText(coding->text.c_str()));
    if (const XmlNode* display = XmlNode::FindChild(children, L"Display"))
        SetDisplay(Xml::Parse<bool>(*display));
    if (const XmlNode* displayed = XmlNode::FindChild(children, L"MaxDisplayedFPS"))
        SetMaxDisplayedFPS(Xml::Parse<float>(*displayed));
    if (const XmlNode* processed = XmlNode::FindChild(children, L"MaxProcessedFPS"))
        SetMaxProcessedFPS(Xml::Parse<float>(*processed));
}

} // namespace CVynUSB3
