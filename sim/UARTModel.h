#pragma once

#include "sim/RegisterSpace.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <vector>

namespace CVynUSB3::Sim {

class PeripheralAreaModel;

namespace UARTRegister {
inline constexpr uint32_t PeripheralIndex = 11;
inline constexpr uint32_t List = 2;
inline constexpr uint32_t DataBank = 1;    // offset 0: both FIFOs
inline constexpr uint32_t ControlBank = 2; // offset 0: write 0 resets; bit 0 of the first byte: overrun
// Offsets in the peripheral's block.
inline constexpr uint32_t Info = 0;
inline constexpr uint32_t Clock = 4; // Hz, an integer
inline constexpr uint32_t MaxNumerator = 8;
inline constexpr uint32_t MaxDenominator = 12;
inline constexpr uint32_t Numerator = 16;
inline constexpr uint32_t Denominator = 20;
inline constexpr uint32_t InputPort = 24; // 31..16 ports offered (bit 31 - i: port i), 3..0 selected
inline constexpr uint32_t RxFIFO = 28;    // 31..16 size, 15..0 bytes waiting
inline constexpr uint32_t MaxBaudRate = 32;
inline constexpr uint32_t TxFIFO = 36;    // 31..16 size, 0 empty

inline constexpr uint32_t BaudRateControl = 1u << 23;
inline constexpr uint32_t OverrunFlag = 1u << 19;
inline constexpr uint32_t InputSelection = 1u << 18;
inline constexpr uint32_t TxFIFOSizeStated = 1u << 16;
inline constexpr uint32_t TxFIFOEmptyFlag = 1u << 15;
} // namespace UARTRegister

// How a simulated camera's serial port starts.
struct SimUART {
    uint32_t info = UARTRegister::BaudRateControl | UARTRegister::OverrunFlag | UARTRegister::InputSelection |
                    UARTRegister::TxFIFOSizeStated | UARTRegister::TxFIFOEmptyFlag;
    uint32_t clockHz = 48000000;
    uint32_t maxNumerator = 65535;
    uint32_t maxDenominator = 1000;
    uint32_t numerator = 5000; // 9600 baud at 48 MHz
    uint32_t denominator = 1;
    uint32_t maxBaudRate = 3000000;
    uint16_t inputPorts = 0xC000; // ports 0 and 1 (bit 15 - i: port i)
    uint8_t inputPort = 0;
    uint16_t rxFIFOSize = 256;
    uint16_t txFIFOSize = 128;
    // The transmit line wired back to the receive line: what is sent is
    // received.
    bool loopback = false;
};

// The serial port (peripheral 11) and its buffers (list 2) of a simulated
// camera. The transmit FIFO drains onto the line at once (its empty bit
// stays set); the line's bytes are kept for the tests, and with loopback go
// into the receive FIFO too. The receive FIFO holds at most its size: bytes
// beyond it are lost and set the overrun flag. A block read of the data
// window takes the bytes waiting, at most as many as asked; the rest of
// the block reads as zeros. Writing 0 to the control bank empties both
// FIFOs and clears the flag. Numerator, denominator and the selected input
// port are stored as written.
class UARTModel {
public:
    UARTModel(RegisterSpace& space, PeripheralAreaModel& area, SimUART config);
    UARTModel(const UARTModel&) = delete;
    UARTModel& operator=(const UARTModel&) = delete;

    uint32_t AddressOf(uint32_t offset) const noexcept { return block_ + offset; }
    uint32_t GetDataAddress() const noexcept { return data_; }
    uint32_t GetControlAddress() const noexcept { return control_; }

    // Bytes arriving on the receive line.
    void Feed(std::span<const uint8_t> bytes);
    // Every byte sent on the transmit line since the start or the last call.
    std::vector<uint8_t> TakeTransmitted();
    size_t GetRxLevel() const;
    bool GetOverrun() const;
    void SetLoopback(bool on);

private:
    struct State;

    RegisterSpace& space_;
    const uint32_t block_;
    const uint32_t data_;
    const uint32_t control_;
    std::shared_ptr<State> state_;
};

} // namespace CVynUSB3::Sim
