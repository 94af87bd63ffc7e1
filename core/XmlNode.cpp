/*
 * Implements the element tree's operations: appending, searching by name, comparing attributes,
 * structural equality, and the merge that strips from later siblings whatever they share with the
 * first. Every search walks its list from the head. Merges record the nodes to remove as addresses
 * in a set and erase them in one pass afterwards, so no node is unlinked while a comparison loop
 * is still walking the list.
 */
#include "core/XmlNode.h"

#include "core/AllocationGuard.h"
#include "core/Exception.h"

#include <unordered_set>

namespace CVynUSB3::Xml {
namespace {

// Unlinks and destroys every node of list whose address is in doomed, in one pass.
void RemoveIdentical(List<XmlNode>& list, const std::unordered_set<const XmlNode*>& doomed)
{
    for (auto position = list.begin(); !position.IsNull();) {
        // Erase returns the next position, so the loop advances by hand only when it keeps a node.
        if (doomed.count(&*position) != 0)
            position = list.Erase(position);
        else
            ++position;
    }
}

} // namespace

XmlAttribute::XmlAttribute(const wchar_t* name, const wchar_t* value)
{
    if (name == nullptr || value == nullptr)
        throw XmlException(L"NULL string pointer passed.");
    GuardAllocation([&] {
        this->name = name;
        this->value = value;
    });
}

XmlAttribute::XmlAttribute(std::wstring name, std::wstring value) noexcept
    : name(std::move(name)), value(std::move(value))
{
}

void XmlNode::AddTextChild(List<XmlNode>& children, std::wstring_view name, std::wstring text)
{
    AddChild(children, name).text = std::move(text);
}

XmlNode& XmlNode::AddChild(List<XmlNode>& children, std::wstring_view name)
{
    // Inserting before an empty position appends at the end of the list.
    return *GuardAllocation([&] { return children.InsertBefore({}, XmlNode(std::wstring(name))); });
}

XmlNode& XmlNode::AddChildNode(List<XmlNode>& children, const XmlNode& node)
{
    return *GuardAllocation([&] { return children.InsertBefore({}, node); });
}

void XmlNode::AddChildren(List<XmlNode>& children, List<XmlNode>& source)
{
    while (!source.IsEmpty()) {
        // Each front node is deep-copied and only then dropped, so a failed copy leaves that node
        // and all later ones still in source.
        AddChildNode(children, source.Front());
        source.DropFront();
    }
}

XmlNode* XmlNode::FindChild(List<XmlNode>& children, std::wstring_view name) noexcept
{
    for (XmlNode& child : children) {
        if (child.name == name)
            return &child;
    }
    return nullptr;
}

const XmlNode* XmlNode::FindChild(const List<XmlNode>& children, std::wstring_view name) noexcept
{
    // The non-const search modifies nothing, so the const overload reuses it.
    return FindChild(const_cast<List<XmlNode>&>(children), name);
}

void XmlNode::FindChildren(List<XmlNode>& children, List<XmlNode*>& found, std::wstring_view name)
{
    for (XmlNode& child : children) {
        if (child.name == name)
            found.PushBack(&child);
    }
}

void XmlNode::FindChildren(const List<XmlNode>& children, List<const XmlNode*>& found, std::wstring_view name)
{
    for (const XmlNode& child : children) {
        if (child.name == name)
            found.PushBack(&child);
    }
}

XmlAttribute& XmlNode::AddAttribute(XmlNode& node, std::wstring_view name)
{
    return *GuardAllocation(
        [&] { return node.attributes.InsertBefore({}, XmlAttribute(std::wstring(name), std::wstring())); });
}

XmlAttribute* XmlNode::FindAttribute(XmlNode& node, std::wstring_view name) noexcept
{
    for (XmlAttribute& attribute : node.attributes) {
        if (attribute.name == name)
            return &attribute;
    }
    return nullptr;
}

const XmlAttribute* XmlNode::FindAttribute(const XmlNode& node, std::wstring_view name) noexcept
{
    return FindAttribute(const_cast<XmlNode&>(node), name);
}

bool XmlNode::AttributesEqual(const XmlNode& a, const XmlNode& b) noexcept
{
    // Counts are compared first, then each attribute is looked up by name, so order is ignored:
    // {x=1, y=2} equals {y=2, x=1}.
    if (a.attributes.Count() != b.attributes.Count())
        return false;
    for (const XmlAttribute& attribute : a.attributes) {
        const XmlAttribute* match = FindAttribute(b, attribute.name);
        if (match == nullptr || match->value != attribute.value)
            return false;
    }
    return true;
}

XmlNode* XmlNode::FindEqualSibling(const XmlNode& node, List<XmlNode>& list) noexcept
{
    for (XmlNode& candidate : list) {
        if (candidate.name == node.name && AttributesEqual(node, candidate))
            return &candidate;
    }
    return nullptr;
}

bool XmlNode::Remove(List<XmlNode>& list, const XmlNode& node)
{
    for (auto position = list.begin(); !position.IsNull(); ++position) {
        if (*position == node) {
            list.Erase(position);
            return true;
        }
    }
    return false;
}

bool XmlNode::operator==(const XmlNode& other) const noexcept
{
    // Texts are not compared. Equal counts let the loop below advance both iterators without
    // testing theirs for the end; children are compared pairwise in order, so the same children in
    // a different order are unequal.
    if (name != other.name || !AttributesEqual(*this, other) || children.Count() != other.children.Count())
        return false;
    auto mine = children.begin();
    auto theirs = other.children.begin();
    for (; !(mine == children.end()); ++mine, ++theirs) {
        if (!(*mine == *theirs))
            return false;
    }
    return true;
}

bool XmlNode::MergeCompare(const XmlNode& first, XmlNode& other, bool compareAttributes)
{
    // The matched nodes are removed by identity: removing "the first equal
    // node" could take a sibling whose differing text is the very difference
    // that must survive.
    std::unordered_set<const XmlNode*> common;
    for (const XmlNode& child : first.children) {
        // If a child of first has no counterpart with the same name and attributes, the merge
        // fails at once. A counterpart that reduces to nothing is marked for removal; one that
        // still differs stays, already stripped of the parts it shares.
        XmlNode* match = FindEqualSibling(child, other.children);
        if (match == nullptr)
            return false;
        if (MergeCompare(child, *match, true))
            GuardAllocation([&] { common.insert(match); });
    }
    RemoveIdentical(other.children, common);
    if (!other.children.IsEmpty())
        return false;
    // Attributes are checked only when asked, but texts always are: children that all match while
    // the texts differ still return false and keep other.
    if (compareAttributes && !AttributesEqual(first, other))
        return false;
    return first.text == other.text;
}

void XmlNode::MergeDuplicateChildren(List<XmlNode>& list)
{
    // With fewer than two nodes there is nothing to compare against the first.
    if (list.Count() < 2)
        return;
    auto position = list.begin();
    // first is never put into duplicates, so this reference stays valid through RemoveIdentical.
    const XmlNode& first = *position;
    std::unordered_set<const XmlNode*> duplicates;
    for (++position; !position.IsNull(); ++position) {
        // MergeCompare strips *position even when it returns false, so a kept later node holds
        // only its differences from first.
        if (MergeCompare(first, *position, false))
            GuardAllocation([&] { duplicates.insert(&*position); });
    }
    RemoveIdentical(list, duplicates);
}

} // namespace CVynUSB3::Xml
