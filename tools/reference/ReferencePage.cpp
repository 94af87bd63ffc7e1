#include "ReferencePage.h"

#include <algorithm>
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
    for (size_t at; (at = text.find("::VynUSB3::")) != std::string::npos;)
        text.erase(at, 11);
    return "`" + text + "`";
}

std::string Anchor(const std::string& name)
{
    std::string anchor;
    for (const char c : name)
        anchor += (c == ':' || c == '/' || c == '.' || c == '<' || c == '>' || c == ' ' || c == ',') ? '-' : c;
    while (anchor.find("--") != std::string::npos)
        anchor.erase(anchor.find("--"), 1);
    return anchor;
}

std::string ShortName(const std::string& qualified)
{
    const size_t colon = qualified.rfind("::");
    return colon == std::string::npos ? qualified : qualified.substr(colon + 2);
}

bool Shown(const Block& block)
{
    return block.access == Access::Public;
}

class Writer {
public:
    Writer(const std::vector<std::shared_ptr<Scope>>& headers, std::ostream& out) : headers_(headers), out_(out)
    {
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
             << "interface (`VynUSB3::Interfaces::I...`) shows each group with its comments; a class that implements\n"
             << "the interface shows the group's members again and refers to the interface for their comments.\n\n"
             << "A host includes `VynUSB3/VynUSB3.h`, which includes every header below, and links\n"
             << "`libvynusb3.so`. Every member raises the public error kinds of `VynUSB3/Exceptions.h`.\n\n"
             << "## Contents\n\n";
        for (const auto& header : Ordered()) {
            out_ << "- [" << header->name << "](#" << Anchor(header->name) << ")";
            std::string names;
            for (const Item& item : header->items) {
                if (item.kind == ItemKind::Type && item.access == Access::Public)
                    names += (names.empty() ? ": " : ", ") + std::string("[") + ShortName(item.name) + "](#" +
                             Anchor(item.name) + ")";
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
            const bool shown = std::any_of(header->blocks.begin(), header->blocks.end(), Shown);
            if (shown && header->name.rfind("VynUSB3/lists/", 0) != 0)
                headers.push_back(header);
        }
        auto rank = [](const std::string& name) {
            if (name == "VynUSB3/VynUSB3.h")
                return 0;
            return name.rfind("VynUSB3/Interfaces/", 0) == 0 ? 2 : 1;
        };
        std::stable_sort(headers.begin(), headers.end(), [&](const auto& a, const auto& b) {
            return std::make_pair(rank(a->name), a->name) < std::make_pair(rank(b->name), b->name);
        });
        return headers;
    }

    void Header(const Scope& header)
    {
        out_ << "\n<a id=\"" << Anchor(header.name) << "\"></a>\n\n## " << header.name << "\n\n";
        std::vector<const Item*> bullets;
        auto flush = [&] {
            for (const Item* item : bullets)
                out_ << "- " << Code(item->text) << '\n';
            if (!bullets.empty())
                out_ << '\n';
            bullets.clear();
        };
        for (const Block& block : header.blocks) {
            if (!Shown(block))
                continue;
            const bool typeFirst = !block.items.empty() && header.items[block.items.front()].kind == ItemKind::Type;
            if (!block.comment.empty() && !typeFirst) {
                flush();
                out_ << Escaped(block.comment) << "\n\n";
            }
            for (size_t i = 0; i < block.items.size(); ++i) {
                const Item& item = header.items[block.items[i]];
                if (item.kind == ItemKind::Type) {
                    flush();
                    Type(*item.scope, i == 0 ? block.comment : "");
                } else {
                    bullets.push_back(&item);
                }
            }
            flush();
        }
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
                if (const Scope* found = Find(base))
                    links += (links.empty() ? "" : ", ") + std::string("[") + ShortName(found->name) + "](#" +
                             Anchor(found->name) + ")";
            }
            if (!links.empty())
                out_ << "Derives from " << links << ".\n\n";
        }
        Members(type);
        for (const Item& item : type.items) {
            if (item.kind == ItemKind::Type && item.access == Access::Public && item.scope->kind == Scope::Kind::Class)
                Type(*item.scope, "");
        }
    }

    void Members(const Scope& type)
    {
        std::string list;
        bool bullets = false;
        auto endBullets = [&] {
            if (bullets)
                out_ << '\n';
            bullets = false;
        };
        for (const Block& block : type.blocks) {
            if (!Shown(block))
                continue;
            if (block.list != list) {
                endBullets();
                list = block.list;
                GroupHeading(type, list);
            }
            const Scope* declaring = list.empty() ? nullptr : DeclaringInterface(type, list);
            if (!block.comment.empty() && (declaring == nullptr || block.listSite)) {
                endBullets();
                out_ << Escaped(block.comment) << "\n\n";
            }
            for (const size_t index : block.items) {
                const Item& item = type.items[index];
                if (item.kind == ItemKind::Type && item.scope->kind == Scope::Kind::Class) {
                    out_ << "- `" << item.text << "`: see [" << ShortName(item.name) << "](#" << Anchor(item.name)
                         << ")\n";
                } else if (item.kind == ItemKind::Type) {
                    out_ << "- `" << item.scope->head << " { " << Enumerators(*item.scope) << " }`\n";
                } else {
                    out_ << "- " << Code(item.text) << '\n';
                }
                bullets = true;
            }
            // The blocks of a group that an interface declares run together.
            if (declaring == nullptr)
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
        out_ << "<a id=\"" << Anchor(type.name + "::" + list) << "\"></a>\n\n#### " << list << " (`VynUSB3/lists/"
             << list << ".inc`)\n\n";
        if (const Scope* declaring = DeclaringInterface(type, list))
            out_ << "As declared by [" << ShortName(declaring->name) << "](#" << Anchor(declaring->name + "::" + list)
                 << "), which has their comments.\n\n";
    }

    static std::string Enumerators(const Scope& type)
    {
        std::string text;
        for (const Item& item : type.items)
            text += (text.empty() ? "" : ", ") + item.text;
        return text;
    }

    // The class a base named as written refers to ("public Interfaces::IDevice").
    const Scope* Find(const std::string& base) const
    {
        std::string name = base;
        for (const char* word : {"public ", "protected ", "private ", "virtual "}) {
            for (size_t at; (at = name.find(word)) != std::string::npos;)
                name.erase(at, std::char_traits<char>::length(word));
        }
        if (name.rfind("::", 0) == 0)
            name.erase(0, 2);
        name = name.substr(0, name.find('<'));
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

    const std::vector<std::shared_ptr<Scope>>& headers_;
    std::ostream& out_;
    std::vector<std::shared_ptr<Scope>> types_;
};

} // namespace

void WriteReference(const std::vector<std::shared_ptr<Scope>>& headers, const std::string& version, std::ostream& out)
{
    Writer(headers, out).Page(version);
}

} // namespace ApiReference
