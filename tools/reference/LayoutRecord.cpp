#include "LayoutRecord.h"

#include <algorithm>

namespace ApiReference {

void WriteLayout(const std::vector<std::shared_ptr<Scope>>& headers, std::ostream& out)
{
    std::vector<std::shared_ptr<Scope>> types = AllTypes(headers);
    std::stable_sort(types.begin(), types.end(), [](const auto& a, const auto& b) { return a->name < b->name; });
    for (const auto& type : types) {
        const std::string& name = type->name;
        out << name << ": " << (type->templateHead.empty() ? "" : type->templateHead + " ") << type->keyword << '\n';
        for (size_t i = 0; i < type->bases.size(); ++i)
            out << name << ": " << (type->kind == Scope::Kind::Enum ? "underlying type" : "base " + std::to_string(i))
                << ": " << type->bases[i] << '\n';
        size_t virtuals = 0;
        size_t data = 0;
        size_t enumerators = 0;
        for (const Item& item : type->items) {
            if (item.kind == ItemKind::Function && item.isVirtual)
                out << name << ": virtual " << virtuals++ << ": " << item.layoutText << '\n';
        }
        for (const Item& item : type->items) {
            if (item.kind == ItemKind::Data && !item.isStatic)
                out << name << ": data " << data++ << ": " << item.layoutText << '\n';
            else if (item.kind == ItemKind::Enumerator)
                out << name << ": enumerator " << enumerators++ << ": " << item.layoutText << '\n';
        }
    }
}

} // namespace ApiReference
