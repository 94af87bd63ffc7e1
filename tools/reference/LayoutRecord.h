#pragma once

#include "Declarations.h"

#include <ostream>

namespace ApiReference {

// What a host compiled against the headers depends on, one fact a line, so
// that a change shows as a changed line: every class with its bases, its
// virtual members in declaration order (the order of its virtual table),
// its data members in order and the whole declaration of each other public
// or protected member function, alias and static data member; every enum
// with its enumerators; every namespace with its functions (return type,
// parameters and qualifiers), aliases and variables.
void WriteLayout(const std::vector<std::shared_ptr<Scope>>& headers, std::ostream& out);

} // namespace ApiReference
