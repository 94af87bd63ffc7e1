/*
 * Tests for the XmlConvert helpers that turn numbers and booleans into element text and read them
 * back from a node's text or a named attribute. Writes and most reads run under a process locale
 * that uses decimal commas, when one is installed, to show the text ignores it. Reads skip leading
 * whitespace and stop at the first character that cannot continue the number. Empty, non-numeric,
 * out-of-range and signed-for-unsigned texts raise XmlException with one fixed message.
 */
#include "core/Exception.h"
#include "core/XmlConvert.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <limits>
#include <locale>
#include <string>
#include <vector>

using namespace CVynUSB3;
using namespace CVynUSB3::Xml;

namespace {

// Wraps a text in a node named Value, the form Parse reads from.
XmlNode WithText(const wchar_t* text)
{
    XmlNode node(L"Value");
    node.text = text;
    return node;
}

// True only for an XmlException with the exact message. A successful parse gives false, and other
// exception types pass through.
template <class T>
bool Refused(const wchar_t* text)
{
    try {
        Parse<T>(WithText(text));
    } catch (const XmlException& error) {
        return std::wstring(error.GetMessage()) == L"Error parsing XML element.";
    }
    return false;
}

// Runs the check with a process locale that writes decimal commas and groups
// thousands, when one is installed: element texts must not follow it.
template <class Check>
void UnderForeignLocale(Check check)
{
    // locale::global returns the locale it replaces, so saved restores the caller's. Setting
    // classic first means that if no named locale is installed, the check runs under the C locale.
    const std::locale saved = std::locale::global(std::locale::classic());
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8"}) {
        try {
            // A locale that is not installed makes the std::locale constructor throw
            // runtime_error, and the next name is tried. setlocale also switches the C library's
            // own formatting.
            std::locale::global(std::locale(name));
            std::setlocale(LC_ALL, name);
            break;
        } catch (const std::runtime_error&) {
        }
    }
    check();
    std::locale::global(saved);
    // The C library locale is set back to C, not to whatever it was before.
    std::setlocale(LC_ALL, "C");
}

} // namespace

TEST(XmlConvert, WritesValues)
{
    UnderForeignLocale([] {
        EXPECT_EQ(ToText(0), L"0");
        EXPECT_EQ(ToText(-2147483647 - 1), L"-2147483648");
        EXPECT_EQ(ToText(4294967295u), L"4294967295");
        EXPECT_EQ(ToText(static_cast<unsigned short>(65535)), L"65535");
        EXPECT_EQ(ToText(static_cast<uint64_t>(1234567)), L"1234567");
        EXPECT_EQ(ToText(1.5f), L"1.5");
        // Floats are written with six significant digits: 1234567 becomes 1.23457e+06.
        EXPECT_EQ(ToText(1234567.0f), L"1.23457e+06");
        EXPECT_EQ(ToText(0.1f), L"0.1");
        EXPECT_EQ(ToText(-0.000125f), L"-0.000125");
        EXPECT_EQ(ToText(true), L"true");
        EXPECT_EQ(ToText(false), L"false");
    });
    const std::vector<uint8_t> bytes{0x00, 0x0f, 0xa0, 0xff};
    EXPECT_EQ(ToHexText(bytes), L"00 0f a0 ff");
    EXPECT_EQ(ToHexText(std::span<const uint8_t>()), L"");
}

