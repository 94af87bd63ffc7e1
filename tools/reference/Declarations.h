#pragma once

#include "Tokens.h"

#include <memory>
#include <string>
#include <vector>

namespace ApiReference {

enum class Access { Public, Protected, Private };

enum class ItemKind {
    Function,
    Data,
    // A type alias or a using-declaration.
    Using,
    Enumerator,
    // A class, struct or enum defined here (Item::scope holds it).
    Type,
};

struct Scope;

// One declaration of a header, a class or an enum.
struct Item {
    ItemKind kind = ItemKind::Data;
    // The declaration as a reader sees it: without attributes, `virtual`,
    // `override`, `final`, `= 0`, `= default` or the body.
    std::string text;
    // The declared name: "GetWidth", "operator==", "~BufferPtr", "Mono8".
    std::string name;
    // What the layout record keeps: a function's declaration as `text`; a
    // data member's type and name, without its initialiser.
    std::string layoutText;
    bool isVirtual = false;
    bool isPure = false;
    bool isStatic = false;
    bool isFriend = false;
    Access access = Access::Public;
    std::string file;
    int line = 0;
    // The operation list the declaration comes from ("Connection"), if any.
    std::string list;
    // The namespace of a declaration outside any class ("VynUSB3"); empty
    // for a member of a class or an enum.
    std::string nameSpace;
    std::shared_ptr<Scope> scope;
};

// Declarations the source keeps together: a comment and the declarations
// right below it, up to a blank line or the next comment; a comment alone
// (followed by a blank line) has none.
struct Block {
    Access access = Access::Public;
    std::string list;
    std::string comment;
    // The comment stands at the include of the list, for this class alone.
    bool listSite = false;
    std::vector<size_t> items;
};

struct Scope {
    enum class Kind { Header, Class, Enum } kind = Kind::Header;
    // "class", "struct" or "enum class"; empty for a header.
    std::string keyword;
    // The qualified name ("VynUSB3::Interfaces::IDevice"), or the header's
    // path for a header.
    std::string name;
    // "template <class A, class B>" for a class template.
    std::string templateHead;
    // The class head as written ("class GenericCamera final : public ...").
    std::string head;
    // Base classes as written ("public Interfaces::IDevice"), or an enum's
    // underlying type.
    std::vector<std::string> bases;
    std::string comment;
    std::string file;
    int line = 0;
    std::vector<Item> items;
    std::vector<Block> blocks;
};

// The public headers' declarations, one scope per header in the order they
// were first included, with the classes and enums defined in them. What lies
// outside namespace VynUSB3 is left out; namespace VynUSB3::Detail (the
// library's own) is kept, marked by its name.
std::vector<std::shared_ptr<Scope>> ParseHeaders(const std::vector<Token>& tokens, SourceLines& source);

// Every class and enum of the headers, nested ones included, in order.
std::vector<std::shared_ptr<Scope>> AllTypes(const std::vector<std::shared_ptr<Scope>>& headers);

bool IsDetail(const std::string& qualifiedName);

// Whether a declaration names a type of the library's own corner
// ("Detail::FrameHandle"): a member only the library can call.
bool NamesDetail(const std::string& declaration);

} // namespace ApiReference
