#pragma once

#include "core/List.h"

#include <string>
#include <string_view>

namespace CVynUSB3::Xml {

// One attribute of an element. Two attributes are equal when their names are.
class XmlAttribute {
public:
    // A null text raises XmlException "NULL string pointer passed.".
    XmlAttribute(const wchar_t* name, const wchar_t* value);
    XmlAttribute(std::wstring name, std::wstring value) noexcept;

    bool operator==(const XmlAttribute& other) const noexcept { return name == other.name; }

    std::wstring name;
    std::wstring value;
};

// One element: a value type whose copies are deep. An empty text is written
// as an empty element; the text of an element with children is not written.
class XmlNode {
public:
    XmlNode() = default;
    explicit XmlNode(std::wstring name) noexcept : name(std::move(name)) {}

    // Appends a new empty element and returns the stored node.
    static XmlNode& AddChild(List<XmlNode>& children, std::wstring_view name);
    // Appends an element holding only text.
    static void AddTextChild(List<XmlNode>& children, std::wstring_view name, std::wstring text);
    // Appends a deep copy of node and returns the stored copy.
    static XmlNode& AddChildNode(List<XmlNode>& children, const XmlNode& node);
    // Moves every node of source, from its head, to the end of children.
    static void AddChildren(List<XmlNode>& children, List<XmlNode>& source);
    // The first node named exactly name, or null.
    static XmlNode* FindChild(List<XmlNode>& children, std::wstring_view name) noexcept;
    static const XmlNode* FindChild(const List<XmlNode>& children, std::wstring_view name) noexcept;
    // Every node named name, in order, appended to found.
    static void FindChildren(List<XmlNode>& children, List<XmlNode*>& found, std::wstring_view name);
    static void FindChildren(const List<XmlNode>& children, List<const XmlNode*>& found, std::wstring_view name);

    static XmlAttribute& AddAttribute(XmlNode& node, std::wstring_view name);
    static XmlAttribute* FindAttribute(XmlNode& node, std::wstring_view name) noexcept;
    static const XmlAttribute* FindAttribute(const XmlNode& node, std::wstring_view name) noexcept;

    // Equal counts, and every attribute of a found by name in b with an equal value.
    static bool AttributesEqual(const XmlNode& a, const XmlNode& b) noexcept;
    // The first node of list with node's name and an equal attribute set, or null.
    static XmlNode* FindEqualSibling(const XmlNode& node, List<XmlNode>& list) noexcept;
    // Unlinks and destroys the first node of list equal to node; false when none is.
    static bool Remove(List<XmlNode>& list, const XmlNode& node);

    // Removes from other every part it has in common with first, at every
    // depth; true when nothing of other is left that differs.
    static bool MergeCompare(const XmlNode& first, XmlNode& other, bool compareAttributes);
    // Keeps the first node whole; removes every later node that equals it and
    // reduces every other later node to what differs from the first.
    static void MergeDuplicateChildren(List<XmlNode>& list);

    // Names, attribute sets and the children's shapes; texts are not compared.
    bool operator==(const XmlNode& other) const noexcept;

    std::wstring name;
    std::wstring text;
    List<XmlNode> children;
    List<XmlAttribute> attributes;
};

// The top-level elements of a file, in document order.
class XmlDocument {
public:
    List<XmlNode> nodes;
};

} // namespace CVynUSB3::Xml
