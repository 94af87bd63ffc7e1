// The sequencer's element of the camera settings file.

#include "core/XmlConvert.h"
#include "core/XmlNode.h"
#include "device/IMessenger.h"
#include "io/SequencerControl.h"

namespace CVynUSB3 {

using Xml::XmlNode;

// Writes the event's source text first. Only an External source goes on to write its input line,
// invert flag and edge flag, so a Software or FrameStart event saves a single key. The keys use
// the event's own name fields, which lets the reset and increment events share this code.
void SequencerControl::SaveEventXml(List<XmlNode>& children, const Event& event)
{
    const SequencerSource source = GetSource(event);
    XmlNode::AddTextChild(children, event.sourceName, ToText(source));
    if (source != SequencerSource::External)
        return;
    XmlNode::AddTextChild(children, event.inputName, Xml::ToText(GetExternalInput(event)));
    XmlNode::AddTextChild(children, event.invertName, Xml::ToText(GetEventFlag(event, kInvert)));
    XmlNode::AddTextChild(children, event.detectName, Xml::ToText(GetEventFlag(event, kDetectEdge)));
}

// The device lock is held for the whole save. Without the peripheral nothing is added. The Loop
// key is written only when the camera offers looping, and LoadXml applies the same test before
// reading it.
void SequencerControl::SaveXml(List<XmlNode>& children)
{
    auto lock = device_->Lock(true);
    if (!CustomPeripheral::GetAvailable())
        return;
    XmlNode::AddTextChild(children, L"Enabled", Xml::ToText(GetEnabled()));
    XmlNode::AddTextChild(children, L"Page", Xml::ToText(GetPage()));
    if (GetLoopAvailable())
        XmlNode::AddTextChild(children, L"Loop", Xml::ToText(GetLoop()));
    XmlNode::AddTextChild(children, L"FirstPage", Xml::ToText(GetFirstPage()));
    XmlNode::AddTextChild(children, L"LastPage", Xml::ToText(GetLastPage()));
    // The reset event's keys follow the page keys, and the increment event's keys come last.
    SaveEventXml(children, kReset);
    SaveEventXml(children, kIncrement);
}

// A missing source key leaves the event untouched, even when its input and flag keys are present.
// An unrecognised source text raises in SequencerSourceFromText before SetSource runs. The source
// is applied before the external keys, and a non-External source skips them entirely.
void SequencerControl::LoadEventXml(const XmlNode& element, const Event& event)
{
    const XmlNode* source = XmlNode::FindChild(element.children, event.sourceName);
    if (source == nullptr)
        return;
    const SequencerSource chosen = SequencerSourceFromText(source->text.c_str());
    SetSource(event, chosen);
    if (chosen != SequencerSource::External)
        return;
    if (const XmlNode* input = XmlNode::FindChild(element.children, event.inputName))
        SetExternalInput(event, Xml::Parse<unsigned int>(*input));
    if (const XmlNode* invert = XmlNode::FindChild(element.children, event.invertName))
        SetEventFlag(event, kInvert, Xml::Parse<bool>(*invert));
    if (const XmlNode* detect = XmlNode::FindChild(element.children, event.detectName))
        SetEventFlag(event, kDetectEdge, Xml::Parse<bool>(*detect));
}

// A null element loads nothing. Each key is optional and goes through its setter. An exception
// from any setter ends the load, and the keys applied before it keep their new values.
void SequencerControl::LoadXml(const XmlNode* element)
{
    if (element == nullptr)
        return;
    auto lock = device_->Lock(true);
    if (!CustomPeripheral::GetAvailable())
        return;
    if (const XmlNode* enabled = XmlNode::FindChild(element->children, L"Enabled"))
        SetEnabled(Xml::Parse<bool>(*enabled));
    if (GetLoopAvailable())
        if (const XmlNode* loop = XmlNode::FindChild(element->children, L"Loop"))
            SetLoop(Xml::Parse<bool>(*loop));
    const XmlNode* first = XmlNode::FindChild(element->children, L"FirstPage");
    const XmlNode* last = XmlNode::FindChild(element->children, L"LastPage");
    // The pages are applied only as a pair. A lone FirstPage or LastPage key is ignored.
    if (first != nullptr && last != nullptr) {
        const int firstPage = Xml::Parse<int>(*first);
        const int lastPage = Xml::Parse<int>(*last);
        // Widening the range to 0..max first means the new first page is never set against an old
        // last page below it. For example, moving from 2..3 to 5..7 would otherwise set first 5
        // while last is still 3.
        SetFirstPage(0);
        SetLastPage(GetMaxPage());
        SetFirstPage(firstPage);
        SetLastPage(lastPage);
    }
    // The events are loaded after the pages and the enable switch, reset before increment.
    LoadEventXml(*element, kReset);
    LoadEventXml(*element, kIncrement);
}

} // namespace CVynUSB3
