#pragma once

#include "Tokens.h"

#include <string>
#include <vector>

namespace ApiReference {

// Tokens as one line of C++, spaced the same whatever the preprocessor's
// spacing was: "const std::vector<uint8_t>& values", "operator==(...)".
std::string Join(const std::vector<Token>& tokens);

// A comment's lines as one paragraph.
std::string Paragraph(const std::string& lines);

} // namespace ApiReference
