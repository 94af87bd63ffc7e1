#pragma once

#include "core/Utf8.h"
#include "core/XmlNode.h"

#include <string>

// A one-line picture of a tree that shows every name, attribute and text, so
// that a failed comparison says what differs: name[attr=value]{"text" children}.
inline std::string Describe(const CVynUSB3::Xml::XmlNode& node)
{
    // Appended piece by piece: g++ 12 at -O3 warns about literal + string.
    std::string out = CVynUSB3::Utf8::Encode(node.name);
    for (const auto& attribute : node.attributes) {
        out += '[';
        out += CVynUSB3::Utf8::Encode(attribute.name);
        out += '=';
        out += CVynUSB3::Utf8::Encode(attribute.value);
        out += ']';
    }
    out += '{';
    if (!node.text.empty()) {
        out += '"';
        out += CVynUSB3::Utf8::Encode(node.text);
        out += '"';
    }
    for (const auto& child : node.children) {
        out += ' ';
        out += Describe(child);
    }
    out += '}';
    return out;
}

inline std::string Describe(const CVynUSB3::List<CVynUSB3::Xml::XmlNode>& nodes)
{
    std::string out;
    for (const auto& node : nodes) {
        if (!out.empty())
            out += ' ';
        out += Describe(node);
    }
    return out;
}
