/*
 * Checks the exception family. It covers how each kind builds its message from an argument name, a
 * detail and fixed phrases, and which type text each kind reports. Copies must own their texts.
 * System error numbers must become HRESULT-style codes and messages. Text appended while an error
 * is rethrown must leave the caught kind and its fields intact. GetMessage returns the wide text
 * and what() the same text narrow.
 */
#include "core/Exception.h"
#include "core/SystemError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

using namespace CVynUSB3;

TEST(ErrorFamily, ArgumentFormsAndNestedOutOfRange)
{
    // One argument gives the generic phrase; two join name and detail with a colon. FromSentence
    // takes a whole sentence and leaves the argument name empty.
    ArgumentException named(L"BaudRate");
    EXPECT_STREQ(named.GetMessage(), L"Invalid value for argument BaudRate.");
    EXPECT_STREQ(named.GetArgumentName(), L"BaudRate");
    EXPECT_STREQ(named.GetTypeName(), L"ArgumentException");

    ArgumentException detailed(L"InputPort", L"Selected port is not available.");
    EXPECT_STREQ(detailed.GetMessage(), L"Invalid value for argument InputPort: Selected port is not available.");

    ArgumentException sentence = ArgumentException::FromSentence(L"Invalid FlipMode id.");
    EXPECT_STREQ(sentence.GetMessage(), L"Invalid FlipMode id.");
    EXPECT_STREQ(sentence.GetArgumentName(), L"");

    // The out-of-range kind nests its own sentence as the detail of the argument message and
    // reports the ArgumentException type text.
    ArgumentOutOfRangeException bare(L"PacketSize");
    EXPECT_STREQ(bare.GetMessage(), L"Invalid value for argument PacketSize: Argument PacketSize out of range.");
    EXPECT_STREQ(bare.GetArgumentName(), L"PacketSize");
    EXPECT_STREQ(bare.GetTypeName(), L"ArgumentException");

    ArgumentOutOfRangeException withDetail(L"ImageSizeX", L"too wide");
    EXPECT_STREQ(withDetail.GetMessage(),
                 L"Invalid value for argument ImageSizeX: Argument ImageSizeX out of range: too wide");

    // A '%' inside a name or detail is inserted, never interpreted.
    ArgumentException percent(L"A%sB", L"100%d");
    EXPECT_STREQ(percent.GetMessage(), L"Invalid value for argument A%sB: 100%d");
}

TEST(ErrorFamily, TypeTextsOfEveryKind)
{
    struct Case {
        std::unique_ptr<Exception> error;
        const wchar_t* type;
    };
    Case cases[] = {
        {std::make_unique<Exception>(L"m"), L"Exception"},
        {std::make_unique<InvalidOperationException>(L"m"), L"InvalidOperationException"},
        {std::make_unique<OutOfMemoryException>(), L"OutOfMemoryException"},
        {std::make_unique<AcqThreadException>(L"m"), L"AcqThreadException"},
        {std::make_unique<VideoModeException>(L"m"), L"VideoModeException"},
        {std::make_unique<XFerException>(L"m", 7u), L"XFerException"},
        {std::make_unique<Xml::XmlException>(L"m"), L"XmlException"},
        {std::make_unique<WMI::Exception>(L"m"), L"Exception"},
        {std::make_unique<LowSpeedException>(L"m"), L"LowSpeedException"},
        {std::make_unique<TimeoutException>(L"m"), L"TimeoutException"},
        {std::make_unique<NotImplementedException>(L"m"), L"NotImplementedException"},
    };
    // WMI::Exception reports the bare type text Exception, the same as the base class.
    for (const Case& c : cases)
        EXPECT_STREQ(c.error->GetTypeName(), c.type);
    EXPECT_STREQ(OutOfMemoryException().GetMessage(), L"Out of memory.");
    EXPECT_EQ(XFerException(L"m", 7u).GetRCode(), 7u);
}

