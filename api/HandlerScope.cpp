#include "api/HandlerScope.h"

#include <algorithm>
#include <vector>

namespace CVynUSB3 {
namespace {

struct Entry {
    const void* owner;
    std::function<void()> deferred;
};

// Only this thread's scopes: nested raises of several facades.
thread_local std::vector<Entry> tScopes;

} // namespace

HandlerScope::HandlerScope(const void* owner)
{
    tScopes.push_back({owner, {}});
}

HandlerScope::~HandlerScope()
{
    Entry entry = std::move(tScopes.back());
    tScopes.pop_back();
    // Deferred work is kept by the outermost scope of its owner only.
    if (entry.deferred)
        entry.deferred();
}

bool HandlerScope::Inside(const void* owner) noexcept
{
    return std::any_of(tScopes.begin(), tScopes.end(), [&](const Entry& scope) { return scope.owner == owner; });
}

void HandlerScope::DeferUntilOutside(const void* owner, std::function<void()> finish)
{
    auto scope = std::find_if(tScopes.begin(), tScopes.end(), [&](const Entry& entry) { return entry.owner == owner; });
    if (scope == tScopes.end()) {
        finish();
        return;
    }
    scope->deferred = std::move(finish);
}

} // namespace CVynUSB3
