/*
 * Simulates the sequencer peripheral: discrete registers in its block and page stepping over the
 * register pages. Host writes to the control word reach OnControlWrite through a hook, and frame
 * starts come in through OnFrameStart. Both lead to Event, which picks the next page, and GoTo,
 * which selects that page and writes it back into the control word's page byte. The hook holds
 * only a weak_ptr to the shared State, so once the model is destroyed a control write does nothing
 * more.
 */
#include "sim/SequencerModel.h"

#include "sim/DeviceRegisters.h"
#include "sim/PeripheralAreaModel.h"
#include "sim/RegisterPages.h"

#include <atomic>

namespace CVynUSB3::Sim {

namespace SR = SequencerRegister;

struct SequencerModel::State {
    State(RegisterSpace& s, RegisterPages& p, uint32_t b) : space(s), pages(p), block(b) {}

    RegisterSpace& space;
    RegisterPages& pages;
    uint32_t block;
    // Atomic because GetEventSteps reads it without taking the space's lock.
    std::atomic<uint32_t> eventSteps{0};

    uint32_t Read(uint32_t offset) const { return space.Peek(block + offset); }
};

SequencerModel::SequencerModel(RegisterSpace& space, PeripheralAreaModel& area, RegisterPages& pages,
                               SimSequencer config)
    : space_(space), block_(area.GetBlockAddress(SR::PeripheralIndex)),
      state_(std::make_shared<State>(space, pages, area.GetBlockAddress(SR::PeripheralIndex)))
{
    area.AddPeripheral(SR::PeripheralIndex);
    // The block is registers of their own, not plain memory: the rest of
    // it answers the address error.
    space_.Remove(block_);
    space_.Define(block_ + SR::Info, {config.info, RegisterAccess::ReadOnly});
    space_.Define(block_ + SR::ResetCapabilities, {config.resetCapabilities, RegisterAccess::ReadOnly});
    space_.Define(block_ + SR::IncrementCapabilities, {config.incrementCapabilities, RegisterAccess::ReadOnly});
    space_.Define(block_ + SR::Reset, {config.reset});
    space_.Define(block_ + SR::Increment, {config.increment});
    RegisterDefinition control(config.control);
    // The pulse bits reach OnControlWrite in `written` but are never stored, so a read shows the
    // stored bits under them.
    control.selfClearingBits = SR::ResetPulse | SR::IncrementPulse;
    std::weak_ptr<State> weak = state_;
    control.onWrite = [weak](RegisterSpace&, uint32_t written) {
        if (std::shared_ptr<State> state = weak.lock())
            OnControlWrite(state, written);
    };
    space_.Define(block_ + SR::Control, std::move(control));
    // The starting page is the low byte of control taken as signed; the default 0x00000300 selects
    // page 0.
    pages.Select(static_cast<int8_t>(config.control & 0xFF));
}

int SequencerModel::GetPage() const
{
    return state_->pages.GetPage();
}

uint32_t SequencerModel::GetEventSteps() const
{
    return state_->eventSteps.load();
}

void SequencerModel::OnFrameStart()
{
    const std::shared_ptr<State> state = state_;
    // Runs as one transaction. If both words name FrameStart, reset goes to first page and
    // increment then steps to first + 1.
    space_.Exclusive([&state] {
        Event(*state, SR::Reset, SR::FrameStart);
        Event(*state, SR::Increment, SR::FrameStart);
    });
}

void SequencerModel::OnControlWrite(const std::shared_ptr<State>& state, uint32_t written)
{
    // The stored value already lacks the pulse bits; its page byte is whatever the host wrote.
    const uint32_t stored = state->Read(SR::Control);
    const bool pulse = (written & (SR::ResetPulse | SR::IncrementPulse)) != 0;
    // A pulse is a command: its page byte is whatever the host last knew,
    // and selects nothing. A page the camera has not selects nothing either.
    if (pulse || !state->pages.Select(static_cast<int8_t>(stored & 0xFF))) {
        // Restores the page byte from the pages, so the control word never shows a page that is
        // not selected.
        const auto kept = static_cast<uint8_t>(state->pages.GetPage());
        state->space.Poke(state->block + SR::Control, (stored & ~0xFFu) | kept);
    }
    if ((written & SR::ResetPulse) != 0)
        Event(*state, SR::Reset, SR::Software);
    if ((written & SR::IncrementPulse) != 0)
        Event(*state, SR::Increment, SR::Software);
}

void SequencerModel::Event(State& state, uint32_t wordOffset, uint32_t source)
{
    const uint32_t control = state.Read(SR::Control);
    const bool streaming = (state.space.Peek(CameraRegister::IsoEnable) & 0x80000000u) != 0;
    // An event counts only while Enabled is set, IsoEnable bit 31 is set, and bits 23..20 of its
    // word equal the source.
    if ((control & SR::Enabled) == 0 || !streaming || ((state.Read(wordOffset) >> 20) & 0xF) != source)
        return;
    const int first = static_cast<int>((control >> 16) & 0xFF);
    const int last = static_cast<int>((control >> 8) & 0xFF);
    // Read as int8_t, so page byte 0xFF is -1 and lies outside any range, sending even an
    // increment to first. With first 0 and last 3: page 1 goes to 2; page 3 goes to 0 with Loop
    // set and stays at 3 without it.
    const int page = static_cast<int8_t>(control & 0xFF);
    if (wordOffset == SR::Reset || page < first || page > last)
        GoTo(state, first);
    else if (page < last)
        GoTo(state, page + 1);
    else if ((control & SR::Loop) != 0)
        GoTo(state, first);
}

void SequencerModel::GoTo(State& state, int page)
{
    // When Select refuses the page, control and eventSteps stay unchanged.
    if (!state.pages.Select(page))
        return;
    const uint32_t control = state.Read(SR::Control);
    state.space.Poke(state.block + SR::Control, (control & ~0xFFu) | static_cast<uint8_t>(page));
    ++state.eventSteps;
}

} // namespace CVynUSB3::Sim
