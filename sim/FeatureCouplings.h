#pragma once

#include "sim/FeatureRegisterModel.h"
#include "sim/RegisterSpace.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

namespace CVynUSB3::Sim {

// How the camera's features depend on each other, as register hooks on a
// feature model: a change of one feature moves others, which a host sees
// only when it reads them again. Each coupling is attached when the model
// has the features it joins (by inquiry index):
// - a Shutter (7) write sets the read-only timings: HighResShutter (33) to
//   the exposure in seconds (a float Shutter is in seconds, an integer one
//   in microseconds), HighResFramePeriod (35) to the exposure plus the
//   readout time, HighResLinePeriod (36) to the frame period over the lines;
// - switching Gamma (6) off sets the LUT index to 0 (linear), switching it
//   on again restores the index it had; the index is the LutIndex feature
//   (29) when present, else bits 23..12 of the Gamma control register;
// - switching WhiteBalance (3) on sets WhiteBalanceRed/Green/Blue (21-23)
//   to 2·V/R, V/R + U/B and 2·U/B; switching it off sets them to Neutral;
// - enabling the colour-correction matrix (bit 1 of its control word, see
//   WatchMatrixSwitch) sets Saturation, Hue, Brightness and Contrast (5, 4,
//   0, 1) to the middle of their ranges; disabling it restores them.
// Only writes of the host trigger a coupling, and each runs before the
// write is answered, so the camera is deterministic.
//
// Destroy the couplings before the model; they detach from the hooks.
class FeatureCouplings {
public:
    static constexpr float ReadoutSeconds = 0.008f;
    static constexpr uint32_t LinesPerFrame = 1024;
    static constexpr uint32_t NeutralColourGain = 1024;

    // Brings the timings in line with the Shutter at once.
    FeatureCouplings(RegisterSpace& space, FeatureRegisterModel& features);
    ~FeatureCouplings();
    FeatureCouplings(const FeatureCouplings&) = delete;
    FeatureCouplings& operator=(const FeatureCouplings&) = delete;

    // The matrix switch: a register or a quadlet of a memory area whose
    // bit 1 is the matrix's enable.
    void WatchMatrixSwitch(uint32_t controlWordAddress);

private:
    struct State {
        std::mutex mutex;
        FeatureRegisterModel* features = nullptr; // null once detached
        bool gammaOn = false;
        uint32_t lutIndexWhileOn = 0;
        bool whiteBalanceOn = false;
        bool matrixOn = false;
        std::array<uint32_t, 4> colourBeforeMatrix{};
    };

    static void OnShutter(FeatureRegisterModel& features);
    static void OnGamma(State& state, FeatureRegisterModel& features);
    static void OnWhiteBalance(State& state, FeatureRegisterModel& features);
    static void OnMatrix(State& state, FeatureRegisterModel& features, bool enabled);
    // Runs the coupling while the model is attached.
    template <class Coupling>
    static RegisterWriteHook Hook(const std::shared_ptr<State>& state, Coupling coupling);

    RegisterSpace& space_;
    std::shared_ptr<State> state_;
};

} // namespace CVynUSB3::Sim
