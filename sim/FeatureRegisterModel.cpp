/*
 * Implements the feature model. The constructor fills a table of 64 optional per-feature states
 * and then defines each feature's registers in the register space. Every register hook captures a
 * shared pointer to that state, so the host's reads and writes and the model's public accessors
 * all act on the same copy. Each hook and accessor takes the state's mutex. The setters change the
 * state under the lock and poke the register only after releasing it.
 */
#include "sim/FeatureRegisterModel.h"

#include "core/Exception.h"

#include <bit>

namespace CVynUSB3::Sim {

using namespace FeatureRegister;

namespace {

// Feature index i sets bit 63 − i, so index 0 is the top bit of the high word and index 33 is bit
// 30 of the low word. Features that are not present set no bit.
uint64_t MaskOf(const std::vector<SimFeature>& features)
{
    uint64_t mask = 0;
    for (const SimFeature& feature : features)
        if (feature.IsPresent())
            mask |= 1ull << (63 - feature.index);
    return mask;
}

// One step of an auto adjustment from current towards target.
uint32_t StepTowards(const SimFeature& feature, uint32_t current, uint32_t target)
{
    // Float features are stepped after reinterpreting the raw quadlet as a float. Either way a
    // step never overshoots: if the gap is at most one step, the result is the target itself.
    // Integer example: current 100, target 105, step 10 gives 105; current 100, target 50 gives
    // 90.
    if (feature.IsFloat()) {
        const float from = std::bit_cast<float>(current);
        const float to = std::bit_cast<float>(target);
        const float step = feature.autoStepFloat;
        const float next = from < to ? (to - from <= step ? to : from + step) : (from - to <= step ? to : from - step);
        return std::bit_cast<uint32_t>(next);
    }
    // Each unsigned subtraction below runs only in the direction where it cannot wrap.
    const uint32_t step = feature.autoStep;
    if (current < target)
        return target - current <= step ? target : current + step;
    return current - target <= step ? target : current - step;
}

} // namespace

FeatureRegisterModel::FeatureRegisterModel(RegisterSpace& space, std::vector<SimFeature> features,
                                           std::optional<uint64_t> presenceMask)
    : space_(space), state_(std::make_shared<State>())
{
    // All indices are checked in this loop before any register is defined, so an index of 64 or
    // more throws while the space is still untouched.
    for (const SimFeature& feature : features) {
        if (feature.index >= 64)
            throw ArgumentOutOfRangeException(L"index");
        FeatureState featureState;
        featureState.feature = feature;
        featureState.control = feature.control;
        featureState.absoluteValue = feature.absoluteValue;
        state_->features[feature.index] = featureState;
    }
    for (const SimFeature& feature : features)
        DefineFeature(feature);
    // An explicit mask replaces the computed one.
    SetPresenceMask(presenceMask.value_or(MaskOf(features)));
}

uint64_t FeatureRegisterModel::GetPresenceMask() const
{
    return static_cast<uint64_t>(space_.Peek(PresenceMaskHigh)) << 32 | space_.Peek(PresenceMaskLow);
}

void FeatureRegisterModel::SetPresenceMask(uint64_t mask)
{
    // Only the low-word bits this model set last time are cleared; other bits already in that
    // register stay. Example: the register holds 0x80000001, own bits are 0x1 and the new low word
    // is 0x2, giving 0x80000002.
    space_.Define(PresenceMaskHigh, {static_cast<uint32_t>(mask >> 32), RegisterAccess::ReadOnly});
    const uint32_t low = static_cast<uint32_t>(mask);
    if (space_.IsDefined(PresenceMaskLow))
        space_.Poke(PresenceMaskLow, (space_.Peek(PresenceMaskLow) & ~ownLowMaskBits_) | low);
    else
        space_.Define(PresenceMaskLow, {low, RegisterAccess::ReadOnly});
    ownLowMaskBits_ = low;
}

// Callers must already hold the state's mutex; every public caller locks before calling. Throws
// for an index of 64 or more or an empty slot.
FeatureRegisterModel::FeatureState& FeatureRegisterModel::Find(uint8_t index) const
{
    if (index >= 64 || !state_->features[index])
        throw InvalidOperationException(L"The simulated camera has no feature at this index.");
    return *state_->features[index];
}

void FeatureRegisterModel::DefineFeature(const SimFeature& feature)
{
    const uint8_t index = feature.index;
    // The hooks keep their own reference to the state, shared with this model's accessors.
    std::shared_ptr<State> state = state_;
    space_.Define(InquiryAddress(index), {feature.inquiry, RegisterAccess::ReadOnly});

    RegisterDefinition control{feature.control};
    // Reads store what they answer, so that Peek shows the camera's state.
    control.onRead = [state, index](RegisterSpace& registers, uint32_t) {
        const uint32_t word = OnControlRead(*state, index);
        registers.Poke(ControlAddress(index), word);
        return word;
    };
    // The register ends up holding what OnControlWrite returns, not what the host wrote.
    control.onWrite = [state, index](RegisterSpace& registers, uint32_t written) {
        registers.Poke(ControlAddress(index), OnControlWrite(*state, index, written));
    };
    space_.Define(ControlAddress(index), std::move(control));

    // Block layout: the minimum at the block address, the maximum at +4, the value at +8.
    if (!feature.HasAbsoluteBlock())
        return;
    space_.Define(AbsoluteOffsetAddress(index), {feature.GetAbsoluteOffset(), RegisterAccess::ReadOnly});
    const uint32_t block = feature.GetAbsoluteBlockAddress();
    space_.Define(block, {feature.absoluteMinimum, RegisterAccess::ReadOnly});
    space_.Define(block + 4, {feature.absoluteMaximum, RegisterAccess::ReadOnly});
    RegisterDefinition value{feature.absoluteValue};
    value.onRead = [state, index, block](RegisterSpace& registers, uint32_t) {
        const uint32_t raw = OnValueRead(*state, index);
        registers.Poke(block + 8, raw);
        return raw;
    };
    value.onWrite = [state, index, block](RegisterSpace& registers, uint32_t written) {
        registers.Poke(block + 8, OnValueWrite(*state, index, written));
    };
    space_.Define(block + 8, std::move(value));
}

uint32_t FeatureRegisterModel::OnControlRead(State& state, uint8_t index)
{
    std::lock_guard lock(state.mutex);
    FeatureState& f = *state.features[index];
    // With onePushReads set to 2, the first two reads still show OnePush. The third read clears it
    // and applies onePushResult: to the absolute value when the feature has a block, otherwise to
    // the control word's value bits.
    if (f.onePushRunning) {
        if (f.onePushReadsLeft > 0) {
            --f.onePushReadsLeft;
        } else {
            f.onePushRunning = false;
            f.control &= ~OnePush;
            if (f.feature.HasAbsoluteBlock())
                f.absoluteValue = f.feature.onePushResult;
            else
                f.control = (f.control & ~ValueMask) | (f.feature.onePushResult & ValueMask);
        }
    } else if ((f.control & Auto) != 0 && !f.feature.HasAbsoluteBlock()) {
        const uint32_t next = StepTowards(f.feature, f.control & ValueMask, f.feature.autoTarget & ValueMask);
        f.control = (f.control & ~ValueMask) | next;
    }
    return f.control;
}

uint32_t FeatureRegisterModel::OnControlWrite(State& state, uint8_t index, uint32_t written)
{
    std::lock_guard lock(state.mutex);
    FeatureState& f = *state.features[index];
    // Capabilities from both the inquiry word and unlistedCapabilities allow a change.
    const uint32_t inquiry = f.feature.inquiry | f.feature.unlistedCapabilities;
    const uint32_t before = f.control;
    // Counts every write, including one that changes nothing.
    ++f.controlWrites;

    uint32_t next = written;
    // The camera's own bits and what the feature cannot change stay as they were.
    uint32_t kept = NotWritableDuringAcquisition | OnePush;
    // While in auto, or when the feature is not writable, the value bits keep the camera's value.
    // A write setting Auto on a feature that cannot do auto leaves Auto as it was.
    if ((inquiry & Writable) == 0 || (before & Auto) != 0)
        kept |= ValueMask | HighValueMask;
    if ((inquiry & AutoCapable) == 0)
        kept |= Auto;
    if ((inquiry & OnOffCapable) == 0)
        kept |= On;
    next = (next & ~kept) | (before & kept);

    // OnePush is one of the kept bits, so it is set back here explicitly. A second command while
    // one is running restarts the countdown.
    if ((written & OnePush) != 0 && (inquiry & OnePushCapable) != 0) {
        ++f.onePushCommands;
        f.onePushRunning = true;
        f.onePushReadsLeft = f.feature.onePushReads;
        next |= OnePush;
    }
    f.control = next;
    return next;
}

uint32_t FeatureRegisterModel::OnValueRead(State& state, uint8_t index)
{
    std::lock_guard lock(state.mutex);
    FeatureState& f = *state.features[index];
    if ((f.control & Auto) != 0)
        f.absoluteValue = StepTowards(f.feature, f.absoluteValue, f.feature.autoTarget);
    return f.absoluteValue;
}

uint32_t FeatureRegisterModel::OnValueWrite(State& state, uint8_t index, uint32_t written)
{
    std::lock_guard lock(state.mutex);
    FeatureState& f = *state.features[index];
    // A write that is ignored still returns the current value, so the register keeps showing it.
    if (((f.feature.inquiry | f.feature.unlistedCapabilities) & Writable) != 0 && (f.control & Auto) == 0)
        f.absoluteValue = written;
    return f.absoluteValue;
}

bool FeatureRegisterModel::HasFeature(uint8_t index) const
{
    std::lock_guard lock(state_->mutex);
    // The index is checked before indexing the array.
    return index < 64 && state_->features[index].has_value();
}

SimFeature FeatureRegisterModel::GetFeature(uint8_t index) const
{
    std::lock_guard lock(state_->mutex);
    return Find(index).feature;
}

uint32_t FeatureRegisterModel::GetControl(uint8_t index) const
{
    std::lock_guard lock(state_->mutex);
    return Find(index).control;
}

void FeatureRegisterModel::SetControl(uint8_t index, uint32_t word)
{
    {
        std::lock_guard lock(state_->mutex);
        // This sets the word directly, without the masking a host write goes through.
        Find(index).control = word;
    }
    // The poke happens outside the mutex because the register hooks take this mutex from within
    // the register space, and holding both in the opposite order could deadlock.
    space_.Poke(ControlAddress(index), word);
}

uint32_t FeatureRegisterModel::GetAbsoluteValue(uint8_t index) const
{
    std::lock_guard lock(state_->mutex);
    return Find(index).absoluteValue;
}

void FeatureRegisterModel::SetAbsoluteValue(uint8_t index, uint32_t raw)
{
    uint32_t block;
    {
        std::lock_guard lock(state_->mutex);
        FeatureState& f = Find(index);
        if (!f.feature.HasAbsoluteBlock())
            throw InvalidOperationException(L"The simulated feature has no absolute block.");
        f.absoluteValue = raw;
        block = f.feature.GetAbsoluteBlockAddress();
    }
    space_.Poke(block + 8, raw);
}

void FeatureRegisterModel::SetInquiry(uint8_t index, uint32_t word)
{
    {
        std::lock_guard lock(state_->mutex);
        // Updating the stored feature makes OnControlWrite's capability checks follow the new
        // inquiry word.
        Find(index).feature.inquiry = word;
    }
    space_.Poke(InquiryAddress(index), word);
}

void FeatureRegisterModel::SetAbsoluteRange(uint8_t index, uint32_t minimum, uint32_t maximum)
{
    uint32_t block;
    {
        std::lock_guard lock(state_->mutex);
        FeatureState& f = Find(index);
        if (!f.feature.HasAbsoluteBlock())
            throw InvalidOperationException(L"The simulated feature has no absolute block.");
        // The stored feature keeps the new range as well as the block registers, so GetFeature
        // reports it.
        f.feature.absoluteMinimum = minimum;
        f.feature.absoluteMaximum = maximum;
        block = f.feature.GetAbsoluteBlockAddress();
    }
    space_.Poke(block, minimum);
    space_.Poke(block + 4, maximum);
}

uint32_t FeatureRegisterModel::GetControlWrites(uint8_t index) const
{
    std::lock_guard lock(state_->mutex);
    // Counts since construction; they are never reset.
    return Find(index).controlWrites;
}

uint32_t FeatureRegisterModel::GetOnePushCommands(uint8_t index) const
{
    std::lock_guard lock(state_->mutex);
    return Find(index).onePushCommands;
}

} // namespace CVynUSB3::Sim
