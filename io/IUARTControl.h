/*
 * Declares, as pure virtual methods only, the serial-port interface that a concrete peripheral
 * implements. It covers resetting the port, sending raw buffers or arrays, reading received bytes
 * into a caller's buffer or as a new array, querying FIFO sizes, fill level and overrun, and
 * getting or setting the baud rate and input port. Several features pair a Get...Available query
 * with their getters and setters.
 */
#pragma once

#include "controls/ICustomPeripheral.h"
#include "core/Array.h"

#include <cstddef>
#include <cstdint>

namespace CVynUSB3 {

// The camera's serial port as a host drives it: baud rate, input port,
// the receive and transmit FIFOs and the overrun flag.
class IUARTControl : public virtual ICustomPeripheral {
public:
    virtual void Reset() = 0;
    virtual void Send(const uint8_t* bytes, size_t length) = 0;
    virtual void Send(const Array<uint8_t>& bytes) = 0;
    virtual bool GetOverrun() = 0;
    virtual bool GetOverrunAvailable() = 0;
    virtual uint16_t GetRxFIFOSize() = 0;
    virtual uint16_t GetRxFIFOLevel() = 0;
    virtual void Read(uint8_t* buffer, size_t length) = 0;
    virtual Array<uint8_t> Read(size_t count) = 0;
    virtual bool GetBaudRateAvailable() = 0;
    virtual void SetBaudRate(uint32_t baud) = 0;
    virtual uint32_t GetBaudRate() = 0;
    virtual float GetHighResBaudRate() = 0;
    virtual uint32_t GetMaxBaudRate() = 0;
    virtual uint32_t GetMinBaudRate() = 0;
    virtual bool GetInputPortSelectionAvailable() = 0;
    virtual Array<uint8_t> GetAvailableInputPorts() = 0;
    virtual void SetInputPort(uint32_t port) = 0;
    virtual uint32_t GetInputPort() = 0;
    virtual bool GetTxFIFOEmptyAvailable() = 0;
    virtual bool GetTxFIFOEmpty() = 0;
    virtual uint16_t GetTxFIFOSize() = 0;
};

} // namespace CVynUSB3