TEST(ErrorFamily, CopyOwnsItsTexts)
{
    auto original = std::make_unique<ArgumentException>(L"Gain", L"detail");
    // Destroying the original before reading the copy shows the copy does not point into the
    // original's texts.
    ArgumentException copy(*original);
    original.reset();
    EXPECT_STREQ(copy.GetMessage(), L"Invalid value for argument Gain: detail");
    EXPECT_STREQ(copy.GetArgumentName(), L"Gain");
    EXPECT_STREQ(copy.what(), "Invalid value for argument Gain: detail");

    // A null message stays null instead of becoming an empty text.
    Exception nullMessage(static_cast<const wchar_t*>(nullptr));
    EXPECT_EQ(nullMessage.GetMessage(), nullptr);
}

TEST(ErrorFamily, SystemErrorCodesAndTexts)
{
    // Zero stays zero and -1 becomes all ones. Other codes keep their low 16 bits under
    // 0x80070000, so 0x12345 maps to 0x80072345.
    EXPECT_EQ(SystemError::ToHResult(0), 0u);
    EXPECT_EQ(SystemError::ToHResult(-1), 0xFFFFFFFFu);
    EXPECT_EQ(SystemError::ToHResult(6), 0x80070006u);
    EXPECT_EQ(SystemError::ToHResult(0x12345), 0x80072345u);

    // The constructor without a code reads errno, so errno is set just before. The message is the
    // caller's text, a colon, the C library's description of the code and a period.
    errno = EBADF;
    SystemErrorException fromErrno(L"Error closing handle");
    EXPECT_EQ(fromErrno.GetCode(), 0x80070000u | EBADF);
    const std::wstring expected =
        L"Error closing handle: " + String::FromUtf8(strerrordesc_np(EBADF)).ToStd() + L".";
    EXPECT_EQ(std::wstring(fromErrno.GetMessage()), expected);
    EXPECT_STREQ(fromErrno.GetTypeName(), L"SystemErrorException");

    // Codes without a description print their HRESULT in hex: -1 as 0xFFFFFFFF and 0x7FFF as
    // 0x80077FFF. Code 0 has an empty description, leaving just ": .".
    EXPECT_STREQ(SystemErrorException(-1, L"Error waiting on handle").GetMessage(),
                 L"Error waiting on handle: Unknown error 0xFFFFFFFF.");
    EXPECT_STREQ(SystemErrorException(0, L"System error").GetMessage(), L"System error: .");
    EXPECT_STREQ(SystemErrorException(0x7FFF, L"X").GetMessage(), L"X: Unknown error 0x80077FFF.");
}

// Where an error happened, added on its way out, keeps everything else: the
// kind a handler catches, the argument name, the response code, the type
// text.
TEST(ErrorFamily, AnAppendedPlaceKeepsTheKindAndItsFields)
{
    // Throws the error by value and appends the place in a handler for the base class. A bare
    // throw then rethrows the same object, and the outer catch by the starting static type matches
    // only because that object was not sliced to Exception.
    const auto rethrown = [](auto error) {
        try {
            try {
                throw error;
            } catch (Exception& caught) {
                caught.AppendToMessage(L" (element \"UART\")");
                throw;
            }
        } catch (const decltype(error)& kept) {
            return kept;
        }
    };
    const ArgumentOutOfRangeException range = rethrown(ArgumentOutOfRangeException(L"BaudRate"));
    EXPECT_STREQ(range.GetMessage(),
                 L"Invalid value for argument BaudRate: Argument BaudRate out of range. (element \"UART\")");
    EXPECT_STREQ(range.GetArgumentName(), L"BaudRate");
    EXPECT_STREQ(range.GetTypeName(), L"ArgumentException");
    EXPECT_STREQ(range.what(), "Invalid value for argument BaudRate: Argument BaudRate out of range. (element \"UART\")");
    const XFerException transfer = rethrown(XFerException(L"Address error.", 7));
    EXPECT_STREQ(transfer.GetMessage(), L"Address error. (element \"UART\")");
    EXPECT_EQ(transfer.GetRCode(), 7u);
    const OutOfMemoryException memory = rethrown(OutOfMemoryException());
    EXPECT_STREQ(memory.GetMessage(), L"Out of memory.") << "the one message that stays";
}