TEST(XmlConvert, ReadsValues)
{
    UnderForeignLocale([] {
        // Reading stops at the first letter, so 12abc gives 12.
        EXPECT_EQ(Parse<int>(WithText(L"12abc")), 12);
        EXPECT_EQ(Parse<int>(WithText(L"  -7")), -7);
        EXPECT_EQ(Parse<unsigned int>(WithText(L"4294967295")), 4294967295u);
        EXPECT_EQ(Parse<uint64_t>(WithText(L"18446744073709551615")), std::numeric_limits<uint64_t>::max());
        EXPECT_EQ(Parse<short>(WithText(L"-32768")), -32768);
        EXPECT_EQ(Parse<unsigned short>(WithText(L"65535")), 65535);
        // A number, not the character '2'.
        EXPECT_EQ(Parse<unsigned char>(WithText(L" 255 px")), 255);
        EXPECT_FLOAT_EQ(Parse<float>(WithText(L"2.5")), 2.5f);
        EXPECT_FLOAT_EQ(Parse<float>(WithText(L"1e-3x")), 0.001f);
        // "1,5" is one and a half only in some locales; the text reads as 1.
        EXPECT_FLOAT_EQ(Parse<float>(WithText(L"1,5")), 1.0f);
        // An int stops at the decimal point: 1.234 gives 1.
        EXPECT_EQ(Parse<int>(WithText(L"1.234")), 1);
    });
    EXPECT_TRUE(Refused<int>(L"abc"));
    EXPECT_TRUE(Refused<int>(L""));
    // 2147483648 is one above the largest int, so it is refused rather than wrapped.
    EXPECT_TRUE(Refused<int>(L"2147483648"));
    EXPECT_TRUE(Refused<short>(L"40000"));
    EXPECT_TRUE(Refused<unsigned short>(L"65536"));
    EXPECT_TRUE(Refused<unsigned char>(L"256"));
    EXPECT_TRUE(Refused<unsigned char>(L"x"));
    EXPECT_TRUE(Refused<unsigned int>(L"4294967296"));
    EXPECT_TRUE(Refused<float>(L"x1"));
    // 1e99 is far beyond the float range and is refused.
    EXPECT_TRUE(Refused<float>(L"1e99"));

    // Only the word true, in any letter case, reads as true. 1, a trailing space and an empty text
    // all read as false without raising.
    EXPECT_TRUE(Parse<bool>(WithText(L"TRUE")));
    EXPECT_TRUE(Parse<bool>(WithText(L"tRuE")));
    EXPECT_FALSE(Parse<bool>(WithText(L"1")));
    EXPECT_FALSE(Parse<bool>(WithText(L"true ")));
    EXPECT_FALSE(Parse<bool>(WithText(L"")));
}

// A stream reads "-1" into an unsigned number as its largest value, and
// "-4294967295" as 1: an unsigned field takes no sign, a signed one keeps it.
TEST(XmlConvert, UnsignedFieldsTakeNoSign)
{
    for (const wchar_t* text : {L"-1", L"-4294967295", L"  -0", L"\t\n-7", L"+5", L" +0"}) {
        const std::wstring shown(text);
        SCOPED_TRACE(std::string(shown.begin(), shown.end()));
        EXPECT_TRUE(Refused<unsigned int>(text));
        EXPECT_TRUE(Refused<unsigned short>(text));
        EXPECT_TRUE(Refused<unsigned char>(text));
        EXPECT_TRUE(Refused<unsigned long>(text));
        EXPECT_TRUE(Refused<unsigned long long>(text));
        XmlNode attributed(L"PIOPort");
        XmlNode::AddAttribute(attributed, L"Index").value = text;
        EXPECT_THROW(ParseAttribute<unsigned int>(attributed, L"Index"), XmlException);
    }
    // A minus after the digits is not a sign: reading stops there, giving 7.
    EXPECT_EQ(Parse<unsigned int>(WithText(L"  7-")), 7u);
    EXPECT_EQ(Parse<int>(WithText(L"-4")), -4);
    EXPECT_EQ(Parse<int>(WithText(L"+4")), 4);
    EXPECT_EQ(Parse<short>(WithText(L" -3")), -3);
    XmlNode page(L"Page");
    XmlNode::AddAttribute(page, L"Index").value = L"-1";
    EXPECT_EQ(ParseAttribute<int>(page, L"Index"), -1);

    // StartsWithSign skips leading whitespace and checks whether the next character is + or -. An
    // empty or all-blank text has no such character.
    EXPECT_TRUE(StartsWithSign(L" \t-1"));
    EXPECT_TRUE(StartsWithSign(L"+"));
    EXPECT_FALSE(StartsWithSign(L"1-"));
    EXPECT_FALSE(StartsWithSign(L"   "));
    EXPECT_FALSE(StartsWithSign(L""));
}
