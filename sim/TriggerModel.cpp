/*
 * Builds the trigger registers in a register space: a capability bit, a presence word, one block
 * per configured trigger and a software trigger register. Each block's control word is judged on
 * writes carrying Commit; a commit also applies timing values written since, and for the
 * frame-start trigger copies the accepted word into a FrameStart gate. That gate fires on software
 * writes or input edges while the IsoEnable top bit is set, and loses its pending triggers on a
 * stop. Counters and timing state sit in a shared State whose pointer the hooks capture, so the
 * hooks and the model see the same values.
 */
#include "sim/TriggerModel.h"

#include "sim/DeviceRegisters.h"
#include "sim/JudgedRegister.h"
#include "sim/PendingTriggerGate.h"

#include <array>
#include <mutex>

namespace CVynUSB3::Sim {

using namespace TriggerRegister;

namespace {

constexpr uint32_t TriggerSourceShift = 20;
constexpr uint32_t TriggerInputShift = 16;
constexpr uint32_t TriggerSourceExternal = 0;
constexpr uint32_t TriggerSourceSoftware = 1;
constexpr uint32_t TriggerSourceCount = 5;
// The control bits a host may write (the switches, source and input line).
constexpr uint32_t TriggerWritable = Enabled | DetectEdge | InvertInput | 0x00FF0000u;
constexpr uint32_t TriggerInputCount = 16;

// Four-bit field; the source lies in bits 23..20 and the input line in bits 19..16, both inside
// TriggerWritable.
uint32_t TriggerField(uint32_t word, uint32_t shift) noexcept
{
    return (word >> shift) & 0xFu;
}

// Without an IsoEnable register the camera never counts as acquiring, so no trigger fires.
bool TriggersAcquiring(const RegisterSpace& space)
{
    return space.IsDefined(CameraRegister::IsoEnable) && (space.Peek(CameraRegister::IsoEnable) & 0x80000000u) != 0;
}

} // namespace

// The frame-start trigger as the streamer sees it: the control word the
// camera holds (mirrored by the register hooks, which run under the register
// space's lock and then take this mutex, never the other way round), the
// input levels and the triggers not used yet.
class TriggerModel::FrameStart : public PendingTriggerGate {
public:
    explicit FrameStart(uint32_t control) : control_(control) {}

    void SetControl(uint32_t control)
    {
        std::lock_guard lock(mutex_);
        control_ = control;
        Changed();
    }

    // Fires only while acquiring, with the trigger enabled and the software source selected.
    void Software(bool acquiring)
    {
        std::lock_guard lock(mutex_);
        if (acquiring && Triggered() && TriggerField(control_, TriggerSourceShift) == TriggerSourceSoftware)
            Fire();
    }

    void Input(uint8_t line, bool high, bool acquiring)
    {
        std::lock_guard lock(mutex_);
        // Only a change of level counts; every line starts low, so driving a line low first does
        // nothing.
        if (line >= TriggerInputCount || levels_[line] == high)
            return;
        levels_[line] = high;
        // With InvertInput, a falling edge is the active one.
        const bool active = (control_ & InvertInput) != 0 ? !high : high;
        if (acquiring && active && Triggered() && TriggerField(control_, TriggerSourceShift) == TriggerSourceExternal &&
            TriggerField(control_, TriggerInputShift) == line)
            Fire();
    }

private:
    // The gate asks for a trigger only while the control word has Enabled set.
    bool NeedsTrigger() const noexcept override { return Triggered(); }
    bool Triggered() const noexcept { return (control_ & Enabled) != 0; }

    uint32_t control_;
    std::array<bool, TriggerInputCount> levels_{};
};

// The counters tests read; the timing values waiting for a commit, which
// only the hooks touch (under the register space's lock).
struct TriggerModel::State {
    // Timing values written to a block's registers but not yet committed.
    struct Pending {
        uint32_t delay = 0;
        uint32_t encoderInterval = 0;
        uint32_t encoderDelay = 0;
    };

    mutable std::mutex mutex;
    uint32_t refusedWrites = 0;
    uint32_t softwareFires = 0;
    std::array<Pending, 4> pending;

