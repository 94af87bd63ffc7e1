/*
 * Replaces the matrix peripheral's block with a control register and six value quadlets. The
 * control hook counts every write, stores it with the version field forced back to the camera's,
 * and on bit 0 copies the block's current values into the applied set. Only the first value
 * quadlet has a hook, counting writes that begin the block. State is shared with the hooks and
 * guarded by its own mutex, taken inside the register space's lock.
 */
#include "sim/MatrixPeripheralModel.h"

namespace CVynUSB3::Sim {

namespace {

constexpr uint32_t VersionShift = 24;
constexpr uint32_t VersionMask = 0xFFu << VersionShift;
constexpr uint32_t EnabledBit = 1u << 1;
constexpr uint32_t UpdateRequestBit = 1u << 0;
// Twelve values at two per quadlet: six quadlets, at +8 through +0x1C.
constexpr uint32_t ValueQuadlets = SimMatrix::ValueCount / 2;

// Each half goes through uint16_t so a negative low value cannot sign-extend into the high half:
// low -1, high 4096 gives 0x1000FFFF.
uint32_t PairOf(int16_t low, int16_t high)
{
    return static_cast<uint16_t>(low) | static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16;
}

} // namespace

MatrixPeripheralModel::MatrixPeripheralModel(RegisterSpace& space, uint32_t blockAddress, SimMatrix initial)
    : space_(space), base_(blockAddress), state_(std::make_shared<State>())
{
    state_->version = initial.version;
    state_->applied = initial.values;
    // Clears what was defined at the block address so the registers below can take its place.
    space_.Remove(base_);

    std::shared_ptr<State> state = state_;
    const uint32_t base = base_;
    RegisterDefinition control{static_cast<uint32_t>(initial.version) << VersionShift |
                               (initial.enabled ? EnabledBit : 0u)};
    // The values are read after the control word is stored; they are whatever the host wrote
    // before this command.
    control.onWrite = [state, base](RegisterSpace& registers, uint32_t written) {
        std::lock_guard lock(state->mutex);
        ++state->controlWrites;
        registers.Poke(base + ControlWordOffset,
                       (written & ~VersionMask) | static_cast<uint32_t>(state->version) << VersionShift);
        if ((written & UpdateRequestBit) != 0) {
            ++state->updateRequests;
            state->applied = ValuesIn(registers, base);
        }
    };
    space_.Define(base_ + ControlWordOffset, std::move(control));

    for (uint32_t q = 0; q < ValueQuadlets; ++q) {
        RegisterDefinition pair{PairOf(initial.values[2 * q], initial.values[2 * q + 1])};
        // Only quadlet 0 counts, as a whole-block write starts there; writes to later quadlets
        // alone go uncounted.
        if (q == 0)
            pair.onWrite = [state](RegisterSpace&, uint32_t) {
                std::lock_guard lock(state->mutex);
                ++state->blockWrites;
            };
        space_.Define(base_ + ValuesOffset + 4 * q, std::move(pair));
    }
}

// Inverse of PairOf: the int16_t casts restore each half's sign.
std::array<int16_t, SimMatrix::ValueCount> MatrixPeripheralModel::ValuesIn(const RegisterSpace& space, uint32_t base)
{
    std::array<int16_t, SimMatrix::ValueCount> values{};
    for (uint32_t q = 0; q < ValueQuadlets; ++q) {
        const uint32_t pair = space.Peek(base + ValuesOffset + 4 * q);
        values[2 * q] = static_cast<int16_t>(pair & 0xFFFF);
        values[2 * q + 1] = static_cast<int16_t>(pair >> 16);
    }
    return values;
}

uint32_t MatrixPeripheralModel::GetControlWord() const
{
    return space_.Peek(base_ + ControlWordOffset);
}

bool MatrixPeripheralModel::IsEnabled() const
{
    return (GetControlWord() & EnabledBit) != 0;
}

std::array<int16_t, SimMatrix::ValueCount> MatrixPeripheralModel::GetStoredValues() const
{
    return ValuesIn(space_, base_);
}

// Differs from the stored values until a control write with bit 0 copies them.
std::array<int16_t, SimMatrix::ValueCount> MatrixPeripheralModel::GetAppliedValues() const
{
    std::lock_guard lock(state_->mutex);
    return state_->applied;
}

uint32_t MatrixPeripheralModel::GetBlockWrites() const
{
    std::lock_guard lock(state_->mutex);
    return state_->blockWrites;
}

uint32_t MatrixPeripheralModel::GetUpdateRequests() const
{
    std::lock_guard lock(state_->mutex);
    return state_->updateRequests;
}

uint32_t MatrixPeripheralModel::GetControlWrites() const
{
    std::lock_guard lock(state_->mutex);
    return state_->controlWrites;
}

} // namespace CVynUSB3::Sim
