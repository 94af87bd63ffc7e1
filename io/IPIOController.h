#pragma once

#include "io/IPIOPort.h"

#include <cstdint>
#include <memory>

namespace CVynUSB3 {

// The camera's digital I/O block: its ports by index and the switches that
// act on all of them.
class IPIOController {
public:
    virtual ~IPIOController() = default;
    virtual uint8_t GetPIOPortCount() = 0;
    // An index not below the count: out of range for "Port index". The port
    // stays usable as long as the caller keeps it; once a refresh of the
    // camera no longer has it, every call of it raises an error.
    virtual std::shared_ptr<IPIOPort> GetPIOPort(uint8_t index) = 0;
    virtual bool GetPIOHighThresholdAvailable() = 0;
    virtual bool GetPIOHighThreshold() = 0;
    virtual void SetPIOHighThreshold(bool on) = 0;
    virtual bool GetPIOHighVoltageOutAvailable() = 0;
    virtual bool GetPIOHighVoltageOut() = 0;
    virtual void SetPIOHighVoltageOut(bool on) = 0;
    virtual bool GetPIOShutdownAvailable() = 0;
    virtual bool GetPIOShutdown() = 0;
    virtual void SetPIOShutdown(bool on) = 0;
};

} // namespace CVynUSB3
