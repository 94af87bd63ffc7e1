/*
 * Tests for the XML writer and reader in XmlFile: the exact bytes WriteText produces, the subset
 * of XML that ReadText accepts, the errors for bad input and for files that cannot be opened or
 * written, and round trips through real files in a TempDirectory. Trees are compared through
 * Describe, which flattens a node list to one string, so a mismatch shows where the trees differ.
 * Read wraps ReadText into a fresh document so each case can be one expression.
 */
#include "TempDirectory.h"
#include "XmlDescribe.h"

#include "support/ErrorMessage.h"

#include "core/Exception.h"
#include "core/XmlFile.h"

#include <gtest/gtest.h>

#include <string>

using namespace CVynUSB3;
using namespace CVynUSB3::Xml;

namespace {

XmlDocument Read(std::string_view bytes)
{
    XmlDocument document;
    ReadText(document, bytes);
    return document;
}

} // namespace

using VynTestSupport::Utf8MessageOf;

TEST(XmlWriter, WritesTheExactLayout)
{
    XmlDocument document;
    XmlNode& device = XmlNode::AddChild(document.nodes, L"Device");
    XmlNode& info = XmlNode::AddChild(device.children, L"Info");
    XmlNode::AddChild(info.children, L"Name").text = L"M";
    XmlNode& empty = XmlNode::AddChild(device.children, L"Empty");
    XmlNode::AddAttribute(empty, L"Index").value = L"3";
    XmlNode::AddAttribute(empty, L"Note").value = L"a&b<c>\"d\";";
    XmlNode& mixed = XmlNode::AddChild(device.children, L"Mixed");
    mixed.text = L"dropped because of the child";
    XmlNode::AddChild(mixed.children, L"Child");
    XmlNode::AddChild(device.children, L"Text").text = L"a&b<c>d\"e ]]> ]>";
    XmlNode::AddChild(device.children, L"Wide").text = L"25 \u00B0C \u00B5s \u6E29\U0001F600";
    XmlNode::AddChild(document.nodes, L"Second");

    // The expected layout starts with a declaration that has no encoding. Lines end in CRLF and
    // each level indents two spaces. A node with no text or children self-closes. Attribute values
    // escape &, < and the double quote. Text escapes & and <, and > only where it follows ]] (so
    // ]]> is escaped but ]> is not). Mixed loses its text because it has a child, and wide
    // characters, including one outside the BMP, come out as UTF-8.
    const std::string expected =
        "<?xml version=\"1.0\"?>\r\n"
        "<Device>\r\n"
        "  <Info>\r\n"
        "    <Name>M</Name>\r\n"
        "  </Info>\r\n"
        "  <Empty Index=\"3\" Note=\"a&amp;b&lt;c>&quot;d&quot;;\"/>\r\n"
        "  <Mixed>\r\n"
        "    <Child/>\r\n"
        "  </Mixed>\r\n"
        "  <Text>a&amp;b&lt;c>d\"e ]]&gt; ]></Text>\r\n"
        "  <Wide>25 \xC2\xB0" "C \xC2\xB5s \xE6\xB8\xA9\xF0\x9F\x98\x80</Wide>\r\n"
        "</Device>\r\n"
        "<Second/>\r\n";
    EXPECT_EQ(WriteText(document), expected);

    TempDirectory directory;
    WriteFile(document, directory.WidePath("settings.xml").c_str());
    // WriteFile produces the same bytes as WriteText.
    EXPECT_EQ(directory.Read("settings.xml"), expected);
}

TEST(XmlWriter, ReportsFilesItCannotWrite)
{
    XmlDocument document;
    XmlNode::AddChild(document.nodes, L"Device");
    TempDirectory directory;
    const std::wstring missing = directory.WidePath("no/such/dir.xml");
    // The path in the message is the requested wide path, encoded as UTF-8.
    EXPECT_EQ(Utf8MessageOf([&] { WriteFile(document, missing.c_str()); }),
              "Cannot open file " + Utf8::Encode(missing) + " for writing.");
    // A full disk must not pass as a saved file.
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_EQ(Utf8MessageOf([&] { WriteFile(document, L"/dev/full"); }), "Error writing file /dev/full.");
    }
}

