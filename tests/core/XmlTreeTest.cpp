/*
 * Tests the XML node tree: building and copying nodes, finding children and attributes by
 * case-sensitive name, equality that compares shape rather than text, and merging pages so that
 * later pages keep only what differs from the first. Trees are built by parsing XML text through
 * the two helpers below. Results are checked through Describe, which renders a node or list on one
 * line, with attributes in brackets and text in quotes.
 */
#include "XmlDescribe.h"

#include "core/Exception.h"
#include "core/XmlFile.h"
#include "core/XmlNode.h"

#include <gtest/gtest.h>

using namespace CVynUSB3;
using namespace CVynUSB3::Xml;

namespace {

// Trees are written as XML here because that is the shortest way to say them.
List<XmlNode> Nodes(std::string_view xml)
{
    XmlDocument document;
    // The text may hold several top-level elements; all of them come back, in document order.
    ReadText(document, xml);
    return document.nodes;
}

XmlNode Node(std::string_view xml)
{
    // Expects the text to hold at least one element and keeps only the first.
    return Nodes(xml).Front();
}

} // namespace

TEST(XmlTree, NodesAreValuesAndListsKeepOrder)
{
    List<XmlNode> children;
    XmlNode& stored = XmlNode::AddChild(children, L"Gain");
    stored.text = L"5";
    EXPECT_EQ(children.Front().text, L"5");

    XmlNode source = Node("<Shutter Unit=\"us\"><Value>100</Value></Shutter>");
    // The stored node is a separate copy: the changes made to source on the next two lines do not
    // show in it.
    XmlNode& copy = XmlNode::AddChildNode(children, source);
    source.children.Front().text = L"999";
    XmlNode::FindAttribute(source, L"Unit")->value = L"ms";
    EXPECT_EQ(Describe(copy), "Shutter[Unit=us]{ Value{\"100\"}}");

    List<XmlNode> more = Nodes("<Gain>6</Gain><Other/>");
    // The nodes are moved, not copied, so more ends up empty, and they are appended after the
    // existing children.
    XmlNode::AddChildren(children, more);
    EXPECT_TRUE(more.IsEmpty());
    EXPECT_EQ(Describe(children), "Gain{\"5\"} Shutter[Unit=us]{ Value{\"100\"}} Gain{\"6\"} Other{}");

    // FindChild returns the first match by exact, case-sensitive name, so "gain" finds nothing.
    EXPECT_EQ(XmlNode::FindChild(children, L"Gain"), &children.Front());
    EXPECT_EQ(XmlNode::FindChild(children, L"gain"), nullptr);
    List<XmlNode*> gains;
    XmlNode::FindChildren(children, gains, L"Gain");
    ASSERT_EQ(gains.Count(), 2u);
    // The second match is the Gain appended last, which shows that FindChildren keeps list order.
    EXPECT_EQ((*++gains.begin())->text, L"6");

    EXPECT_EQ(XmlNode::FindAttribute(copy, L"unit"), nullptr);
    try {
        // A null value is refused by throwing XmlException rather than being stored.
        XmlAttribute attribute(L"Name", nullptr);
        ADD_FAILURE() << "a null value was accepted";
    } catch (const XmlException& error) {
        EXPECT_STREQ(error.GetMessage(), L"NULL string pointer passed.");
    }
}

