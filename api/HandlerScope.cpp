#include "api/HandlerScope.h"

#include <algorithm>
#include <vector>

namespace CVynUSB3 {
namespace {

struct Entry {
    const void* owner;
    std::function<void()> deferred;
};

// The main thread's thread-locals go at exit before a host's objects in
// static storage, whose disposal still asks here: past that point the thread
// has no scopes. The mark is trivially destructible, so it is never destroyed.
thread_local bool tScopesGone = false;

// Only this thread's scopes: nested raises of several facades.
struct Scopes {
    ~Scopes() { tScopesGone = true; }
    std::vector<Entry> entries;
};
thread_local Scopes tScopes;

} // namespace

HandlerScope::HandlerScope(const void* owner) : counted_(!tScopesGone)
{
    if (counted_)
        tScopes.entries.push_back({owner, {}});
}

HandlerScope::~HandlerScope()
{
    if (!counted_)
        return;
    Entry entry = std::move(tScopes.entries.back());
    tScopes.entries.pop_back();
    // Deferred work is kept by the outermost scope of its owner only.
    if (entry.deferred)
        entry.deferred();
}

bool HandlerScope::Inside(const void* owner) noexcept
{
    if (tScopesGone)
        return false;
    const std::vector<Entry>& scopes = tScopes.entries;
    return std::any_of(scopes.begin(), scopes.end(), [&](const Entry& scope) { return scope.owner == owner; });
}

void HandlerScope::DeferUntilOutside(const void* owner, std::function<void()> finish)
{
    if (tScopesGone) {
        finish();
        return;
    }
    std::vector<Entry>& scopes = tScopes.entries;
    auto scope = std::find_if(scopes.begin(), scopes.end(), [&](const Entry& entry) { return entry.owner == owner; });
    if (scope == scopes.end()) {
        finish();
        return;
    }
    scope->deferred = std::move(finish);
}

} // namespace CVynUSB3
