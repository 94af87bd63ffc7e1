#pragma once

#include "sim/RegisterSpace.h"
#include "sim/SimFeature.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace CVynUSB3::Sim {

// The image-feature registers of a simulated camera, plugged into its
// register space: the presence mask, and per feature the inquiry register,
// the absolute-block offset register and block, and the control register.
// The camera plays its part: it keeps its own bit 27 (not writable while
// acquiring), owns the value while in auto mode (each read moves it towards
// the auto target, and the value it reached stays when auto is switched
// off), runs one-push adjustments that end after some reads, and ignores
// value writes to a feature that is not writable.
//
// Change a feature's state through this model (not by poking its
// registers), so that the camera's own copy follows.
class FeatureRegisterModel {
public:
    // The presence mask defaults to one bit per present feature; its low
    // word is ORed into 0xF0F00408 when that register exists already (the
    // vendor capability bits share it).
    FeatureRegisterModel(RegisterSpace& space, std::vector<SimFeature> features,
                         std::optional<uint64_t> presenceMask = std::nullopt);
    FeatureRegisterModel(const FeatureRegisterModel&) = delete;
    FeatureRegisterModel& operator=(const FeatureRegisterModel&) = delete;

    uint64_t GetPresenceMask() const;
    void SetPresenceMask(uint64_t mask);

    bool HasFeature(uint8_t index) const;
    SimFeature GetFeature(uint8_t index) const;
    uint32_t GetControl(uint8_t index) const;
    void SetControl(uint8_t index, uint32_t word);
    uint32_t GetAbsoluteValue(uint8_t index) const;
    void SetAbsoluteValue(uint8_t index, uint32_t raw);
    void SetInquiry(uint8_t index, uint32_t word);
    // The range in the absolute block (raw quadlets), as the camera moves it.
    void SetAbsoluteRange(uint8_t index, uint32_t minimum, uint32_t maximum);
    // Control-register writes and one-push commands the camera received.
    uint32_t GetControlWrites(uint8_t index) const;
    uint32_t GetOnePushCommands(uint8_t index) const;

private:
    struct FeatureState {
        SimFeature feature;
        uint32_t control = 0;
        uint32_t absoluteValue = 0;
        uint32_t onePushReadsLeft = 0;
        bool onePushRunning = false;
        uint32_t controlWrites = 0;
        uint32_t onePushCommands = 0;
    };
    struct State {
        mutable std::mutex mutex;
        std::array<std::optional<FeatureState>, 64> features;
    };

    FeatureState& Find(uint8_t index) const;
    void DefineFeature(const SimFeature& feature);
    static uint32_t OnControlRead(State& state, uint8_t index);
    static uint32_t OnControlWrite(State& state, uint8_t index, uint32_t written);
    static uint32_t OnValueRead(State& state, uint8_t index);
    static uint32_t OnValueWrite(State& state, uint8_t index, uint32_t written);

    RegisterSpace& space_;
    std::shared_ptr<State> state_;
    uint32_t ownLowMaskBits_ = 0;
};

} // namespace CVynUSB3::Sim
