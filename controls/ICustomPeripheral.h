#pragma once

namespace CVynUSB3 {

// A vendor peripheral of the camera, or a control built on one.
class ICustomPeripheral {
public:
    virtual ~ICustomPeripheral() = default;
    virtual bool GetAvailable() = 0;
};

} // namespace CVynUSB3
