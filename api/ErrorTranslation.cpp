/*
 * Maps the error in flight from the library's internal exception kinds to the public ones, keeping
 * the message and the argument name, which is converted to UTF-8.
 */
#include "api/ErrorTranslation.h"

#include "VynUSB3/Exceptions.h"
#include "core/Exception.h"
#include "core/Utf8.h"

#include <new>
#include <string>

namespace CVynUSB3 {
namespace {

std::string NameOf(const wchar_t* text)
{
    // A null argument name becomes an empty string instead of being encoded.
    return text != nullptr ? Utf8::Encode(text) : std::string();
}

} // namespace

// The clauses in their order: an out-of-range error is an argument error too,
// and only the library's own family is translated.
void RaiseTranslated()
{
    try {
        // The current exception is raised again so the clauses below can sort it. This needs an
        // error in flight, which is why the function is only called inside a catch block.
        throw;
    } catch (const VideoModeException& error) {
        throw VynUSB3::VideoModeException(error.what());
    } catch (const ArgumentOutOfRangeException& error) {
        // The public out-of-range error takes the name first and the message second, the reverse
        // of the argument error below.
        throw VynUSB3::ArgumentOutOfRangeException(NameOf(error.GetArgumentName()), error.what());
    } catch (const ArgumentException& error) {
        throw VynUSB3::ArgumentException(error.what(), NameOf(error.GetArgumentName()));
    } catch (const InvalidOperationException& error) {
        throw VynUSB3::InvalidOperationException(error.what());
    } catch (const std::bad_alloc&) {
        // An allocation failure has no library message, so the public error is built without one.
        throw VynUSB3::OutOfMemoryException();
    } catch (const OutOfMemoryException& error) {
        throw VynUSB3::OutOfMemoryException(error.what());
    } catch (const LowSpeedException& error) {
        throw VynUSB3::LowSpeedException(error.what());
    } catch (const TimeoutException& error) {
        throw VynUSB3::TimeoutException(error.what());
    } catch (const AcqThreadException& error) {
        throw VynUSB3::AcqThreadException(error.what());
    } catch (const NotImplementedException& error) {
        throw VynUSB3::NotImplementedException(error.what());
    } catch (const Exception& error) {
        // Any other kind from the library's family becomes the generic public VynException,
        // keeping its message.
        throw VynUSB3::VynException(error.what());
    } catch (...) {
        throw; // not the library's own: unchanged
    }
}

} // namespace CVynUSB3
