#pragma once

#include "Declarations.h"

#include <ostream>
#include <string>

namespace ApiReference {

// The reference a host's programmer reads (Markdown): each public header
// with its classes, enums, and functions and aliases (each under a heading
// of its own), all in the contents; each class with every public member's
// declaration, grouped as the header groups them (an operation list's
// members under the list's name), under the comments the source gives
// them. A class that implements an interface links to the interface's
// groups in place of their members; members that take or give a type of
// the library's own corner (Detail) are left out.
void WriteReference(const std::vector<std::shared_ptr<Scope>>& headers, const std::string& version, std::ostream& out);

} // namespace ApiReference