TEST(XmlReader, ReadsTheGrammar)
{
    struct Case {
        std::string input;
        std::string tree;
    };
    // Whitespace around a text is trimmed and inner whitespace kept. Attribute values keep their
    // spaces. Whitespace may come before = but not after it, as the refused cases show. The five
    // named entities are decoded. Quotes and > stay literal in text, and < stays literal inside an
    // attribute value.
    const Case cases[] = {
        // The text before the first child is kept; text between children is dropped.
        {"<a><b>1</b>x<c/></a>", "a{ b{\"1\"} c{}}"},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a/>\r\n<b></b>\r\n", "a{} b{}"},
        {"<a> \t\r\n text with  inner space \n\v\f</a>", "a{\"text with  inner space\"}"},
        {"<a   x=\"1\"y=\" 2 \"\n\t z =\"\" >t</a>", "a[x=1][y= 2 ][z=]{\"t\"}"},
        {"<a x=\"&lt;&gt;&quot;&apos;&amp;;\">&lt;&gt;&quot;&apos;&amp;;</a>", "a[x=<>\"'&;]{\"<>\"'&;\"}"},
        {"<a>\"quoted\" 'and' > more</a>", "a{\"\"quoted\" 'and' > more\"}"},
        {"<a x=\"<b>\"/>", "a[x=<b>]{}"},
        {"<Outer><Inner><Leaf>v</Leaf></Inner></Outer>", "Outer{ Inner{ Leaf{\"v\"}}}"},
        {"<a>caf\xC3\xA9 \xE2\x82\xAC</a>", "a{\"caf\xC3\xA9 \xE2\x82\xAC\"}"},
        // A text that is not valid UTF-8 is Latin-1, as older files wrote it.
        {"<a>caf\xE9 \xB0" "C</a>", "a{\"caf\xC3\xA9 \xC2\xB0" "C\"}"},
        {"<r x=\"\xB5s\"><a>caf\xC3\xA9</a><b>caf\xE9</b></r>", "r[x=\xC2\xB5s]{ a{\"caf\xC3\xA9\"} b{\"caf\xC3\xA9\"}}"},
        // References and other characters after a run of ASCII longer than a widening step.
        {"<a>0123456789abcdefghij0123456789&amp;caf\xE9</a>", "a{\"0123456789abcdefghij0123456789&caf\xC3\xA9\"}"},
        {"<a>0123456789abcdefghij0123456789caf\xC3\xA9 &lt;x</a>",
         "a{\"0123456789abcdefghij0123456789caf\xC3\xA9 <x\"}"},
        {"", ""},
        {" \r\n ", ""},
    };
    for (const Case& c : cases) {
        // Catching here lets one refused case report itself while the loop checks the rest.
        try {
            EXPECT_EQ(Describe(Read(c.input).nodes), c.tree) << c.input;
        } catch (const Exception& error) {
            ADD_FAILURE() << c.input << ": " << error.what();
        }
    }
}

TEST(XmlReader, RefusesWhatIsOutsideTheGrammar)
{
    // Refused: stray or mismatched close tags, text outside an element, a space after = or none
    // between attributes, single quotes, names with digits, underscores, hyphens, colons or dots,
    // numeric and unknown entities, a bare or unterminated &, comments, CDATA, DOCTYPE and
    // unclosed input.
    const char* const inputs[] = {
        "<a></a >x", "<a></A>", "<a></b>", "<a><b></a></b>",
        "<a b= \"1\"/>", "<a b=\"1\"c/>", "<a b='1'/>", "<a b/>", "<a =\"1\"/>", "<a b=\"1/>",
        "<a/ >", "< a/>", "<1/>", "<a1/>", "<a_b/>", "<a-b/>", "<x:a/>", "<a.b/>",
        "<a>&nbsp;</a>", "<a>&#65;</a>", "<a>&#x41;</a>", "<a>a & b</a>", "<a x=\"&bad;\"/>", "<a>&amp</a>",
        "<!-- note --><a/>", "<a><!-- note --></a>", "<a><![CDATA[x]]></a>", "<!DOCTYPE a><a/>",
        "text<a/>", "<a/>text", "<a>", "<a>text", "<a><b/>", "<a", "<?xml version=\"1.0\"", "<",
        "\xEF\xBB\xBF<a/>",
    };
    for (const char* input : inputs)
        EXPECT_EQ(Utf8MessageOf([&] { Read(input); }), "Error parsing XML file.") << input;
}

