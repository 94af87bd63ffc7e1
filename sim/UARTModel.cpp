/*
 * Models the serial port peripheral's registers and its data and control banks. All byte traffic
 * and the overrun flag live in a State that hooks and test methods change only under the register
 * space's lock; the test methods therefore go through Exclusive. The register hooks hold the State
 * only by weak_ptr, so once the model is gone they do nothing, and the level and overrun reads
 * return 0.
 */
#include "sim/UARTModel.h"

#include "sim/PeripheralAreaModel.h"

#include <algorithm>

namespace CVynUSB3::Sim {

namespace UR = UARTRegister;

// Changed only under the register space's lock (its hooks and Exclusive).
struct UARTModel::State {
    // Capacity of rx. With 0, every received byte is lost and sets the overrun flag.
    size_t rxSize = 0;
    bool loopback = false;
    std::deque<uint8_t> rx;
    std::vector<uint8_t> transmitted;
    bool overrun = false;

    void Receive(std::span<const uint8_t> bytes)
    {
        for (uint8_t byte : bytes) {
            // Bytes are taken until the FIFO is full, and each later byte is dropped. Example:
            // with rxSize 4 and 3 waiting, feeding 3 bytes stores 1, loses 2 and sets overrun.
            if (rx.size() < rxSize)
                rx.push_back(byte);
            else
                overrun = true;
        }
    }
    void Transmit(std::span<const uint8_t> bytes)
    {
        transmitted.insert(transmitted.end(), bytes.begin(), bytes.end());
        // The bytes are recorded as transmitted even when loopback loses some of them to a full
        // receive FIFO.
        if (loopback)
            Receive(bytes);
    }
    void Take(std::span<uint8_t> into)
    {
        // Copies at most the bytes waiting; the bytes of into past n are left as they are.
        const size_t n = std::min(into.size(), rx.size());
        std::copy_n(rx.begin(), n, into.begin());
        rx.erase(rx.begin(), rx.begin() + static_cast<std::ptrdiff_t>(n));
    }
    // Leaves the transmitted record untouched.
    void Reset()
    {
        rx.clear();
        overrun = false;
    }
};

UARTModel::UARTModel(RegisterSpace& space, PeripheralAreaModel& area, SimUART config)
    : space_(space), block_(area.GetBlockAddress(UR::PeripheralIndex)),
      data_(area.GetListAddress(UR::List, UR::DataBank, 0)), control_(area.GetListAddress(UR::List, UR::ControlBank, 0)),
      state_(std::make_shared<State>())
{
    state_->rxSize = config.rxFIFOSize;
    state_->loopback = config.loopback;
    area.AddPeripheral(UR::PeripheralIndex);
    area.AddList(UR::List);
    // Registers of their own: the rest of the block answers the address error.
    space_.Remove(block_);
    space_.Define(block_ + UR::Info, {config.info, RegisterAccess::ReadOnly});
    space_.Define(block_ + UR::Clock, {config.clockHz, RegisterAccess::ReadOnly});
    space_.Define(block_ + UR::MaxNumerator, {config.maxNumerator, RegisterAccess::ReadOnly});
    space_.Define(block_ + UR::MaxDenominator, {config.maxDenominator, RegisterAccess::ReadOnly});
    space_.Define(block_ + UR::Numerator, {config.numerator});
    space_.Define(block_ + UR::Denominator, {config.denominator});
    space_.Define(block_ + UR::MaxBaudRate, {config.maxBaudRate, RegisterAccess::ReadOnly});

    // The offered ports are the camera's: a write changes the selection only.
    const uint32_t offered = static_cast<uint32_t>(config.inputPorts) << 16;
    // Bits 31..16 hold the offered ports and bits 3..0 the selection. For example, inputPorts
    // 0xC000 with port 1 gives 0xC0000001, and a write of 0x12345673 stores 0xC0000003. The
    // selection is not checked against the offered ports.
    RegisterDefinition input(offered | (config.inputPort & 0xFu));
    const uint32_t inputAddress = block_ + UR::InputPort;
    input.onWrite = [offered, inputAddress](RegisterSpace& registers, uint32_t written) {
        registers.Poke(inputAddress, offered | (written & 0xFu));
    };
    space_.Define(inputAddress, std::move(input));

    std::weak_ptr<State> weak = state_;
    RegisterDefinition rx(static_cast<uint32_t>(config.rxFIFOSize) << 16, RegisterAccess::ReadOnly);
    // The waiting count is read at each access and capped at 0xFFFF; the stored high half keeps
    // the FIFO size.
    rx.onRead = [weak](RegisterSpace&, uint32_t stored) {
        const std::shared_ptr<State> state = weak.lock();
        const size_t level = state ? state->rx.size() : 0;
        return (stored & 0xFFFF0000u) | static_cast<uint32_t>(std::min<size_t>(level, 0xFFFF));
    };
    space_.Define(block_ + UR::RxFIFO, std::move(rx));
    // The line takes every byte at once: the transmit FIFO is always empty.
    space_.Define(block_ + UR::TxFIFO, {static_cast<uint32_t>(config.txFIFOSize) << 16 | 1u, RegisterAccess::ReadOnly});

    space_.DefineStream(
        data_,
        [weak](std::span<uint8_t> into) {
            if (const std::shared_ptr<State> state = weak.lock())
                state->Take(into);
        },
        [weak](std::span<const uint8_t> bytes) {
            if (const std::shared_ptr<State> state = weak.lock())
                state->Transmit(bytes);
        });
    RegisterDefinition control(0);
    // Bit 0 reads the overrun flag; all other bits read 0.
    control.onRead = [weak](RegisterSpace&, uint32_t) {
        const std::shared_ptr<State> state = weak.lock();
        return state && state->overrun ? 1u : 0u;
    };
    control.onWrite = [weak](RegisterSpace&, uint32_t written) {
        // Only a write of exactly 0 resets; other values change nothing.
        if (const std::shared_ptr<State> state = weak.lock(); state && written == 0)
            state->Reset();
    };
    space_.Define(control_, std::move(control));
}

void UARTModel::Feed(std::span<const uint8_t> bytes)
{
    space_.Exclusive([this, bytes] { state_->Receive(bytes); });
}

std::vector<uint8_t> UARTModel::TakeTransmitted()
{
    std::vector<uint8_t> bytes;
    // The swap leaves the record empty, so each call returns only the bytes sent since the
    // previous call.
    space_.Exclusive([this, &bytes] { bytes.swap(state_->transmitted); });
    return bytes;
}

size_t UARTModel::GetRxLevel() const
{
    size_t level = 0;
    space_.Exclusive([this, &level] { level = state_->rx.size(); });
    return level;
}

bool UARTModel::GetOverrun() const
{
    bool overrun = false;
    space_.Exclusive([this, &overrun] { overrun = state_->overrun; });
    return overrun;
}

void UARTModel::SetLoopback(bool on)
{
    space_.Exclusive([this, on] { state_->loopback = on; });
}

} // namespace CVynUSB3::Sim
