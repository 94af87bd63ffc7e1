/*
 * Gives the simulated acquisition word its behaviour through two hooks on IsoEnable that share a
 * State. The write hook counts each request and then either applies the streaming bit at once or
 * records a pending change. The read hook counts down the reads still owed and then stores and
 * returns the new bit. The hooks hold the State by shared_ptr, so it outlives this object. The
 * destructor clears attached, after which the hooks change nothing.
 */
#include "sim/AcquisitionRegister.h"

#include "sim/DeviceRegisters.h"

namespace CVynUSB3::Sim {

namespace {

constexpr uint32_t Streaming = 0x80000000u;

uint32_t WithStreaming(uint32_t word, bool on) { return on ? (word | Streaming) : (word & ~Streaming); }

} // namespace

AcquisitionRegister::AcquisitionRegister(RegisterSpace& space, SimAcquisition behaviour)
    : space_(space), state_(std::make_shared<State>())
{
    state_->behaviour = behaviour;
    // A camera that another process already set streaming starts with the bit shown.
    RegisterDefinition definition{behaviour.startedByAnotherProcess ? Streaming : 0u};
    definition.selfClearingBits = Streaming; // the hooks decide when it shows
    // Hooks run under the space's lock; the state's lock is taken inside it.
    definition.onWrite = [state = state_](RegisterSpace& registers, uint32_t written) {
        std::lock_guard lock(state->mutex);
        if (!state->attached)
            return;
        const bool on = (written & Streaming) != 0;
        // The request is counted before any early return, so repeated requests and requests
        // already in effect still count.
        ++(on ? state->startRequests : state->stopRequests);
        const bool shown = (registers.Peek(CameraRegister::IsoEnable) & Streaming) != 0;
        // Asking for the state already shown cancels any pending opposite change. For example, a
        // start is pending while the camera is stopped and a stop is then written: shown and on
        // are both off, so the start is dropped.
        if (on == shown) {
            state->requested.reset();
            return;
        }
        if (state->requested == on)
            return; // already on its way
        if ((on && state->behaviour.neverStarts) || (!on && state->behaviour.neverStops))
            return;
        state->requested = on;
        // With readsBeforeFollowing 2, the first two reads only bring readsLeft down to 0 and
        // return the stored word; the third read returns the new bit.
        state->readsLeft = state->behaviour.readsBeforeFollowing;
        if (state->readsLeft == 0) {
            registers.Poke(CameraRegister::IsoEnable, WithStreaming(registers.Peek(CameraRegister::IsoEnable), on));
            state->requested.reset();
        }
    };
    definition.onRead = [state = state_](RegisterSpace& registers, uint32_t stored) {
        std::lock_guard lock(state->mutex);
        if (!state->attached || !state->requested)
            return stored;
        if (state->readsLeft > 0) {
            --state->readsLeft;
            return stored;
        }
        const uint32_t now = WithStreaming(stored, *state->requested);
        registers.Poke(CameraRegister::IsoEnable, now);
        state->requested.reset();
        return now;
    };
    space.Define(CameraRegister::IsoEnable, std::move(definition));
}

AcquisitionRegister::~AcquisitionRegister()
{
    std::lock_guard lock(state_->mutex);
    state_->attached = false;
}

uint32_t AcquisitionRegister::GetStartRequests() const
{
    std::lock_guard lock(state_->mutex);
    return state_->startRequests;
}

uint32_t AcquisitionRegister::GetStopRequests() const
{
    std::lock_guard lock(state_->mutex);
    return state_->stopRequests;
}

void AcquisitionRegister::SetStartedElsewhere(bool started)
{
    {
        std::lock_guard lock(state_->mutex);
        // The pending request is dropped so that a later read cannot overwrite the state set here.
        state_->requested.reset();
    }
    space_.Poke(CameraRegister::IsoEnable, WithStreaming(space_.Peek(CameraRegister::IsoEnable), started));
}

} // namespace CVynUSB3::Sim