TEST(XmlTree, EqualityComparesShapeNotText)
{
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    // Text and attribute order are ignored, but names, attribute values, the set of attributes,
    // and the order and count of children are compared at every depth.
    const Case cases[] = {
        {"<a x=\"1\" y=\"2\">t</a>", "<a y=\"2\" x=\"1\">other</a>", true},
        {"<a><b>1</b><c/></a>", "<a><b>2</b><c>3</c></a>", true},
        {"<a x=\"1\"/>", "<a x=\"2\"/>", false},
        {"<a x=\"1\"/>", "<a x=\"1\" y=\"1\"/>", false},
        {"<a><b/><c/></a>", "<a><c/><b/></a>", false},
        {"<a><b/></a>", "<a><b/><b/></a>", false},
        {"<a><b x=\"1\"/></a>", "<a><b x=\"2\"/></a>", false},
        {"<a/>", "<A/>", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Node(c.a) == Node(c.b), c.equal) << c.a << " vs " << c.b;

    List<XmlNode> list = Nodes("<a>1</a><b/><a>2</a>");
    // Remove matches by shape, so "<a>any</a>" removes the first a only and leaves the second.
    EXPECT_TRUE(XmlNode::Remove(list, Node("<a>any</a>")));
    EXPECT_EQ(Describe(list), "b{} a{\"2\"}");
    EXPECT_FALSE(XmlNode::Remove(list, Node("<c/>")));
}

TEST(XmlTree, MergeKeepsOnlyWhatDiffersFromTheFirstPage)
{
    const char* const page =
        "<Page Index=\"%\"><FeatureController><Gain><Value>5</Value><Auto>false</Auto></Gain>"
        "<Shutter><Value>100</Value></Shutter></FeatureController>"
        "<VideoSource><Flip>0</Flip></VideoSource></Page>";
    // Puts index in place of the '%' and, when from is given, replaces its first occurrence so
    // that a page can differ in one value.
    const auto pageWith = [&](char index, const std::string& from, const std::string& to) {
        std::string text = page;
        text.replace(text.find('%'), 1, 1, index);
        if (!from.empty())
            text.replace(text.find(from), from.size(), to);
        return text;
    };
    List<XmlNode> pages = Nodes(pageWith('0', "", "") + pageWith('1', "", "") +
                                pageWith('2', "<Value>100<", "<Value>200<") + pageWith('3', "<Flip>0<", "<Flip>1<"));
    // Captured before the merge to show that the first page itself comes through unchanged.
    const std::string first = Describe(pages.Front());

    XmlNode::MergeDuplicateChildren(pages);

    // Page 1 differed only in its Index and is gone; pages 2 and 3 keep just the branch down to
    // the value that differs.
    EXPECT_EQ(Describe(pages), first +
                                   " Page[Index=2]{ FeatureController{ Shutter{ Value{\"200\"}}}}"
                                   " Page[Index=3]{ VideoSource{ Flip{\"1\"}}}");
}

TEST(XmlTree, MergeRemovesTheComparedNodeItself)
{
    // Both "Line" elements of the first page match the first "Line" of the
    // second page; the second page's differing "Line" must survive.
    List<XmlNode> pages =
        Nodes("<Page Index=\"0\"><Lines><Line>5</Line><Line>5</Line></Lines></Page>"
              "<Page Index=\"1\"><Lines><Line>5</Line><Line>9</Line></Lines></Page>");
    XmlNode::MergeDuplicateChildren(pages);
    ASSERT_EQ(pages.Count(), 2u);
    EXPECT_EQ(Describe(*++pages.begin()), "Page[Index=1]{ Lines{ Line{\"9\"}}}");
}

TEST(XmlTree, MergeCompareStopsAtAMissingCounterpart)
{
    XmlNode first = Node("<P><A>1</A><B>2</B></P>");
    XmlNode other = Node("<P><A>1</A><C>3</C></P>");
    // B has no counterpart in other, so the result is false and other is left exactly as it was.
    EXPECT_FALSE(XmlNode::MergeCompare(first, other, true));
    EXPECT_EQ(Describe(other), "P{ A{\"1\"} C{\"3\"}}");

    XmlNode same = Node("<P x=\"2\"><A>1</A></P>");
    // With true, the matching child A is removed from other even though the differing attribute x
    // makes the result false.
    EXPECT_FALSE(XmlNode::MergeCompare(Node("<P x=\"1\"><A>1</A></P>"), same, true));
    EXPECT_EQ(Describe(same), "P[x=2]{}");
    XmlNode sameAgain = Node("<P x=\"2\"><A>1</A></P>");
    // With false, the differing attribute x no longer makes the result false.
    EXPECT_TRUE(XmlNode::MergeCompare(Node("<P x=\"1\"><A>1</A></P>"), sameAgain, false));

    List<XmlNode> single = Nodes("<Page/>");
    // A list with only a first page has nothing to merge against and keeps its one page.
    XmlNode::MergeDuplicateChildren(single);
    EXPECT_EQ(single.Count(), 1u);
}