    void Refused()
    {
        std::lock_guard lock(mutex);
        ++refusedWrites;
    }
};

// With no frame-start trigger configured the gate starts at control 0, so it never needs a
// trigger.
TriggerModel::TriggerModel(RegisterSpace& space, PeripheralAreaModel& area, const SimTriggers& config)
    : space_(space), area_((config.areaOffset | 0xFC3C0000u) * 4u), state_(std::make_shared<State>()),
      frameStart_(std::make_shared<FrameStart>(config.triggers[FrameStartIndex]
                                                   ? config.triggers[FrameStartIndex]->control & ~Commit
                                                   : 0u)),
      peripherals_(space, area, config)
{
    // An existing capabilities word keeps its other bits and gains HasTriggers.
    const uint32_t capabilities = PeripheralRegister::Capabilities;
    if (space_.IsDefined(capabilities))
        space_.Poke(capabilities, space_.Peek(capabilities) | HasTriggers);
    else
        space_.Define(capabilities, {HasTriggers, RegisterAccess::ReadOnly});
    // Trigger k sets bit 31-k: triggers 0 and 2 give 0xA0000000.
    uint32_t presence = 0;
    for (uint32_t k = 0; k < config.triggers.size(); ++k)
        if (config.triggers[k])
            presence |= 1u << (31 - k);
    space_.Define(Presence, {presence, RegisterAccess::ReadOnly});
    space_.Define(AreaOffset, {config.areaOffset, RegisterAccess::ReadOnly});
    for (uint32_t k = 0; k < config.triggers.size(); ++k)
        if (config.triggers[k])
            DefineTrigger(k, *config.triggers[k]);

    RegisterDefinition software{0};
    software.selfClearingBits = 0x80000000u;
    // Writes without the top bit do nothing; every write with it is counted, even when the camera
    // is not acquiring or frame start uses another source.
    software.onWrite = [state = state_, frameStart = frameStart_](RegisterSpace& written, uint32_t value) {
        if ((value & 0x80000000u) == 0)
            return;
        {
            std::lock_guard lock(state->mutex);
            ++state->softwareFires;
        }
        frameStart->Software(TriggersAcquiring(written));
    };
    space_.Define(SoftwareTrigger, std::move(software));
    if (space_.IsDefined(CameraRegister::IsoEnable))
        space_.AddWriteHook(CameraRegister::IsoEnable, [frameStart = frameStart_](RegisterSpace&, uint32_t written) {
            if ((written & 0x80000000u) == 0) // a stop, even one the camera shows later
                frameStart->Drop();
        });
}

uint32_t TriggerModel::GetBlockAddress(uint32_t index) const noexcept
{
    return area_ + BlockStride * index;
}

void TriggerModel::DefineTrigger(uint32_t index, const SimTrigger& trigger)
{
    const uint32_t base = GetBlockAddress(index);
    const uint32_t capabilities = trigger.capabilities;
    // Seeding pending with the configured values means a commit with no new timing writes changes
    // no timing.
    state_->pending[index] = {trigger.delay, trigger.encoderInterval, trigger.encoderDelay};
    auto refused = [state = state_] { state->Refused(); };

    // A timing word holds the value in effect under its maximum; a written
    // value waits for the next commit.
    struct Timing {
        uint32_t address;
        uint32_t minimum;
        uint32_t State::Pending::*pending;
        std::shared_ptr<uint32_t> applied; // under the space's lock
    };
    const auto defineTiming = [&](uint32_t offset, uint16_t value, uint16_t maximum, uint32_t minimum,
                                  uint32_t State::Pending::*slot) {
        // applied holds the maximum in the high half and the value in effect in the low half; the
        // judge and the write hook share it through the captured pointer.
        Timing timing{base + offset, minimum, slot, std::make_shared<uint32_t>(uint32_t{maximum} << 16 | value)};
        RegisterDefinition definition{*timing.applied};
        definition.onWrite = [state = state_, index, slot, timing](RegisterSpace& space, uint32_t written) {
            state->pending[index].*slot = written & 0xFFFFu;
            // Poking the applied word back makes the register read the value in effect, not the
            // one just written: with maximum 1000 and delay 10 it keeps reading 0x03E8000A after
            // 50 is written, until a commit applies 50.
            space.Poke(timing.address, *timing.applied);
        };
        space_.Define(timing.address, std::move(definition));
        return timing;
    };
    const std::array<Timing, 3> timings = {
        defineTiming(Delay, trigger.delay, trigger.maxDelay, 0, &State::Pending::delay),
        defineTiming(EncoderInterval, trigger.encoderInterval, trigger.maxEncoderInterval, 1,
                     &State::Pending::encoderInterval),
        defineTiming(EncoderDelay, trigger.encoderDelay, trigger.maxEncoderDelay, 0, &State::Pending::encoderDelay),
    };

    std::shared_ptr<FrameStart> frameStart = index == FrameStartIndex ? frameStart_ : nullptr;
    auto judge = [state = state_, index, capabilities, timings, frameStart](RegisterSpace& space, uint32_t held, uint32_t written) -> std::optional<uint32_t> {
        // A write without Commit is not applied; nullopt is what every refusal below returns, and
        // the accepted word is returned otherwise.
        if ((written & Commit) == 0)
            return std::nullopt;
        const uint32_t word = (held & ~TriggerWritable) | (written & TriggerWritable);
        const uint32_t source = TriggerField(word, TriggerSourceShift);
        const uint32_t input = TriggerField(word, TriggerInputShift);
        // A source is checked only when it changes: source s needs capability bit 31-s, and
        // sources 5 and up are refused.
        if (source != TriggerField(held, TriggerSourceShift) && (source >= TriggerSourceCount || ((capabilities >> (31 - source)) & 1u) == 0))
            return std::nullopt;
        // Input line n needs capability bit 15-n; a four-bit field cannot exceed 15.
        if (input != TriggerField(held, TriggerInputShift) && ((capabilities >> (15 - input)) & 1u) == 0)
            return std::nullopt;
        // With EnablingLocked set, Enabled cannot be switched while acquiring.
        if ((held & EnablingLocked) != 0 && ((word ^ held) & Enabled) != 0 && TriggersAcquiring(space))
            return std::nullopt;
        // The commit applies the timing values written before it.
        for (const Timing& timing : timings) {
            uint32_t& value = state->pending[index].*timing.pending;
            uint32_t& applied = *timing.applied;
            const uint32_t maximum = applied >> 16;
            if (value == (applied & 0xFFFFu))
                continue;
            // The encoder interval's minimum of 1 refuses 0; the others accept 0.
            if (value < timing.minimum || value > maximum) {
                state->Refused();
                value = applied & 0xFFFFu; // refused once, not at every later commit
                continue;
            }
            applied = maximum << 16 | value;
            space.Poke(timing.address, applied);
        }
        // The gate sees the new word only after the timings are applied.
        if (frameStart)
            frameStart->SetControl(word);
        return word;
    };
    space_.Define(base + Control, JudgedRegister(base + Control, trigger.control, refused, judge, Commit));
    space_.Define(base + Capabilities, {capabilities, RegisterAccess::ReadOnly});
    space_.Define(base + ErrorCounter, {trigger.errors, RegisterAccess::ReadOnly});
}

void TriggerModel::SetErrorCount(uint32_t index, uint16_t errors)
{
    // The counter is defined read-only, so it is changed with Poke.
    space_.Poke(GetBlockAddress(index) + ErrorCounter, errors);
}

void TriggerModel::DriveInput(uint8_t line, bool high)
{
    // The acquiring state is read from the space before the gate's mutex is taken, which keeps the
    // lock order described for FrameStart.
    frameStart_->Input(line, high, TriggersAcquiring(space_));
}

uint32_t TriggerModel::GetSoftwareTriggerFires() const
{
    std::lock_guard lock(state_->mutex);
    return state_->softwareFires;
}

uint32_t TriggerModel::GetRefusedWrites() const
{
    uint32_t refused = 0;
    {
        std::lock_guard lock(state_->mutex);
        refused = state_->refusedWrites;
    }
    // Refusals of the trigger blocks plus those the peripherals counted.
    return refused + peripherals_.GetRefusedWrites();
}

uint64_t TriggerModel::GetFrameStartsTaken() const
{
    return frameStart_->GetTaken();
}

std::shared_ptr<FrameStartGate> TriggerModel::GetFrameStartGate() const
{
    // The same gate the register hooks drive, shared with the caller.
    return frameStart_;
}

} // namespace CVynUSB3::Sim
