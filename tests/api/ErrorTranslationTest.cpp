/*
 * Checks that CVynUSB3::Translated turns each internal exception kind into its public VynUSB3
 * kind, keeping the message and any parameter name, that a foreign standard exception passes
 * through unchanged, and that the call's value comes back when nothing is raised. Translate runs a
 * callable through Translated and records what was caught. A table of cases compares each record
 * with the expected type, message and parameter name. A second test checks which public base each
 * kind can be caught as.
 */
#include "api/ErrorTranslation.h"

#include "VynUSB3/Exceptions.h"
#include "core/Exception.h"
#include "core/StringUtils.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <typeinfo>

namespace VynTest {
namespace {

using Raise = std::function<void()>;

// What a translated call raised: its exact type, message and parameter name.
struct Raised {
    std::string type;
    std::string message;
    std::string paramName;
};

// ArgumentException is caught first because only it carries ParamName; every other std::exception
// records an empty parameter name. A callable that raises nothing reaches the end and records the
// type "nothing". typeid on the caught reference gives the dynamic type, so the exact public kind
// is recorded, not the catch clause's type.
Raised Translate(const Raise& raise)
{
    try {
        CVynUSB3::Translated(raise);
    } catch (const VynUSB3::ArgumentException& error) {
        return {typeid(error).name(), error.what(), error.ParamName()};
    } catch (const std::exception& error) {
        return {typeid(error).name(), error.what(), ""};
    }
    return {"nothing", "", ""};
}

template <class T>
std::string TypeName()
{
    // Compared with the dynamic type of the caught error, so a case passes only for the exact
    // kind, not for one derived from it.
    return typeid(T).name();
}

TEST(ErrorTranslation, EachInternalKindBecomesItsPublicKindWithMessageAndParameterName)
{
    // Formatting 0xF0F00614 with %08X and 6 with %d gives the text checked at the end of the test;
    // the transfer case must reproduce this message unchanged.
    const std::string transfer =
        CVynUSB3::StringUtils::Format(L"Error reading at offset 0x%08X (RCode = %d).", 0xF0F00614u, 6).ToUtf8();
    struct Case {
        const char* what;
        Raise raise;
        std::string type;
        std::string message;
        std::string paramName;
    };
    // The out-of-range case expects the argument prefix joined to the range message, and ParamName
    // must be the argument's name. A bare std::bad_alloc must become the public
    // OutOfMemoryException with that class's own default message.
    const Case cases[] = {
        {"video mode", [] { throw CVynUSB3::VideoModeException(L"Bad mode."); },
         TypeName<VynUSB3::VideoModeException>(), "Bad mode.", ""},
        {"out of range before argument", [] { throw CVynUSB3::ArgumentOutOfRangeException(L"FrameRate", L"12.5"); },
         TypeName<VynUSB3::ArgumentOutOfRangeException>(),
         "Invalid value for argument FrameRate: Argument FrameRate out of range: 12.5", "FrameRate"},
        {"argument", [] { throw CVynUSB3::ArgumentException(L"BaudRate"); },
         TypeName<VynUSB3::ArgumentException>(), "Invalid value for argument BaudRate.", "BaudRate"},
        {"argument sentence", [] { throw CVynUSB3::ArgumentException::FromSentence(L"Invalid ColorCoding id."); },
         TypeName<VynUSB3::ArgumentException>(), "Invalid ColorCoding id.", ""},
        {"invalid operation", [] { throw CVynUSB3::InvalidOperationException(L"Camera not connected."); },
         TypeName<VynUSB3::InvalidOperationException>(), "Camera not connected.", ""},
        {"raw allocation failure", [] { throw std::bad_alloc(); }, TypeName<VynUSB3::OutOfMemoryException>(),
         VynUSB3::OutOfMemoryException().what(), ""},
        {"library's out of memory", [] { throw CVynUSB3::OutOfMemoryException(); },
         TypeName<VynUSB3::OutOfMemoryException>(), "Out of memory.", ""},
        {"low speed", [] { throw CVynUSB3::LowSpeedException(L"SuperSpeed unavailable."); },
         TypeName<VynUSB3::LowSpeedException>(), "SuperSpeed unavailable.", ""},
        {"time-out", [] { throw CVynUSB3::TimeoutException(L"Too late."); }, TypeName<VynUSB3::TimeoutException>(),
         "Too late.", ""},
        {"acquisition thread", [] { throw CVynUSB3::AcqThreadException(L"Thread failed."); },
         TypeName<VynUSB3::AcqThreadException>(), "Thread failed.", ""},
        {"not implemented", [] { throw CVynUSB3::NotImplementedException(L"Not here."); },
         TypeName<VynUSB3::NotImplementedException>(), "Not here.", ""},
        {"transfer", [&] { throw CVynUSB3::XFerException(CVynUSB3::String::FromUtf8(transfer), 6); },
         TypeName<VynUSB3::VynException>(), transfer, ""},
        {"xml", [] { throw CVynUSB3::Xml::XmlException(L"Bad file."); }, TypeName<VynUSB3::VynException>(),
         "Bad file.", ""},
        {"root", [] { throw CVynUSB3::Exception(L"Plain."); }, TypeName<VynUSB3::VynException>(), "Plain.", ""},
        {"foreign passes through", [] { throw std::runtime_error("Foreign."); }, TypeName<std::runtime_error>(),
         "Foreign.", ""},
        {"nothing raised", [] {}, "nothing", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case runs in its own Translate call, so one case's error cannot leak into the
        // next.
        const Raised raised = Translate(c.raise);
        EXPECT_EQ(raised.type, c.type);
        EXPECT_EQ(raised.message, c.message);
        EXPECT_EQ(raised.paramName, c.paramName);
    }
    EXPECT_EQ(transfer, "Error reading at offset 0xF0F00614 (RCode = 6).");
}

// Every public kind is caught as std::exception, and the library's own as
// VynException.
TEST(ErrorTranslation, PublicKindsShareOneRoot)
{
    // The transfer and thread kinds have no public kind of their own to catch them by here, so
    // VynException is the shared base that catches both.
    EXPECT_THROW(CVynUSB3::Translated([] { throw CVynUSB3::XFerException(L"x", 1); }), VynUSB3::VynException);
    EXPECT_THROW(CVynUSB3::Translated([] { throw CVynUSB3::AcqThreadException(L"x"); }), VynUSB3::VynException);
    // An out-of-range error is caught by its base, ArgumentException.
    EXPECT_THROW(CVynUSB3::Translated([] { throw CVynUSB3::ArgumentOutOfRangeException(L"x"); }),
                 VynUSB3::ArgumentException);
    EXPECT_THROW(CVynUSB3::Translated([] { throw CVynUSB3::InvalidOperationException(L"x"); }), std::exception);
    // Without an exception, Translated hands back the callable's return value.
    EXPECT_EQ(CVynUSB3::Translated([] { return 42; }), 42);
}

} // namespace
} // namespace VynTest
