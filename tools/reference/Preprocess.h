#pragma once

#include <string>

namespace ApiReference {

// The public headers under `includeRoot` (every VynUSB3/**/*.h but the list
// macro headers) run through the compiler's preprocessor `cxx`, with their
// comments and line markers (-E -C): what ReadPreprocessed reads.
std::string PreprocessHeaders(const std::string& cxx, const std::string& includeRoot);

} // namespace ApiReference
