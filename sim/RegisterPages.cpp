/*
 * Keeps one bank of values per sequencer page for each managed register, and swaps banks through
 * each value's getter and setter when Select changes page. State sits behind a shared_ptr, and the
 * write hooks left in the space hold only a weak_ptr, so they do nothing once the pages are gone.
 * Where both locks are needed, the state mutex is taken inside the space's lock, because getters
 * read the space.
 */
#include "sim/RegisterPages.h"

#include "core/Exception.h"

#include <algorithm>

namespace CVynUSB3::Sim {

namespace {

// The bank that a selected page shows.
size_t BankOf(int page)
{
    return page < 0 ? 0 : static_cast<size_t>(page);
}

} // namespace

RegisterPages::RegisterPages(RegisterSpace& space, uint32_t pageCount)
    : space_(space), pageCount_(std::max<uint32_t>(pageCount, 1)), state_(std::make_shared<State>())
{
}

void RegisterPages::AddRegister(uint32_t address)
{
    // Peek and Poke run no write hooks, so loading a bank never counts as a write to all pages.
    RegisterSpace* space = &space_;
    AddValue(
        address, [space, address] { return space->Peek(address); },
        [space, address](uint32_t value) { space->Poke(address, value); });
}

void RegisterPages::AddValue(uint32_t address, Getter get, Setter set)
{
    // The value is read before the state mutex is taken, and every bank starts from it.
    const uint32_t value = get();
    {
        std::lock_guard lock(state_->mutex);
        state_->slots.push_back({address, std::move(get), std::move(set), std::vector<uint32_t>(pageCount_, value)});
    }
    std::weak_ptr<State> weak = state_;
    space_.AddWriteHook(address, [weak, address](RegisterSpace&, uint32_t) {
        const std::shared_ptr<State> state = weak.lock();
        if (state == nullptr)
            return;
        std::lock_guard lock(state->mutex);
        // Only writes made under page -1 matter, and every slot for that address is marked.
        if (state->page != -1)
            return;
        for (Slot& slot : state->slots)
            if (slot.address == address)
                slot.writtenToAll = true;
    });
}

size_t RegisterPages::GetManagedCount() const
{
    std::lock_guard lock(state_->mutex);
    return state_->slots.size();
}

int RegisterPages::GetPage() const
{
    std::lock_guard lock(state_->mutex);
    return state_->page;
}

bool RegisterPages::Select(int page)
{
    if (!IsValidPage(page))
        return false;
    std::lock_guard lock(state_->mutex);
    if (page == state_->page)
        return true;
    const size_t left = BankOf(state_->page);
    const size_t chosen = BankOf(page);
    for (Slot& slot : state_->slots) {
        const uint32_t shown = slot.get();
        // A value written under page -1 goes into every bank; the page being left always keeps the
        // shown value.
        if (slot.writtenToAll)
            std::fill(slot.banks.begin(), slot.banks.end(), shown);
        slot.writtenToAll = false;
        slot.banks[left] = shown;
    }
    state_->page = page;
    // Pages -1 and 0 share bank 0, so moving between them loads nothing.
    if (chosen != left)
        for (Slot& slot : state_->slots)
            slot.set(slot.banks[chosen]);
    return true;
}

uint32_t RegisterPages::GetBankValue(int page, uint32_t address) const
{
    if (!IsValidPage(page))
        throw ArgumentOutOfRangeException(L"page");
    // The space's lock first, as in Select: the getters read the space.
    uint32_t value = 0;
    bool managed = false;
    space_.Exclusive([&] {
        std::lock_guard lock(state_->mutex);
        for (const Slot& slot : state_->slots)
            if (slot.address == address) {
                // After a write under page -1 the live value also stands for every bank, since the
                // next Select copies it to all of them.
                const bool shown = BankOf(page) == BankOf(state_->page) || (state_->page == -1 && slot.writtenToAll);
                value = shown ? slot.get() : slot.banks[BankOf(page)];
                managed = true;
                return;
            }
    });
    if (!managed)
        throw InvalidOperationException(L"The simulated register is not managed by the sequencer.");
    return value;
}

} // namespace CVynUSB3::Sim
