/*
 * Defines the IIDC trigger registers in a register space and keeps a Gate in step with them for
 * the streamer. The constructor ORs in the presence bits, defines read-only inquiry words, and
 * wraps the mode and delay words in judged registers whose judges check each changed field against
 * the inquiry; an accepted mode word is also pushed into the Gate. Software-trigger writes and
 * input edges reach the Gate, which fires only while IsoEnable bit 31 is set and the mode word's
 * on bit is set. Counters and Gate are shared pointers captured by the hooks, so the hooks keep
 * them alive.
 */
#include "sim/LegacyTriggerModel.h"

#include "sim/DeviceRegisters.h"
#include "sim/JudgedRegister.h"
#include "sim/PendingTriggerGate.h"

#include <array>
#include <mutex>

namespace CVynUSB3::Sim {

namespace LR = LegacyTriggerRegister;

namespace {

// Presence word shared with other features, so bits are ORed in rather than replaced.
constexpr uint32_t kPresenceMaskHigh = 0xF0F00404;
// Bit 31 serves twice: the software trigger's fire bit and IsoEnable's acquisition bit.
constexpr uint32_t kFire = 0x80000000u;
constexpr uint32_t kSourceField = 0x7u << LR::SourceShift;
constexpr uint32_t kModeField = 0xFu << LR::ModeShift;
// Inquiry bits.
constexpr uint32_t kOnOffCapable = 1u << 26;
constexpr uint32_t kPolarityCapable = 1u << 25;
// Inputs 0..6 only; source 7 is the software source, so it never equals an input index.
constexpr uint32_t kInputCount = 7;
// What a host may change in the mode word.
constexpr uint32_t kWritable = LR::On | LR::Polarity | kSourceField | kModeField;

uint32_t SourceOf(uint32_t word) noexcept
{
    return (word & kSourceField) >> LR::SourceShift;
}

uint32_t ModeOf(uint32_t word) noexcept
{
    return (word & kModeField) >> LR::ModeShift;
}

// False when IsoEnable is not defined, so without it no trigger ever fires.
bool Acquiring(const RegisterSpace& space)
{
    return space.IsDefined(CameraRegister::IsoEnable) && (space.Peek(CameraRegister::IsoEnable) & kFire) != 0;
}

// Keeps any presence bits already present; defines a read-only word holding just these bits only
// when none exists yet.
void AddPresence(RegisterSpace& space, uint32_t bits)
{
    if (space.IsDefined(kPresenceMaskHigh))
        space.Poke(kPresenceMaskHigh, space.Peek(kPresenceMaskHigh) | bits);
    else
        space.Define(kPresenceMaskHigh, {bits, RegisterAccess::ReadOnly});
}

} // namespace

// The trigger as the streamer sees it: the mode word the camera holds
// (mirrored by the register hooks, which run under the register space's
// lock and then take this mutex, never the other way round), the input
// levels and the triggers not used yet.
class LegacyTriggerModel::Gate : public PendingTriggerGate {
public:
    // Starts from the configured mode word as it is; the judge checks only later writes.
    explicit Gate(uint32_t mode) : mode_(mode) {}

    // Called from the mode judge under the register space's lock, so the gate only ever sees words
    // the camera accepted; Changed then notifies the base gate.
    void SetMode(uint32_t mode)
    {
        std::lock_guard lock(mutex_);
        mode_ = mode;
        Changed();
    }

    // A software trigger fires only while acquiring, on, and with source 7; otherwise the write is
    // counted but lost.
    void Software(bool acquiring)
    {
        std::lock_guard lock(mutex_);
        if (acquiring && On() && SourceOf(mode_) == LR::SoftwareSource)
            Fire();
    }

    // The level is recorded even when not acquiring or off, so the next edge is judged from the
    // true level; a repeated level returns early and never counts as an edge.
    void Input(uint8_t input, bool high, bool acquiring)
    {
        std::lock_guard lock(mutex_);
        if (input >= kInputCount || levels_[input] == high)
            return;
        levels_[input] = high;
        // Polarity set: a rising edge is active; clear: a falling edge. Example: polarity clear,
        // input 0 going high to low with source 0 fires.
        const bool active = (mode_ & LR::Polarity) != 0 ? high : !high;
        if (acquiring && active && On() && SourceOf(mode_) == input)
            Fire();
    }

private:
    // While on, the base gate waits for triggers instead of starting frames freely.
    bool NeedsTrigger() const noexcept override { return On(); }
    bool On() const noexcept { return (mode_ & LR::On) != 0; }

    uint32_t mode_;
    std::array<bool, kInputCount> levels_{};
};

struct LegacyTriggerModel::Counters {
    mutable std::mutex mutex;
    uint32_t refused = 0;
    uint32_t softwareFires = 0;

