/*
 * Returns the library's version string from the core library's constant.
 */
#include "VynUSB3/Version.h"

#include "core/LibraryVersion.h"

namespace VynUSB3 {

std::string GetLibraryVersion()
{
    return CVynUSB3::kLibraryVersion;
}

} // namespace VynUSB3
