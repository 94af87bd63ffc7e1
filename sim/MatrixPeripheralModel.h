#pragma once

#include "sim/RegisterSpace.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

namespace CVynUSB3::Sim {

// What a colour camera's matrix peripheral (custom peripheral 13) holds at
// start: its format version, whether the correction is on, and the twelve
// stored values (nine coefficients row by row, then three offsets), each a
// signed 16-bit number of 1/4096ths.
struct SimMatrix {
    static constexpr uint32_t PeripheralIndex = 13;
    static constexpr uint32_t ValueCount = 12;
    static constexpr int16_t One = 4096;

    uint8_t version = 0;
    bool enabled = false;
    std::array<int16_t, ValueCount> values = {One, 0, 0, 0, One, 0, 0, 0, One, 0, 0, 0};
};

// The camera side of the matrix peripheral, laid over its 128-byte block
// (the plain memory window the peripheral area gave it is replaced):
// +0 the control word, bits 31..24 the camera's version (writes do not
// change it), bit 1 the correction on, bit 0 an update request; +8 the
// twelve values, two per quadlet, little-endian. A write with the update
// request makes the camera take the values in the block; until then the
// ones applied before stay in use.
class MatrixPeripheralModel {
public:
    MatrixPeripheralModel(RegisterSpace& space, uint32_t blockAddress, SimMatrix initial = {});
    MatrixPeripheralModel(const MatrixPeripheralModel&) = delete;
    MatrixPeripheralModel& operator=(const MatrixPeripheralModel&) = delete;

    uint32_t GetControlWord() const;
    bool IsEnabled() const;
    // The values in the block now, and those the camera applies.
    std::array<int16_t, SimMatrix::ValueCount> GetStoredValues() const;
    std::array<int16_t, SimMatrix::ValueCount> GetAppliedValues() const;
    // Writes that began the value block (the block is written whole), and
    // control-word writes with the update request.
    uint32_t GetBlockWrites() const;
    uint32_t GetUpdateRequests() const;
    uint32_t GetControlWrites() const;

    static constexpr uint32_t ControlWordOffset = 0;
    static constexpr uint32_t ValuesOffset = 8;

private:
    struct State {
        mutable std::mutex mutex;
        uint8_t version = 0;
        std::array<int16_t, SimMatrix::ValueCount> applied{};
        uint32_t blockWrites = 0;
        uint32_t updateRequests = 0;
        uint32_t controlWrites = 0;
    };

    static std::array<int16_t, SimMatrix::ValueCount> ValuesIn(const RegisterSpace& space, uint32_t base);

    RegisterSpace& space_;
    uint32_t base_;
    std::shared_ptr<State> state_;
};

} // namespace CVynUSB3::Sim