    void Refused()
    {
        std::lock_guard lock(mutex);
        ++refused;
    }
};

LegacyTriggerModel::LegacyTriggerModel(RegisterSpace& space, const SimLegacyTrigger& config)
    : space_(space), counters_(std::make_shared<Counters>()), gate_(std::make_shared<Gate>(config.mode))
{
    AddPresence(space_, LR::TriggerPresent | (config.delay ? LR::DelayPresent : 0u));
    const uint32_t inquiry = config.inquiry;
    space_.Define(LR::Inquiry, {inquiry, RegisterAccess::ReadOnly});
    auto refused = [counters = counters_] { counters->Refused(); };

    // Non-writable bits come from the held word, writable ones from the write, and only changed
    // fields are checked. With inquiry 0x8E81C000 bits 23 and 16 are set, so sources 0 and 7 pass;
    // writing source 3 tests bit 20, finds it clear and is refused. An unchanged field is never
    // rechecked.
    auto judgeMode = [inquiry, gate = gate_](RegisterSpace&, uint32_t held,
                                               uint32_t written) -> std::optional<uint32_t> {
        const uint32_t word = (held & ~kWritable) | (written & kWritable);
        const uint32_t changed = word ^ held;
        const uint32_t source = SourceOf(word);
        const uint32_t mode = ModeOf(word);
        if ((changed & kSourceField) != 0 && ((inquiry >> (23 - source)) & 1u) == 0)
            return std::nullopt;
        if ((changed & kModeField) != 0 && ((inquiry >> (15 - mode)) & 1u) == 0)
            return std::nullopt;
        if ((changed & LR::On) != 0 && (inquiry & kOnOffCapable) == 0)
            return std::nullopt;
        if ((changed & LR::Polarity) != 0 && (inquiry & kPolarityCapable) == 0)
            return std::nullopt;
        // The gate is set before the register takes the word, under the space's lock then the
        // gate's mutex, the only order allowed.
        gate->SetMode(word);
        return word;
    };
    space_.Define(LR::Mode, JudgedRegister(LR::Mode, config.mode, refused, judgeMode));

    if (config.delay) {
        const uint32_t delayInquiry = config.delay->inquiry;
        space_.Define(LR::DelayInquiry, {delayInquiry, RegisterAccess::ReadOnly});
        // Only bits 11..0 of the write count; the minimum comes from inquiry bits 23..12 and the
        // maximum from 11..0. The default 0x89000FFF gives 0..4095, so 5000 (0x1388) is read as
        // 0x388 and accepted.
        auto judgeDelay = [delayInquiry](RegisterSpace&, uint32_t held, uint32_t written) -> std::optional<uint32_t> {
            const uint32_t value = written & 0xFFFu;
            const uint32_t minimum = (delayInquiry >> 12) & 0xFFFu;
            const uint32_t maximum = delayInquiry & 0xFFFu;
            if (value < minimum || value > maximum)
                return std::nullopt;
            // Bits above 11 keep what the register held.
            return (held & ~0xFFFu) | value;
        };
        space_.Define(LR::DelayControl, JudgedRegister(LR::DelayControl, config.delay->control, refused, judgeDelay));
    }

    // Reads always show 0: bit 31 is self-clearing and every other bit is ignored.
    RegisterDefinition software{0};
    software.selfClearingBits = kFire;
    // Fires are counted whether or not the gate uses them; a write without bit 31 is neither
    // counted nor passed on.
    software.onWrite = [counters = counters_, gate = gate_](RegisterSpace& written, uint32_t value) {
        if ((value & kFire) == 0)
            return;
        {
            std::lock_guard lock(counters->mutex);
            ++counters->softwareFires;
        }
        gate->Software(Acquiring(written));
    };
    space_.Define(LR::SoftwareTrigger, std::move(software));
    // Installed only when IsoEnable exists when the model is built; a later-defined IsoEnable gets
    // no hook.
    if (space_.IsDefined(CameraRegister::IsoEnable))
        space_.AddWriteHook(CameraRegister::IsoEnable, [gate = gate_](RegisterSpace&, uint32_t written) {
            if ((written & kFire) == 0) // a stop, even one the camera shows later
                gate->Drop();
        });
}

// The acquisition state is read from the register space before the gate's mutex is taken.
void LegacyTriggerModel::DriveInput(uint8_t input, bool high)
{
    gate_->Input(input, high, Acquiring(space_));
}

uint32_t LegacyTriggerModel::GetSoftwareTriggerFires() const
{
    std::lock_guard lock(counters_->mutex);
    return counters_->softwareFires;
}

uint32_t LegacyTriggerModel::GetRefusedWrites() const
{
    std::lock_guard lock(counters_->mutex);
    return counters_->refused;
}

uint64_t LegacyTriggerModel::GetFrameStartsTaken() const
{
    return gate_->GetTaken();
}

// Shared, so the streamer can hold the gate independently of this model.
std::shared_ptr<FrameStartGate> LegacyTriggerModel::GetFrameStartGate() const
{
    return gate_;
}

} // namespace CVynUSB3::Sim
