#pragma once

#include "core/Utf8.h"
#include "core/XmlNode.h"

#include <string>

// A one-line picture of a tree that shows every name, attribute and text, so
// that a failed comparison says what differs: name[attr=value]{"text" children}.
inline std::string Describe(const CVynUSB3::Xml::XmlNode& node)
{
    std::string out = CVynUSB3::Utf8::Encode(node.name);
    for (const auto& attribute : node.attributes)
        out += "[" + CVynUSB3::Utf8::Encode(attribute.name) + "=" + CVynUSB3::Utf8::Encode(attribute.value) + "]";
    out += "{";
    if (!node.text.empty())
        out += "\"" + CVynUSB3::Utf8::Encode(node.text) + "\"";
    for (const auto& child : node.children)
        out += " " + Describe(child);
    return out + "}";
}

inline std::string Describe(const CVynUSB3::List<CVynUSB3::Xml::XmlNode>& nodes)
{
    std::string out;
    for (const auto& node : nodes)
        out += (out.empty() ? "" : " ") + Describe(node);
    return out;
}