TEST(XmlReader, KeepsWhatWasReadBeforeAnError)
{
    XmlDocument document;
    EXPECT_THROW(ReadText(document, "<a><b>1</b></a><c><d>2</d><e>"), XmlException);
    // A prefix check (rfind at position 0): the finished a and the open c with its finished d must
    // stay in the document, and anything after d is not checked.
    EXPECT_EQ(Describe(document.nodes).rfind("a{ b{\"1\"}} c{ d{\"2\"}", 0), 0u) << Describe(document.nodes);
}

TEST(XmlReader, BoundsTheNestingDepth)
{
    const auto nested = [](unsigned depth) {
        std::string text;
        for (unsigned i = 0; i < depth; ++i)
            text += "<a>";
        for (unsigned i = 0; i < depth; ++i)
            text += "</a>";
        return text;
    };
    // Exactly kMaxElementDepth levels are accepted. The walk below counts them from 1 at the root
    // by following first children.
    XmlDocument deepest = Read(nested(kMaxElementDepth));
    XmlNode* node = &deepest.nodes.Front();
    unsigned depth = 1;
    while (!node->children.IsEmpty()) {
        node = &node->children.Front();
        ++depth;
    }
    EXPECT_EQ(depth, kMaxElementDepth);
    EXPECT_THROW(Read(nested(kMaxElementDepth + 1)), XmlException);
    // A hostile file far deeper than any stack must be refused, not crash.
    std::string deep;
    // A million open tags and no close tags must fail at the depth bound.
    for (int i = 0; i < 1'000'000; ++i)
        deep += "<a>";
    EXPECT_THROW(Read(deep), XmlException);
}

TEST(XmlReader, ReportsFilesItCannotRead)
{
    TempDirectory directory;
    const std::wstring missing = directory.WidePath("missing.xml");
    EXPECT_EQ(Utf8MessageOf([&] {
                  XmlDocument document;
                  ReadFile(document, missing.c_str());
              }),
              "Cannot open file " + Utf8::Encode(missing) + " for reading.");
    // The directory itself cannot be opened as a file, so it gives the same message as a missing
    // file.
    const std::wstring folder = Utf8::Decode(directory.Root().string());
    EXPECT_EQ(Utf8MessageOf([&] {
                  XmlDocument document;
                  ReadFile(document, folder.c_str());
              }),
              "Cannot open file " + Utf8::Encode(folder) + " for reading.");
}

TEST(XmlFile, RoundTripsEscapesAndWideText)
{
    const std::wstring texts[] = {
        L"a&b", L"x<y", L"say \"hi\"", L"semi;colon", L"&amp; stays literal", L"]]> and ]]]>", L"tab\tinside",
        L"caf\u00E9 \u00FF \u0100", L"\u6E29\u5EA6 \U0001F600", L"\u00B0",
    };
    XmlDocument document;
    XmlNode& root = XmlNode::AddChild(document.nodes, L"Root");
    for (const std::wstring& text : texts) {
        XmlNode& node = XmlNode::AddChild(root.children, L"Value");
        node.text = text;
        XmlNode::AddAttribute(node, L"Same").value = text;
        // The padded copies show that spaces at the edges of an attribute value survive a round
        // trip.
        XmlNode::AddAttribute(node, L"Padded").value = L" " + text + L" ";
    }

    TempDirectory directory;
    const std::wstring path = directory.WidePath("round.xml");
    WriteFile(document, path.c_str());
    XmlDocument back;
    ReadFile(back, path.c_str());
    // Describe compares every name, attribute and text, so any loss in escaping or encoding shows
    // as a difference.
    EXPECT_EQ(Describe(back.nodes), Describe(document.nodes));

    // A path with characters above 0x7F names the file in UTF-8.
    const std::wstring widePath = directory.WidePath("r\u00E9glages.xml");
    WriteFile(document, widePath.c_str());
    // The file is looked up under the UTF-8 bytes of its name.
    EXPECT_TRUE(std::filesystem::exists(directory.Path("r\xC3\xA9glages.xml")));
}
