/*
 * Models the strobe, encoder and PLL register blocks of a simulated camera. The constructor lays a
 * block of read-only zero quadlets for each configured peripheral, then defines its live registers
 * over that block. Each live register is a JudgedRegister: a judge lambda gets the held and
 * written words and returns either the word to store or nullopt to refuse, and a refused callback
 * counts the refusal in the shared State. The lambdas capture the State by shared_ptr. The test
 * accessors read or change register values through the RegisterSpace, or read State counters under
 * State's mutex.
 */
#include "sim/TriggerPeripheralModel.h"

#include "sim/JudgedRegister.h"

#include <atomic>
#include <mutex>

namespace CVynUSB3::Sim {

using namespace TriggerPeripheral;

// Hooks run under the register space's lock; what tests read or change has
// its own mutex or is atomic.
struct TriggerPeripheralModel::State {
    // Guards the two counters. pllLocked is atomic instead because SetPLLLocked changes it without
    // this mutex while register read hooks read it.
    mutable std::mutex mutex;
    uint32_t refusedWrites = 0;
    uint32_t encoderResets = 0;
    std::atomic<bool> pllLocked{false};

    void Refused()
    {
        std::lock_guard lock(mutex);
        ++refusedWrites;
    }
};

namespace {

// Shifts of 4-bit fields: the PLL source is bits 23..20 and its input bits 19..16; encoder inputs
// A and B are in the same places; the reset source is bits 7..4 and the reset input bits 3..0.
constexpr uint32_t SimPLLSourceShift = 20;
constexpr uint32_t SimPLLInputShift = 16;
constexpr uint32_t SimEncoderInputAShift = 20;
constexpr uint32_t SimEncoderInputBShift = 16;
constexpr uint32_t SimEncoderResetSourceShift = 4;
constexpr uint32_t SimEncoderResetInputShift = 0;
// The encoder's control bits a host may write.
constexpr uint32_t SimEncoderWritable = 0xA0FF30FF;

uint32_t PeripheralField(uint32_t word, uint32_t shift) noexcept
{
    return (word >> shift) & 0xFu;
}

// Capability bits are top-aligned, so id i is offered when bit (top - i) is set; for example, with
// top 31, id 2 tests bit 29. The id <= top check keeps the shift between 0 and top.
bool OfferedBy(uint32_t capabilities, uint32_t top, uint32_t id) noexcept
{
    return id <= top && ((capabilities >> (top - id)) & 1u) != 0;
}

// A 16-bit value under a read-only 16-bit maximum.
std::optional<uint32_t> BoundedLowHalf(uint32_t held, uint32_t written)
{
    // Example: held 0x00640010 (maximum 100, value 16) and written 0x12340050 store 0x00640050.
    // The written high half is ignored and the maximum kept. A written low half of 0x65 (101) is
    // refused.
    const uint32_t maximum = held >> 16;
    const uint32_t value = written & 0xFFFFu;
    if (value > maximum)
        return std::nullopt;
    return maximum << 16 | value;
}

} // namespace

TriggerPeripheralModel::TriggerPeripheralModel(RegisterSpace& space, PeripheralAreaModel& area,
                                               const SimTriggers& config)
    : space_(space), area_(area), state_(std::make_shared<State>())
{
    // Only configured peripherals get a block; hasEncoder_ lets GetEncoderCount answer 0 instead
    // of reading an encoder block that was never laid.
    if (config.strobe)
        DefineStrobe(*config.strobe);
    if (config.pll)
        DefinePLL(*config.pll);
    if (config.encoder)
        DefineEncoder(*config.encoder);
    hasEncoder_ = config.encoder.has_value();
}

void TriggerPeripheralModel::LayBlock(uint32_t index)
{
    area_.AddPeripheral(index);
    const uint32_t base = GetBlockAddress(index);
    // Quadlet registers in place of the plain window, so that the camera can
    // judge each write; what the peripheral does not use reads 0.
    space_.Remove(base);
    // Every quadlet of the block starts read-only with value 0; the Define functions call this
    // first and then define the offsets they use over these.
    for (uint32_t offset = 0; offset < PeripheralRegister::BlockSize; offset += 4)
        space_.Define(base + offset, {0, RegisterAccess::ReadOnly});
}

void TriggerPeripheralModel::DefineStrobe(const SimStrobe& strobe)
{
    LayBlock(StrobeIndex);
    const uint32_t base = GetBlockAddress(StrobeIndex);
    // The callback holds its own reference to the State, so the counter stays valid for as long as
    // the register keeps the callback.
    auto refused = [state = state_] { state->Refused(); };
    auto judge = [](RegisterSpace&, uint32_t held, uint32_t written) { return BoundedLowHalf(held, written); };
    // Initial word: maximum in the high half, delay in the low half; maxStartDelay 100 with
    // startDelay 10 gives 0x0064000A.
    space_.Define(base, JudgedRegister(base, uint32_t{strobe.maxStartDelay} << 16 | strobe.startDelay, refused, judge));
    space_.Define(base + 4,
                  JudgedRegister(base + 4, uint32_t{strobe.maxEndDelay} << 16 | strobe.endDelay, refused, judge));
}

void TriggerPeripheralModel::DefinePLL(const SimPLL& pll)
{
    LayBlock(PLLIndex);
    const uint32_t base = GetBlockAddress(PLLIndex);
    auto refused = [state = state_] { state->Refused(); };
    state_->pllLocked = pll.locked;
    const uint32_t capabilities = pll.capabilities;
    const uint32_t control = uint32_t{pll.source} << SimPLLSourceShift | uint32_t{pll.input} << SimPLLInputShift;
    RegisterDefinition controlWord = JudgedRegister(
        base, control, refused, [capabilities](RegisterSpace&, uint32_t held, uint32_t written) -> std::optional<uint32_t> {
            const uint32_t source = PeripheralField(written, SimPLLSourceShift);
            const uint32_t input = PeripheralField(written, SimPLLInputShift);
            // A source or input equal to the held one passes even if the capabilities do not offer
            // it; only a changed field must be offered. A source above 1 is refused whenever it
            // changed. Only the two fields are stored, so every other written bit is dropped.
            if ((source != PeripheralField(held, SimPLLSourceShift) && !OfferedBy(capabilities, 31, source)) ||
                source > 1 || (input != PeripheralField(held, SimPLLInputShift) && !OfferedBy(capabilities, 15, input)))
                return std::nullopt;
            return source << SimPLLSourceShift | input << SimPLLInputShift;
        });
    // Bit 0 is computed at each read from pllLocked, so SetPLLLocked shows without rewriting the
    // register.
    controlWord.onRead = [state = state_](RegisterSpace&, uint32_t stored) {
        return (stored & ~1u) | (state->pllLocked ? 1u : 0u);
    };
    space_.Define(base, std::move(controlWord));
    space_.Define(base + 4, {capabilities, RegisterAccess::ReadOnly});
    // Both limit words hold the minimum in the high half and the maximum in the low half.
    const uint32_t divisorLimits = uint32_t{pll.minDivisor} << 16 | pll.maxDivisor;
    const uint32_t multiplierLimits = uint32_t{pll.minMultiplier} << 16 | pll.maxMultiplier;
    space_.Define(base + 8,
                  JudgedRegister(base + 8, uint32_t{pll.divisor} << 16 | pll.multiplier, refused,
                                 [pll](RegisterSpace&, uint32_t, uint32_t written) -> std::optional<uint32_t> {
                                     // Both halves are checked against the configured limits,
                                     // inclusive at both ends; an accepted word is stored as
                                     // written.
                                     const uint32_t divisor = written >> 16;
                                     const uint32_t multiplier = written & 0xFFFFu;
                                     if (divisor < pll.minDivisor || divisor > pll.maxDivisor ||
                                         multiplier < pll.minMultiplier || multiplier > pll.maxMultiplier)
                                         return std::nullopt;
                                     return written;
                                 }));
    space_.Define(base + 12, {divisorLimits, RegisterAccess::ReadOnly});
    space_.Define(base + 16, {multiplierLimits, RegisterAccess::ReadOnly});
}

void TriggerPeripheralModel::DefineEncoder(const SimEncoder& encoder)
{
    LayBlock(EncoderIndex);
    const uint32_t base = GetBlockAddress(EncoderIndex);
    auto refused = [state = state_] { state->Refused(); };
    // These read-only bits (26 and 15) are ORed into every stored word. SimEncoderWritable
    // excludes bits 27, 26 and 15, so the host can neither set them nor clear them.
    const uint32_t own = (encoder.resetAvailable ? EncoderResetAvailable : 0u) |
                         (encoder.widePosition ? EncoderWidePosition : 0u);
    const uint32_t inputs = encoder.inputCapabilities;
    // Without reset support the reset capabilities are 0, so any change of the reset source or
    // reset input is refused.
    const uint32_t resets = encoder.resetAvailable ? encoder.resetCapabilities : 0u;
    const uint32_t position = base + 8;
    auto judge = [own, inputs, resets, position, state = state_](RegisterSpace& space, uint32_t held,
                                                                 uint32_t written) -> std::optional<uint32_t> {
        const auto changed = [&](uint32_t shift) { return PeripheralField(written, shift) != PeripheralField(held, shift); };
        if ((changed(SimEncoderInputAShift) && !OfferedBy(inputs, 31, PeripheralField(written, SimEncoderInputAShift))) ||
            (changed(SimEncoderInputBShift) && !OfferedBy(inputs, 15, PeripheralField(written, SimEncoderInputBShift))) ||
            (changed(SimEncoderResetSourceShift) && !OfferedBy(resets, 31, PeripheralField(written, SimEncoderResetSourceShift))) ||
            (changed(SimEncoderResetSourceShift) && PeripheralField(written, SimEncoderResetSourceShift) > 1) ||
            (changed(SimEncoderResetInputShift) && !OfferedBy(resets, 15, PeripheralField(written, SimEncoderResetInputShift))))
            return std::nullopt;
        // The pulse zeroes the position register directly. Bit 27 is outside the writable mask, so
        // it is never stored and reads back 0.
        if ((written & EncoderResetPulse) != 0) {
            space.Poke(position, 0);
            std::lock_guard lock(state->mutex);
            ++state->encoderResets;
        }
        return (written & SimEncoderWritable) | own;
    };
    // The initial control word is masked and completed the same way as a host write.
    space_.Define(base, JudgedRegister(base, (encoder.control & SimEncoderWritable) | own, refused, judge,
                                       EncoderResetPulse));
    space_.Define(base + 4, {inputs, RegisterAccess::ReadOnly});
    space_.Define(position, {encoder.position, RegisterAccess::ReadOnly});
    space_.Define(base + 12, {resets, RegisterAccess::ReadOnly});
}

void TriggerPeripheralModel::SetPLLLocked(bool locked)
{
    state_->pllLocked = locked;
}

void TriggerPeripheralModel::SetEncoderPosition(uint32_t position)
{
    // The position register is read-only to the host, so a test sets it with Poke.
    space_.Poke(GetBlockAddress(EncoderIndex) + 8, position);
}

uint32_t TriggerPeripheralModel::GetEncoderPosition() const
{
    return space_.Peek(GetBlockAddress(EncoderIndex) + 8);
}

uint32_t TriggerPeripheralModel::GetEncoderCount() const
{
    if (!hasEncoder_)
        return 0;
    const uint32_t base = GetBlockAddress(EncoderIndex);
    uint32_t count = 0;
    // The position and the control word are read under one Exclusive call so that both come from
    // the same moment. For example, position 0x00012345 with bit 15 clear gives 0x2345.
    space_.Exclusive([&] {
        count = space_.Peek(base + 8);
        if ((space_.Peek(base) & EncoderWidePosition) == 0)
            count &= 0xFFFFu;
    });
    return count;
}

uint32_t TriggerPeripheralModel::GetEncoderResets() const
{
    std::lock_guard lock(state_->mutex);
    return state_->encoderResets;
}

uint32_t TriggerPeripheralModel::GetRefusedWrites() const
{
    std::lock_guard lock(state_->mutex);
    return state_->refusedWrites;
}

} // namespace CVynUSB3::Sim
