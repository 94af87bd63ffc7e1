/*
 * Appends an "Info" element to children and then fills its four text children in order, taking the
 * library version from the global options. The returned reference is the node now stored in the
 * list.
 */
#include "core/XmlInfo.h"

#include "core/AllocationGuard.h"
#include "core/GlobalOptions.h"

namespace CVynUSB3::Xml {

XmlNode& WriteInfoElement(std::wstring_view name, std::wstring_view firmware, std::wstring_view serialNumber,
                          List<XmlNode>& children)
{
    XmlNode& info = XmlNode::AddChild(children, L"Info");
    GuardAllocation([&] {
        XmlNode::AddChild(info.children, L"Name").text = name;
        XmlNode::AddChild(info.children, L"Firmware").text = firmware;
        XmlNode::AddChild(info.children, L"LibVersion").text = GlobalOptions::LibVersion();
        XmlNode::AddChild(info.children, L"SerialNumber").text = serialNumber;
    });
    return info;
}

} // namespace CVynUSB3::Xml
