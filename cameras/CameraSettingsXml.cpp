// The camera's settings tree: every part's element, page by page.

#include "cameras/GenericCamera.h"

#include "cameras/SettingsErrorContext.h"
#include "core/Exception.h"
#include "core/XmlConvert.h"

#include <optional>
#include <string>

namespace CVynUSB3 {

namespace {

using Xml::XmlNode;

constexpr const wchar_t* kPage = L"Page";
constexpr const wchar_t* kIndex = L"Index";

// A page's number as its "Index" attribute holds it.
int PageIndexOf(const XmlNode& page)
{
    const std::optional<int> index = Xml::ParseAttribute<int>(page, kIndex);
    if (!index)
        throw Xml::XmlException(L"Error parsing XML document.");
    return *index;
}

// Loads one part's element, naming the element in a failure.
template <class Load>
void LoadElement(const List<XmlNode>& children, const wchar_t* name, Load load)
{
    const XmlNode* element = XmlNode::FindChild(children, name);
    if (element == nullptr)
        return;
    WithErrorContext(SettingsElementContext(name), [&] { load(*element); });
}

// The current video mode as a page saved it.
const XmlNode* SavedVideoMode(const List<XmlNode>& page)
{
    const XmlNode* video = XmlNode::FindChild(page, L"VideoController");
    return video == nullptr ? nullptr : XmlNode::FindChild(video->children, L"VideoMode");
}

// A later page keeps only what differs from the first, so it lacks the
// current video mode, which the pages share. Without it the page's video
// settings would leave the camera in the last mode they visit: it is put
// back.
List<XmlNode> WithVideoMode(const List<XmlNode>& page, const XmlNode* videoMode)
{
    List<XmlNode> children = page;
    XmlNode* video = XmlNode::FindChild(children, L"VideoController");
    if (video != nullptr && videoMode != nullptr && XmlNode::FindChild(video->children, L"VideoMode") == nullptr)
        XmlNode::AddChildNode(video->children, *videoMode);
    return children;
}

// The page selected before a failed step; the failure is the error to
// report.
void ReselectAfterFailure(SequencerControl& sequencer, int page) noexcept
{
    try {
        sequencer.SetPage(page);
    } catch (...) {
    }
}

} // namespace

void GenericCamera::SaveChildrenXml(List<XmlNode>& children)
{
    GetStreamingController().SaveXml(XmlNode::AddChild(children, L"ISOController"));
    GetVideoController().ToXml(XmlNode::AddChild(children, L"VideoController").children);
    GetVideoSource().SaveXml(XmlNode::AddChild(children, L"VideoSource"));
    GetFeatureController().SaveXml(XmlNode::AddChild(children, L"FeatureController"));
    triggers_.SaveXml(XmlNode::AddChild(children, L"TriggerManager"));
    pio_.SaveXml(XmlNode::AddChild(children, L"PIOController"));
    if (uart_.GetAvailable())
        uart_.SaveXml(XmlNode::AddChild(children, UARTControl::kXmlElementName).children);
    if (profilometer_.GetAvailable())
        profilometer_.SaveXml(XmlNode::AddChild(children, ProfilometerControl::kXmlElementName).children);
}

void GenericCamera::LoadChildrenXml(const List<XmlNode>& children)
{
    LoadElement(children, L"ISOController", [this](const XmlNode& e) { GetStreamingController().LoadXml(&e); });
    LoadElement(children, L"VideoController", [this](const XmlNode& e) { GetVideoController().FromXml(&e); });
    LoadElement(children, L"VideoSource", [this](const XmlNode& e) { GetVideoSource().LoadXml(&e); });
    LoadElement(children, L"FeatureController", [this](const XmlNode& e) { GetFeatureController().LoadXml(&e); });
    LoadElement(children, L"TriggerManager", [this](const XmlNode& e) { triggers_.LoadXml(&e); });
    LoadElement(children, L"PIOController", [this](const XmlNode& e) { pio_.LoadXml(&e); });
    if (uart_.GetAvailable())
        LoadElement(children, UARTControl::kXmlElementName, [this](const XmlNode& e) { uart_.LoadXml(&e); });
    if (profilometer_.GetAvailable())
        LoadElement(children, ProfilometerControl::kXmlElementName,
                    [this](const XmlNode& e) { profilometer_.LoadXml(&e); });
}

void GenericCamera::SaveXml(List<XmlNode>& children)
{
    auto lock = GetDevice().Lock(true);
    VideoController& video = GetVideoController();
    const bool wasOn = video.GetAcquire();
    video.SetAcquire(false);
    try {
        if (sequencer_.GetAvailable())
            SavePages(children);
        else
            SaveChildrenXml(children);
    } catch (...) {
        RestartAfterFailure(video, wasOn);
        throw;
    }
    if (wasOn)
        video.SetAcquire(true);
}

void GenericCamera::SavePages(List<XmlNode>& children)
{
    const int remembered = sequencer_.GetPage();
    List<XmlNode> pages;
    try {
        // The page count is read again on each pass.
        for (int page = 0; page <= sequencer_.GetMaxPage(); ++page) {
            sequencer_.SetPage(page);
            XmlNode& element = XmlNode::AddChild(pages, kPage);
            XmlNode::AddAttribute(element, kIndex).value = Xml::ToText(page);
            SaveChildrenXml(element.children);
        }
    } catch (...) {
        // The host keeps seeing the page it had selected.
        ReselectAfterFailure(sequencer_, remembered);
        throw;
    }
    XmlNode::MergeDuplicateChildren(pages);
    XmlNode::AddChildren(children, pages);
    sequencer_.SetPage(remembered);
    sequencer_.SaveXml(XmlNode::AddChild(children, SequencerControl::kXmlElementName).children);
}

void GenericCamera::LoadXml(const XmlNode* element)
{
    if (element == nullptr)
        return;
    auto lock = GetDevice().Lock(true);
    GetVideoController().SetAcquire(false);
    const XmlNode* sequencer = XmlNode::FindChild(element->children, SequencerControl::kXmlElementName);
    if (sequencer != nullptr) {
        LoadPages(*element, *sequencer);
        return;
    }
    if (!sequencer_.GetAvailable()) {
        LoadChildrenXml(element->children);
        return;
    }
    // Settings without pages go to every page.
    const int remembered = sequencer_.GetPage();
    try {
        LoadIntoEveryPage(element->children);
    } catch (...) {
        ReselectAfterFailure(sequencer_, remembered);
        throw;
    }
    sequencer_.SetPage(remembered);
}

void GenericCamera::LoadPages(const XmlNode& element, const XmlNode& sequencer)
{
    WithErrorContext(SettingsElementContext(SequencerControl::kXmlElementName),
                     [&] { sequencer_.LoadXml(&sequencer); });
    if (!sequencer_.GetAvailable()) {
        // Saved by a camera with pages: this one has only the first.
        if (const XmlNode* first = XmlNode::FindChild(element.children, kPage))
            LoadChildrenXml(first->children);
        return;
    }
    const int remembered = sequencer_.GetPage();
    try {
        // The first page is whole and goes to every page; each later one
        // holds only what differs from it and goes to its own page.
        const XmlNode* firstPage = nullptr;
        for (const XmlNode& page : element.children) {
            if (page.name != kPage)
                continue;
            const int index = PageIndexOf(page);
            if (firstPage == nullptr) {
                firstPage = &page;
                LoadIntoEveryPage(page.children);
                continue;
            }
            sequencer_.SetPage(index);
            WithErrorContext(SettingsPageContext(index), [&] {
                LoadChildrenXml(WithVideoMode(page.children, SavedVideoMode(firstPage->children)));
            });
        }
    } catch (...) {
        // A defined page after a failure: the one selected before the load.
        ReselectAfterFailure(sequencer_, remembered);
        throw;
    }
    sequencer_.SetPage(remembered);
}

// Page by page rather than once through page -1 (all pages): a setter skips
// a value equal to the one it holds, which under page -1 is one page's, so
// a page that held another value would keep it.
void GenericCamera::LoadIntoEveryPage(const List<XmlNode>& children)
{
    for (int page = 0; page <= sequencer_.GetMaxPage(); ++page) {
        sequencer_.SetPage(page);
        WithErrorContext(SettingsPageContext(page), [&] { LoadChildrenXml(children); });
    }
}

} // namespace CVynUSB3
