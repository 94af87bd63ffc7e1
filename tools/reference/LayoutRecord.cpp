#include "LayoutRecord.h"

#include <map>
#include <set>

namespace ApiReference {

namespace {

// What a host may call or name besides the layout: the whole declaration of
// each function that is not virtual (the virtual ones have their place in
// the virtual table), each alias (a return type may be one) and each static
// or namespace variable. Sorted, as their order means nothing to a host.
std::set<std::string> Declared(const std::vector<Item>& items, bool inClass)
{
    std::set<std::string> declared;
    for (const Item& item : items) {
        if (item.access == Access::Private)
            continue;
        if (item.kind == ItemKind::Function && !item.isVirtual)
            declared.insert("function: " + item.layoutText);
        else if (item.kind == ItemKind::Using)
            declared.insert("using: " + item.layoutText);
        else if (item.kind == ItemKind::Data && (item.isStatic || !inClass))
            declared.insert(std::string(inClass ? "static data: " : "variable: ") + item.layoutText);
    }
    return declared;
}

std::vector<std::string> TypeFacts(const Scope& type)
{
    std::vector<std::string> facts;
    facts.push_back((type.templateHead.empty() ? "" : type.templateHead + " ") + type.keyword);
    for (size_t i = 0; i < type.bases.size(); ++i)
        facts.push_back((type.kind == Scope::Kind::Enum ? "underlying type" : "base " + std::to_string(i)) + ": " +
                        type.bases[i]);
    size_t virtuals = 0;
    size_t data = 0;
    size_t enumerators = 0;
    for (const Item& item : type.items) {
        if (item.kind == ItemKind::Function && item.isVirtual)
            facts.push_back("virtual " + std::to_string(virtuals++) + ": " + item.layoutText);
    }
    for (const Item& item : type.items) {
        if (item.kind == ItemKind::Data && !item.isStatic)
            facts.push_back("data " + std::to_string(data++) + ": " + item.layoutText);
        else if (item.kind == ItemKind::Enumerator)
            facts.push_back("enumerator " + std::to_string(enumerators++) + ": " + item.layoutText);
    }
    for (const std::string& fact : Declared(type.items, true))
        facts.push_back(fact);
    return facts;
}

} // namespace

void WriteLayout(const std::vector<std::shared_ptr<Scope>>& headers, std::ostream& out)
{
    // By qualified name: the types, and the namespaces with what they
    // declare outside any class.
    std::map<std::string, std::vector<std::string>> facts;
    for (const auto& type : AllTypes(headers)) {
        auto& lines = facts[type->name];
        for (std::string& fact : TypeFacts(*type))
            lines.push_back(std::move(fact));
    }
    std::map<std::string, std::vector<Item>> namespaces;
    for (const auto& header : headers) {
        for (const Item& item : header->items) {
            if (item.kind != ItemKind::Type && !item.nameSpace.empty())
                namespaces[item.nameSpace].push_back(item);
        }
    }
    for (const auto& [name, items] : namespaces) {
        for (const std::string& fact : Declared(items, false))
            facts[name].push_back(fact);
    }
    for (const auto& [name, lines] : facts) {
        for (const std::string& line : lines)
            out << name << ": " << line << '\n';
    }
}

} // namespace ApiReference
