// The settings files checked by an independent reader, libxml2's xmllint.

#include "TempDirectory.h"

#include "core/XmlConvert.h"
#include "core/XmlFile.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace CVynUSB3;
using namespace CVynUSB3::Xml;

namespace {

bool HaveXmllint()
{
    // command -v exits with 0 only when the shell finds xmllint; its output is discarded.
    return std::system("command -v xmllint >/dev/null 2>&1") == 0;
}

// Runs xmllint with the arguments; its standard output, and whether it succeeded.
bool Xmllint(const std::string& arguments, const std::filesystem::path& file, std::string* output = nullptr)
{
    // The path is in single quotes so a path with spaces reaches xmllint as one argument. stderr
    // goes into the pipe, so diagnostics are captured too.
    const std::string command = "xmllint " + arguments + " '" + file.string() + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return false;
    std::string text;
    char buffer[4096];
    size_t got;
    // Reads until end of file before pclose, so all output is kept and the exit status is
    // complete.
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, got);
    const int status = pclose(pipe);
    // When the caller does not take the output, any output counts as a failure: with --noout a
    // well-formed file prints nothing.
    if (output != nullptr)
        *output = text;
    else if (!text.empty())
        ADD_FAILURE() << text;
    // Success needs a normal exit with status 0; being killed by a signal also fails.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

TEST(XmlLint, AcceptsWhatTheWriterWrites)
{
    if (!HaveXmllint())
        GTEST_SKIP() << "xmllint is not installed";
    XmlDocument document;
    XmlNode& device = XmlNode::AddChild(document.nodes, L"Device");
    XmlNode& info = XmlNode::AddChild(device.children, L"Info");
    XmlNode::AddChild(info.children, L"Name").text = L"VYN <test> & \"co\" ]]> 25\u00B0C \u6E29 \U0001F600";
    XmlNode::AddChild(info.children, L"SerialNumber");
    XmlNode& matrix = XmlNode::AddChild(device.children, L"Matrix");
    XmlNode::AddAttribute(matrix, L"Binary").value = L"true";
    XmlNode::AddAttribute(matrix, L"Size").value = L"12";
    XmlNode::AddAttribute(matrix, L"Note").value = L"a&b<c>\"d\"'e' ]]>";
    const uint8_t bytes[] = {0, 0, 0x80, 0x3f, 0xff, 1, 2, 3, 4, 5, 6, 7};
    // The bytes go into the element as the hex text the settings files use.
    matrix.text = ToHexText(bytes);
    XmlNode* nested = &device;
    // Forty levels below Device, well within the reader's depth bound.
    for (int depth = 0; depth < 40; ++depth)
        nested = &XmlNode::AddChild(nested->children, L"Level");
    nested->text = L"deep";

    TempDirectory directory;
    WriteFile(document, directory.WidePath("written.xml").c_str());
    // --noout only parses the file, so xmllint's exit status alone says whether the file is
    // well-formed.
    EXPECT_TRUE(Xmllint("--noout", directory.Path("written.xml")));
}

// A file that xmllint accepts and that keeps to the settings-file grammar
// reads back with everything xmllint sees in it: written out again, both
// files have the same canonical form.
TEST(XmlLint, ReadsBackWhatXmllintAccepts)
{
    if (!HaveXmllint())
        GTEST_SKIP() << "xmllint is not installed";
    const std::string inputs[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Device>\n\t<Info>\n\t\t<Name>VYN-CAM</Name>\n"
        "\t\t<Firmware>1.2.3</Firmware>\n\t</Info>\n\t<Empty></Empty>\n\t<Closed/>\n</Device>\n",
        "<Settings   Version=\"2\"  Mode=\"a &amp; b\" Quote=\"&quot;x&quot; &apos;y&apos;\" Lt=\"&lt;&gt;\">"
        "<Value>1 &lt; 2 &amp;&amp; 3 &gt; 2; \"q\" 'a' ></Value><Unit Kind=\";\"/></Settings>",
        "<?xml version=\"1.0\"?>\r\n<R>\r\n  <T>caf\xC3\xA9 \xE6\xB8\xA9\xE5\xBA\xA6 \xF0\x9F\x98\x80</T>\r\n"
        "  <A v=\"\xC2\xB5s\"/>\r\n</R>\r\n",
        "<Page Index=\"0\"><ISOController><XferRequests>32</XferRequests></ISOController>"
        "<FeatureController><Gain><Value>5</Value><Auto>false</Auto></Gain></FeatureController></Page>",
    };
    TempDirectory directory;
    int index = 0;
    for (const std::string& input : inputs) {
        const std::string name = "input" + std::to_string(index++);
        directory.Write(name + ".xml", input);
        // Each input must first be well-formed for xmllint, so a later mismatch points at this
        // reader or writer.
        ASSERT_TRUE(Xmllint("--noout", directory.Path(name + ".xml"))) << input;

        XmlDocument document;
        ReadFile(document, directory.WidePath(name + ".xml").c_str());
        WriteFile(document, directory.WidePath(name + "-again.xml").c_str());

        std::string original;
        std::string again;
        // --noblanks drops whitespace-only text and --c14n prints canonical XML. Indentation, line
        // endings, the declaration, the spelling of escapes and empty-tag form then no longer
        // matter, so equal outputs mean every name, attribute and text was kept.
        ASSERT_TRUE(Xmllint("--noblanks --c14n", directory.Path(name + ".xml"), &original)) << original;
        ASSERT_TRUE(Xmllint("--noblanks --c14n", directory.Path(name + "-again.xml"), &again)) << again;
        EXPECT_EQ(again, original) << input;
    }

    // A calibration-sized hex element passes both ways too.
    std::vector<uint8_t> bytes(256 * 1024);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7);
    XmlDocument big;
    XmlNode& array = XmlNode::AddChild(big.nodes, L"DSNU");
    XmlNode::AddAttribute(array, L"Binary").value = L"true";
    array.text = ToHexText(bytes);
    WriteFile(big, directory.WidePath("big.xml").c_str());
    EXPECT_TRUE(Xmllint("--noout", directory.Path("big.xml")));
    XmlDocument back;
    ReadFile(back, directory.WidePath("big.xml").c_str());
    // The reader gives back the exact hex text the writer wrote.
    EXPECT_EQ(back.nodes.Front().text, array.text);
}
