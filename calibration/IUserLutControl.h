#pragma once

#include "controls/ICustomPeripheral.h"

#include <cstddef>
#include <cstdint>

namespace CVynUSB3 {

// The camera's user look-up tables as a host fills them: numbered tables
// the camera stores (refused during acquisition), or the working table
// streamed at any time (the volatile write). Values are integers of the
// table's width, floats from 0 to 1, or the curves of a LUT curve file.
// Every array holds GetLutLength() entries.
class IUserLutControl : public virtual ICustomPeripheral {
public:
    virtual uint32_t GetNumberOfLuts() = 0;
    virtual uint32_t GetNumberOfChannels() = 0;
    virtual uint32_t GetLutLength() = 0;
    virtual uint32_t GetLutWidth() = 0;
    virtual bool GetVolatileAvailable() = 0;
    virtual bool LutWritable(uint8_t index) = 0;

    virtual void Write(uint8_t index, const uint32_t* red, const uint32_t* green, const uint32_t* blue,
                       size_t count) = 0;
    virtual void Write(uint8_t index, const uint32_t* values, size_t count) = 0;
    virtual void Write(uint8_t index, const float* red, const float* green, const float* blue, size_t count) = 0;
    virtual void Write(uint8_t index, const float* values, size_t count) = 0;
    virtual void Write(uint8_t index, const wchar_t* path) = 0;

    virtual void VolatileWrite(const uint32_t* red, const uint32_t* green, const uint32_t* blue, size_t count) = 0;
    virtual void VolatileWrite(const uint32_t* values, size_t count) = 0;
    virtual void VolatileWrite(const float* red, const float* green, const float* blue, size_t count) = 0;
    virtual void VolatileWrite(const float* values, size_t count) = 0;
};

} // namespace CVynUSB3
