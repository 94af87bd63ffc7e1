/*
 * Couples feature registers so a write to one updates others. A shutter write sets the
 * high-resolution shutter, frame period and line period. Switching gamma off saves the LUT index
 * and zeroes it, and switching it on restores it. Switching white balance sets the per-colour
 * gains or makes them neutral, and a watched matrix switch parks the colour stages at mid-range
 * and later restores them. All hooks share one State through a shared_ptr and run under its mutex.
 */
#include "sim/FeatureCouplings.h"

#include <algorithm>
#include <bit>

namespace CVynUSB3::Sim {

using namespace FeatureRegister;

namespace {

constexpr uint8_t Brightness = 0, Contrast = 1, WhiteBalance = 3, Hue = 4, Saturation = 5, Gamma = 6, Shutter = 7;
constexpr uint8_t WhiteBalanceRed = 21, WhiteBalanceGreen = 22, WhiteBalanceBlue = 23, LutIndex = 29;
constexpr uint8_t HighResShutter = 33, HighResFramePeriod = 35, HighResLinePeriod = 36;
// The matrix takes over from these colour stages, in the order they move.
constexpr std::array<uint8_t, 4> MatrixStages{Saturation, Hue, Brightness, Contrast};
constexpr uint32_t MatrixEnabled = 1u << 1;

// A feature with an absolute block reports the block's raw 32 bits, which are float bits for float
// features. Otherwise the value field of the control register is used.
uint32_t ValueOf(const FeatureRegisterModel& features, uint8_t index)
{
    if (features.GetFeature(index).HasAbsoluteBlock())
        return features.GetAbsoluteValue(index);
    return features.GetControl(index) & ValueMask;
}

void SetValueOf(FeatureRegisterModel& features, uint8_t index, uint32_t value)
{
    if (features.GetFeature(index).HasAbsoluteBlock())
        features.SetAbsoluteValue(index, value);
    else
        features.SetControl(index, (features.GetControl(index) & ~ValueMask) | (value & ValueMask));
}

uint32_t MiddleOfRange(const SimFeature& feature)
{
    if (feature.HasAbsoluteBlock())
        return static_cast<uint32_t>((uint64_t{feature.absoluteMinimum} + feature.absoluteMaximum) / 2);
    // Otherwise the midpoint is that of the inquiry's two 12-bit fields, bits 23..12 and 11..0: 0
    // and 4095 give 2047.
    return ((feature.inquiry >> 12 & 0xFFF) + (feature.inquiry & 0xFFF)) / 2;
}

void SetSeconds(FeatureRegisterModel& features, uint8_t index, float seconds)
{
    // Only a present float feature is set; any other is left alone.
    if (features.HasFeature(index) && features.GetFeature(index).IsFloat())
        features.SetAbsoluteValue(index, std::bit_cast<uint32_t>(seconds));
}

// The LUT index: its own feature when the camera offers it, else the high
// value of the Gamma control register.
bool HasLutIndexFeature(const FeatureRegisterModel& features)
{
    return features.HasFeature(LutIndex) && features.GetFeature(LutIndex).IsPresent();
}

uint32_t GetLutIndex(const FeatureRegisterModel& features)
{
    if (HasLutIndexFeature(features))
        return ValueOf(features, LutIndex);
    // The index sits in the Gamma control's high value field, and SetLutIndex stores only its low
    // 12 bits.
    return (features.GetControl(Gamma) & HighValueMask) >> 12;
}

void SetLutIndex(FeatureRegisterModel& features, uint32_t lutIndex)
{
    if (HasLutIndexFeature(features))
        SetValueOf(features, LutIndex, lutIndex);
    else
        features.SetControl(Gamma, (features.GetControl(Gamma) & ~HighValueMask) | (lutIndex & 0xFFF) << 12);
}

} // namespace

template <class Coupling>
RegisterWriteHook FeatureCouplings::Hook(const std::shared_ptr<State>& state, Coupling coupling)
{
    // Each hook holds the shared state by value, so it stays valid after this object is gone.
    return [state, coupling](RegisterSpace&, uint32_t written) {
        std::lock_guard lock(state->mutex);
        // A null features pointer means the couplings were destroyed, and the hook does nothing.
        if (state->features != nullptr)
            coupling(*state, *state->features, written);
    };
}

FeatureCouplings::FeatureCouplings(RegisterSpace& space, FeatureRegisterModel& features)
    : space_(space), state_(std::make_shared<State>())
{
    // The whole state first: a hook may run as soon as it is attached.
    state_->features = &features;
    const bool shutter = features.HasFeature(Shutter);
    const bool gamma = features.HasFeature(Gamma);
    const bool whiteBalance = features.HasFeature(WhiteBalance);
    // Works out the high-resolution values once from the current shutter.
    if (shutter)
        OnShutter(features);
    if (gamma) {
        // The starting on-states are recorded so that a later hook acts only on a real change.
        state_->gammaOn = (features.GetControl(Gamma) & On) != 0;
        state_->lutIndexWhileOn = GetLutIndex(features);
    }
    if (whiteBalance)
        state_->whiteBalanceOn = (features.GetControl(WhiteBalance) & On) != 0;

    if (shutter) {
        const auto hook = Hook(state_, [](State&, FeatureRegisterModel& model, uint32_t) { OnShutter(model); });
        space_.AddWriteHook(ControlAddress(Shutter), hook);
        const SimFeature feature = features.GetFeature(Shutter);
        if (feature.HasAbsoluteBlock())
            space_.AddWriteHook(feature.GetAbsoluteBlockAddress() + 8, hook);
    }
    if (gamma)
        space_.AddWriteHook(ControlAddress(Gamma), Hook(state_, [](State& state, FeatureRegisterModel& model, uint32_t) {
                                OnGamma(state, model);
                            }));
    if (whiteBalance)
        space_.AddWriteHook(ControlAddress(WhiteBalance),
                            Hook(state_, [](State& state, FeatureRegisterModel& model, uint32_t) {
                                OnWhiteBalance(state, model);
                            }));
}

FeatureCouplings::~FeatureCouplings()
{
    std::lock_guard lock(state_->mutex);
    // Clearing under the mutex waits for any running hook, and later hook calls find the pointer
    // null.
    state_->features = nullptr;
}

void FeatureCouplings::WatchMatrixSwitch(uint32_t controlWordAddress)
{
    const bool enabled = (space_.Peek(controlWordAddress) & MatrixEnabled) != 0; // not under our lock: see the order
    {
        std::lock_guard lock(state_->mutex);
        // Recording the current state means a write that leaves bit 1 unchanged does nothing.
        state_->matrixOn = enabled;
    }
    space_.AddWriteHook(controlWordAddress,
                        Hook(state_, [](State& state, FeatureRegisterModel& model, uint32_t word) {
                            OnMatrix(state, model, (word & MatrixEnabled) != 0);
                        }));
}

void FeatureCouplings::OnShutter(FeatureRegisterModel& features)
{
    const SimFeature shutter = features.GetFeature(Shutter);
    const uint32_t raw = ValueOf(features, Shutter);
    // An integer shutter counts microseconds: raw 10000 gives 0.01 s.
    const float exposure = shutter.IsFloat() ? std::bit_cast<float>(raw) : static_cast<float>(raw) * 1e-6f;
    // The frame period adds ReadoutSeconds to the exposure, and the line period divides it by
    // LinesPerFrame.
    const float framePeriod = exposure + ReadoutSeconds;
    SetSeconds(features, HighResShutter, exposure);
    SetSeconds(features, HighResFramePeriod, framePeriod);
    SetSeconds(features, HighResLinePeriod, framePeriod / LinesPerFrame);
}

void FeatureCouplings::OnGamma(State& state, FeatureRegisterModel& features)
{
    const bool on = (features.GetControl(Gamma) & On) != 0;
    // Only a change of the On bit acts, so repeated writes leave the LUT index alone.
    if (on == state.gammaOn)
        return;
    state.gammaOn = on;
    if (on) {
        SetLutIndex(features, state.lutIndexWhileOn);
    } else {
        // With index 3, turning gamma off saves 3 and sets 0; turning it on again restores 3.
        state.lutIndexWhileOn = GetLutIndex(features);
        SetLutIndex(features, 0);
    }
}

void FeatureCouplings::OnWhiteBalance(State& state, FeatureRegisterModel& features)
{
    const uint32_t word = features.GetControl(WhiteBalance);
    const bool on = (word & On) != 0;
    // Only a change of the On bit acts.
    if (on == state.whiteBalanceOn)
        return;
    state.whiteBalanceOn = on;
    const uint32_t vr = word & ValueMask;
    const uint32_t ub = (word & HighValueMask) >> 12;
    // When on, red is twice the value field, green is value plus high field and blue is twice the
    // high field. vr 300 and ub 500 give 600, 800 and 1000, each capped at 0xFFF. When off, all
    // three are NeutralColourGain.
    const std::array<std::pair<uint8_t, uint32_t>, 3> gains{{
        {WhiteBalanceRed, on ? 2 * vr : NeutralColourGain},
        {WhiteBalanceGreen, on ? vr + ub : NeutralColourGain},
        {WhiteBalanceBlue, on ? 2 * ub : NeutralColourGain},
    }};
    for (const auto& [index, gain] : gains)
        if (features.HasFeature(index))
            SetValueOf(features, index, std::min(gain, 0xFFFu));
}

void FeatureCouplings::OnMatrix(State& state, FeatureRegisterModel& features, bool enabled)
{
    // Only a change of the switch acts, so the saved values are not overwritten by a repeated
    // enable.
    if (enabled == state.matrixOn)
        return;
    state.matrixOn = enabled;
    for (size_t i = 0; i < MatrixStages.size(); ++i) {
        const uint8_t index = MatrixStages[i];
        // A stage the camera lacks is skipped both when saving and when restoring.
        if (!features.HasFeature(index))
            continue;
        if (enabled) {
            // On enable, each present stage's value is saved and the stage is moved to the middle
            // of its range; on disable the saved value is written back.
            state.colourBeforeMatrix[i] = ValueOf(features, index);
            SetValueOf(features, index, MiddleOfRange(features.GetFeature(index)));
        } else {
            SetValueOf(features, index, state.colourBeforeMatrix[i]);
        }
    }
}

} // namespace CVynUSB3::Sim
