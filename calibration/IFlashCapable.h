#pragma once

#include <cstdint>

namespace CVynUSB3 {

// Settings kept in the camera's flash by index: saved, loaded back, erased.
class IFlashCapable {
public:
    virtual ~IFlashCapable() = default;
    virtual void Save(uint16_t index) = 0;
    virtual void Load(uint16_t index) = 0;
    virtual bool GetEraseAvailable() = 0;
    virtual void Erase(uint16_t index) = 0;
    virtual uint16_t GetMaxFlashIndex() = 0;
};

} // namespace CVynUSB3
