#pragma once

#include "controls/CustomPeripheral.h"
#include "core/Array.h"

#include <cstdint>

namespace CVynUSB3 {

// The camera's 3 x 3 colour-correction matrix and its three offsets, custom
// peripheral 13 "Matrix". Block layout: +0 the control word (bits 31..24
// version, which must be 0; bit 1 enabled; bit 0 the update request that
// every write of ours sets), +8 twelve signed 16-bit values, little-endian:
// the coefficients row by row, then the offsets. Values are fixed point
// with 12 fraction bits, from -8.0 to 32767/4096.
//
// Every operation takes the device lock. With the register cache on, the
// control word and the values come from the copies read at refresh and
// kept in step with every write; with it off they are read each time.
class MatrixCoefficients : public CustomPeripheral {
public:
    static constexpr uint32_t kCoefficientCount = 9;
    static constexpr uint32_t kOffsetCount = 3;
    static constexpr float kMaxCoefficient = 32767.0f / 4096.0f;
    static constexpr float kMinCoefficient = -8.0f;

    explicit MatrixCoefficients(IMessenger* device);

    // The presence test; when present, the control word (a version other
    // than 0 raises "Matrix coefficient version not supported.") and the
    // values, read from the camera.
    void InquireAvailable() override;

    bool GetEnabled();
    // Writes the control word only when it changes.
    void SetEnabled(bool enabled);
    Array<float> GetCoefficients();
    Array<float> GetOffsets();
    // Nine values, each within the range (NaN is not); writes nothing when
    // they equal the cached ones, else the whole value block, then the
    // update request.
    void SetCoefficients(const Array<float>& matrix);
    // The same with three offsets.
    void SetOffsets(const Array<float>& offset);

    // A value as the camera stores it: value x 4096 to the nearest step,
    // halves away from zero (-1.0 is -4096, -8.0 is -32768).
    static int16_t Encode(float value) noexcept;
    static float Decode(int16_t raw) noexcept;

private:
    void ReadControlWord(bool force);
    void ReadValues(bool force);
    // Refuses a wrong length or a value outside the range before anything
    // is read or written.
    static void CheckValues(const Array<float>& values, uint32_t count, const wchar_t* argument,
                            const wchar_t* lengthMessage);
    // Writes the block with `values` encoded from `first` on and the other
    // values as the camera holds them, then the update request; on success
    // the caches take the new values.
    void WriteValues(const Array<float>& values, uint32_t first);

    uint32_t controlWord_ = 0;
    Array<float> coefficients_{kCoefficientCount};
    Array<float> offsets_{kOffsetCount};
    // The twelve values as the camera stores them. The values a write does
    // not change go back as they are: decoding and encoding again would move
    // a negative value one step towards zero each time.
    Array<uint16_t> stored_{kCoefficientCount + kOffsetCount};
};

} // namespace CVynUSB3
