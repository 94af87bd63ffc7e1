/*
 * Renders the parsed header scopes as one Markdown reference page. WriteReference makes a
 * temporary Writer, which first gathers every class and enum through AllTypes. It then writes the
 * introduction, a contents list and each shown header in ranked order. Within a header, each
 * block's visible items are split into runs: each type goes to Type, which prints its head, links
 * its bases, lists its members grouped by operation list and then recurses into nested classes.
 * Each run of non-type items goes to NamespaceDeclarations. Base names are resolved against the
 * gathered types by suffix match.
 */
#include "ReferencePage.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <set>

namespace ApiReference {

namespace {

// Comment text for Markdown: outside `code` spans, angle brackets would read
// as HTML; the rest reads as written (a lone `*` or `_` inside a word, or
// brackets without a link after them, are no markup).
std::string Escaped(const std::string& text)
{
    std::string out;
    bool code = false;
    for (const char c : text) {
        // Each backtick flips the code state, so text between a pair is copied unchanged; the
        // backticks themselves are kept.
        if (c == '`')
            code = !code;
        if (!code && c == '<')
            out += "&lt;";
        else if (!code && c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

// A declaration as a reader in namespace VynUSB3 reads it.
std::string Code(std::string text)
{
    // Erasing 11 characters removes the whole "::VynUSB3::": "const ::VynUSB3::Detail::X&" becomes
    // "const Detail::X&". A name written "VynUSB3::X" without leading colons is left as it is.
    for (size_t at; (at = text.find("::VynUSB3::")) != std::string::npos;)
        text.erase(at, 11);
    return "`" + text + "`";
}

std::string Anchor(const std::string& name)
{
    std::string anchor;
    // Anything but a letter, digit or underscore becomes '-', then runs of dashes shrink to one:
    // "VynUSB3::Interfaces::IDevice" gives "VynUSB3-Interfaces-IDevice", and "VynUSB3/VynUSB3.h"
    // gives "VynUSB3-VynUSB3-h".
    for (const char c : name)
        anchor += std::isalnum(static_cast<unsigned char>(c)) || c == '_' ? c : '-';
    while (anchor.find("--") != std::string::npos)
        anchor.erase(anchor.find("--"), 1);
    return anchor;
}

std::string ShortName(const std::string& qualified)
{
    // The text after the last "::", or the whole name if there is none: "VynUSB3::EventToken"
    // gives "EventToken".
    const size_t colon = qualified.rfind("::");
    return colon == std::string::npos ? qualified : qualified.substr(colon + 2);
}

// What a host may call or name: public, and not a member that takes or
// gives a type of the library's own corner (a public type always is).
bool Visible(const Item& item)
{
    // A type is judged by its access alone; any other item is also hidden when its text names a
    // Detail type.
    return item.access == Access::Public && (item.kind == ItemKind::Type || !NamesDetail(item.text));
}

std::vector<const Item*> VisibleItems(const Scope& scope, const Block& block)
{
    std::vector<const Item*> items;
    for (const size_t index : block.items) {
        if (Visible(scope.items[index]))
            items.push_back(&scope.items[index]);
    }
    return items;
}

// A public block, unless all its declarations are hidden (their comment
// speaks of them alone); a comment without declarations is shown.
bool Shown(const Scope& scope, const Block& block)
{
    return block.access == Access::Public && (block.items.empty() || !VisibleItems(scope, block).empty());
}

// A declaration outside any class, as the page heads it: "function
// VynUSB3::SelectUsbBackend", "alias VynUSB3::EventToken".
std::string NamespaceHeading(const Item& item)
{
    // A Using item counts as an alias only when its text contains '='; every kind other than
    // Function and Using is headed as a variable.
    const char* kind = item.kind == ItemKind::Function ? "function"
                       : item.kind == ItemKind::Using  ? (item.text.find('=') != std::string::npos ? "alias" : "using")
                                                       : "variable";
    return std::string(kind) + " " + item.nameSpace + "::" + item.name;
}

class Writer {
public:
    Writer(const std::vector<std::shared_ptr<Scope>>& headers, std::ostream& out) : headers_(headers), out_(out)
    {
        // types_ keeps every class and enum, nested ones included, so Find can resolve base names
        // without walking the headers again.
        for (const auto& type : AllTypes(headers))
            types_.push_back(type);
    }

    void Page(const std::string& version)
    {
        out_ << "# VynUSB3 " << version << ": reference of the public interface\n\n"
             << "Every public header (`PREFIX/include/VynUSB3/`) with its classes, enums and functions, and every\n"
             << "member a host may call, under the comments the headers give them. Generated from the headers\n"
             << "themselves when the library is built.\n\n"
             << "Most camera members are declared by operation lists (`VynUSB3/lists/*.inc`, explained in\n"
             << "`VynUSB3/lists/README.md`): the members of one list form a group that keeps the list's name. An\n"
             << "interface (`VynUSB3::Interfaces::I...`) shows each group's members with their comments; a class\n"
             << "that implements the interface links to the interface's group in place of its members.\n\n"
             << "A host includes `VynUSB3/VynUSB3.h`, which includes every header below, and links\n"
             << "`libvynusb3.so`. Every member raises the public error kinds of `VynUSB3/Exceptions.h`.\n"
             << "Members that only the library calls are left out.\n\n"
             << "## Contents\n\n";
        for (const auto& header : Ordered()) {
            out_ << "- [" << header->name << "](#" << Anchor(header->name) << ")";
            // The types, functions and aliases the header declares, in its order.
            std::string names;
            std::set<std::string> listed;
            for (const Item& item : header->items) {
                if (!Visible(item))
                    continue;
                // A type's name is already qualified; other items are qualified by their
                // namespace. The listed set gives overloads a single entry, so two declarations of
                // F yield one "F()" link.
                const std::string qualified = item.kind == ItemKind::Type ? item.name : item.nameSpace + "::" + item.name;
                if (!listed.insert(qualified).second)
                    continue;
                const std::string label = ShortName(qualified) + (item.kind == ItemKind::Function ? "()" : "");
                names += (names.empty() ? ": " : ", ") + std::string("[") + label + "](#" + Anchor(qualified) + ")";
            }
            out_ << names << '\n';
        }
        for (const auto& header : Ordered())
            Header(*header);
    }

private:
    // The umbrella header first, then the headers of the namespace, then
    // those of the interfaces; the list files are shown inside their
    // classes, and headers that declare nothing for a host not at all.
    std::vector<std::shared_ptr<Scope>> Ordered() const
    {
        std::vector<std::shared_ptr<Scope>> headers;
        for (const auto& header : headers_) {
            // A header is kept when at least one of its blocks is shown; list headers are dropped
            // even then.
            const bool shown = std::any_of(header->blocks.begin(), header->blocks.end(),
                                           [&](const Block& block) { return Shown(*header, block); });
            if (shown && header->name.rfind("VynUSB3/lists/", 0) != 0)
                headers.push_back(header);
        }
        auto rank = [](const std::string& name) {
            if (name == "VynUSB3/VynUSB3.h")
                return 0;
            return name.rfind("VynUSB3/Interfaces/", 0) == 0 ? 2 : 1;
        };
        // Headers are ordered by (rank, name): the umbrella header ranks 0, Interfaces headers
        // rank 2, and all others rank 1, so within a rank they sort by path.
        std::stable_sort(headers.begin(), headers.end(), [&](const auto& a, const auto& b) {
            return std::make_pair(rank(a->name), a->name) < std::make_pair(rank(b->name), b->name);
        });
        return headers;
    }

    void Header(const Scope& header)
    {
        out_ << "\n<a id=\"" << Anchor(header.name) << "\"></a>\n\n## " << header.name << "\n\n";
        for (const Block& block : header.blocks) {
            if (!Shown(header, block))
                continue;
            const std::vector<const Item*> items = VisibleItems(header, block);
            // A shown block with no visible items has no declarations at all, so only its comment
            // is written.
            if (items.empty()) {
                out_ << Escaped(block.comment) << "\n\n";
                continue;
            }
            // Each type under its own heading; the functions, aliases and
            // variables between them under one of theirs, not the type's.
            std::string comment = block.comment;
            // The block's comment heads only its first run; it is cleared after each run, so later
            // types and runs of the same block get none.
            for (size_t i = 0; i < items.size();) {
                if (items[i]->kind == ItemKind::Type) {
                    Type(*items[i]->scope, comment);
                    ++i;
                } else {
                    size_t end = i;
                    while (end < items.size() && items[end]->kind != ItemKind::Type)
                        ++end;
                    NamespaceDeclarations(std::vector<const Item*>(items.begin() + static_cast<long>(i),
                                                                   items.begin() + static_cast<long>(end)),
                                          comment);
                    i = end;
                }
                comment.clear();
            }
        }
    }

    void NamespaceDeclarations(const std::vector<const Item*>& items, const std::string& comment)
    {
        std::vector<std::string> headings;
        for (const Item* item : items) {
            const std::string qualified = item->nameSpace + "::" + item->name;
            // anchors_ lasts for the whole page, so overloads, and a name declared again in a
            // later block, write their anchor only once.
            if (anchors_.insert(Anchor(qualified)).second)
                out_ << "<a id=\"" << Anchor(qualified) << "\"></a>\n";
            const std::string heading = NamespaceHeading(*item);
            // Headings are deduplicated in first-seen order, so overloads share a single "###
            // function Ns::F" line.
            if (std::find(headings.begin(), headings.end(), heading) == headings.end())
                headings.push_back(heading);
        }
        out_ << "\n###";
        for (size_t i = 0; i < headings.size(); ++i)
            out_ << (i == 0 ? " " : ", ") << headings[i];
        out_ << "\n\n";
        if (!comment.empty())
            out_ << Escaped(comment) << "\n\n";
        for (const Item* item : items)
            out_ << "- " << Code(item->text) << '\n';
        out_ << '\n';
    }

    void Type(const Scope& type, const std::string& comment)
    {
        out_ << "<a id=\"" << Anchor(type.name) << "\"></a>\n\n### " << type.keyword << ' ' << type.name << "\n\n";
        if (!comment.empty())
            out_ << Escaped(comment) << "\n\n";
        out_ << "`" << (type.templateHead.empty() ? "" : type.templateHead + " ") << type.head << "`\n\n";
        if (type.kind == Scope::Kind::Class) {
            std::string links;
            for (const std::string& base : type.bases) {
                // Only bases that Find resolves become links; if none resolves, the "Derives from"
                // sentence is left out.
                if (const Scope* found = Find(base))
                    links += (links.empty() ? "" : ", ") + std::string("[") + ShortName(found->name) + "](#" +
                             Anchor(found->name) + ")";
            }
            if (!links.empty())
                out_ << "Derives from " << links << ".\n\n";
        }
        Members(type);
        // Nested classes follow their enclosing type under their own headings; nested enums appear
        // inline in Members instead.
        for (const Item& item : type.items) {
            if (item.kind == ItemKind::Type && Visible(item) && item.scope->kind == Scope::Kind::Class)
                Type(*item.scope, "");
        }
    }

    void Members(const Scope& type)
    {
        std::string list;
        bool bullets = false;
        // endBullets closes an open bullet list with a blank line, and does nothing when no list
        // is open.
        auto endBullets = [&] {
            if (bullets)
                out_ << '\n';
            bullets = false;
        };
        for (const Block& block : type.blocks) {
            if (!Shown(type, block))
                continue;
            // A new group heading is written whenever the list changes from the previous shown
            // block, so consecutive blocks of one list share a heading. An empty list heads
            // "Further members".
            if (block.list != list) {
                endBullets();
                list = block.list;
                GroupHeading(type, list);
            }
            // A group that an interface declares is shown there, with its
            // comments; only what this class says at its include stays.
            const bool declared = !list.empty() && DeclaringInterface(type, list) != nullptr;
            if (declared && !block.listSite)
                continue;
            if (!block.comment.empty()) {
                endBullets();
                out_ << Escaped(block.comment) << "\n\n";
            }
            for (const Item* item : VisibleItems(type, block)) {
                // A nested class becomes a link to its own section; a nested enum is written
                // inline as its head followed by its enumerators.
                if (item->kind == ItemKind::Type && item->scope->kind == Scope::Kind::Class) {
                    out_ << "- `" << item->text << "`: see [" << ShortName(item->name) << "](#" << Anchor(item->name)
                         << ")\n";
                } else if (item->kind == ItemKind::Type) {
                    out_ << "- `" << item->scope->head << " { " << Enumerators(*item->scope) << " }`\n";
                } else {
                    out_ << "- " << Code(item->text) << '\n';
                }
                bullets = true;
            }
            endBullets();
        }
        endBullets();
    }

    void GroupHeading(const Scope& type, const std::string& list)
    {
        if (list.empty()) {
            out_ << "#### Further members\n\n";
            return;
        }
        // The group anchor joins the type and the list: "VynUSB3::Interfaces::IDevice" with
        // "Connection" gives "VynUSB3-Interfaces-IDevice-Connection", which is the target other
        // classes link to.
        out_ << "<a id=\"" << Anchor(type.name + "::" + list) << "\"></a>\n\n#### " << list << " (`VynUSB3/lists/"
             << list << ".inc`)\n\n";
        if (const Scope* declaring = DeclaringInterface(type, list))
            out_ << "Implements the members of [" << ShortName(declaring->name) << ": " << list << "](#"
                 << Anchor(declaring->name + "::" + list) << "), listed there with their comments.\n\n";
    }

    static std::string Enumerators(const Scope& type)
    {
        std::string text;
        // Joins the text of every item with ", "; for an enum scope these items are its
        // enumerators.
        for (const Item& item : type.items)
            text += (text.empty() ? "" : ", ") + item.text;
        return text;
    }

    // The class a base named as written refers to ("public Interfaces::IDevice").
    const Scope* Find(const std::string& base) const
    {
        std::string name = base;
        // Strips access and virtual words, a leading "::" and any template arguments: "public
        // virtual ::VynUSB3::Base<int>" gives "VynUSB3::Base".
        for (const char* word : {"public ", "protected ", "private ", "virtual "}) {
            for (size_t at; (at = name.find(word)) != std::string::npos;)
                name.erase(at, std::char_traits<char>::length(word));
        }
        if (name.rfind("::", 0) == 0)
            name.erase(0, 2);
        name = name.substr(0, name.find('<'));
        // The first type wins whose name equals the stripped name, or ends with it right after a
        // ':'. "Interfaces::IDevice" matches "VynUSB3::Interfaces::IDevice" but not
        // "VynUSB3::XInterfaces::IDevice".
        for (const auto& type : types_) {
            if (type->name == name || (type->name.size() > name.size() &&
                                       type->name.compare(type->name.size() - name.size(), name.size(), name) == 0 &&
                                       type->name[type->name.size() - name.size() - 1] == ':'))
                return type.get();
        }
        return nullptr;
    }

    // The base of `type` (at any depth) whose own members of `list` are
    // pure: the interface that declares the group `type` implements.
    const Scope* DeclaringInterface(const Scope& type, const std::string& list) const
    {
        // Depth-first over bases in declaration order: a base is returned when one of its own
        // items of this list is pure; otherwise its bases are searched before the next sibling.
        // Bases that Find cannot resolve are skipped.
        std::function<const Scope*(const Scope&)> search = [&](const Scope& scope) -> const Scope* {
            for (const std::string& base : scope.bases) {
                const Scope* found = Find(base);
                if (found == nullptr)
                    continue;
                for (const Item& item : found->items) {
                    if (item.list == list && item.isPure)
                        return found;
                }
                if (const Scope* deeper = search(*found))
                    return deeper;
            }
            return nullptr;
        };
        return search(type);
    }

    // Both references are only borrowed, so the Writer must not outlive the headers and stream it
    // was given; WriteReference uses it only as a temporary.
    const std::vector<std::shared_ptr<Scope>>& headers_;
    std::ostream& out_;
    std::vector<std::shared_ptr<Scope>> types_;
    // The anchors of namespace declarations written so far: one for the
    // overloads of a name.
    std::set<std::string> anchors_;
};

} // namespace

void WriteReference(const std::vector<std::shared_ptr<Scope>>& headers, const std::string& version, std::ostream& out)
{
    Writer(headers, out).Page(version);
}

} // namespace ApiReference
