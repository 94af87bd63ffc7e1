#pragma once

#include "controls/CustomPeripheral.h"
#include "controls/ListControl.h"
#include "core/IXmlNode.h"
#include "io/IUARTControl.h"
#include "io/UARTBaudDivisor.h"

#include <cstddef>
#include <cstdint>

namespace CVynUSB3 {

class IMessenger;

// The camera's serial port: custom peripheral 11 "UARTControl" (+0 info:
// 31..24 version, 23 baud-rate control, 19 overrun flag, 18 input
// selection, 16 transmit FIFO size in +36, 15 transmit-FIFO-empty flag;
// +4 clock in Hz; +8, +12 maximum numerator and denominator; +16, +20
// numerator and denominator; +24 input ports (bit 31 - i offers port i) and
// the selected port in 3..0; +28 receive FIFO size and bytes waiting; +32
// maximum baud rate; +36 transmit FIFO size and empty bit) and list 2
// "UARTBuffers" (bank 1: the data window of both FIFOs; bank 2: reset by
// writing 0, the overrun flag in bit 0 of its first byte).
//
// The rate is clock × denominator / numerator. Every operation takes the
// device lock; all but GetAvailable refuse with "UARTControl control not
// available." unless both the peripheral and the list are present.
class UARTControl : public CustomPeripheral, public ListControl, public virtual IUARTControl, public IXmlNode {
public:
    static constexpr const wchar_t* kXmlElementName = L"UART";

    explicit UARTControl(IMessenger* device);

    // Presence of both parts and, with them, the capabilities and values;
    // "Unsupported UARTControl version: %d." for a version other than 0,
    // which leaves the UART unavailable.
    void InquireAvailable() override;
    // InquireAvailable under the device lock (the camera's open step).
    void Refresh();
    bool GetAvailable() override;

    void Reset() override;
    // In pieces of the largest block write, all at the data window. A
    // failing piece ends the send with its error, the pieces before it sent.
    void Send(const uint8_t* bytes, size_t length) override;
    void Send(const Array<uint8_t>& bytes) override;
    // The same, counting in `sent` the bytes that went, also on failure.
    void Send(const uint8_t* bytes, size_t length, size_t& sent);
    bool GetOverrun() override;
    bool GetOverrunAvailable() override;
    uint16_t GetRxFIFOSize() override;
    uint16_t GetRxFIFOLevel() override;
    // In pieces of the largest block read from the data window; bytes the
    // camera does not hold read as it answers them.
    void Read(uint8_t* buffer, size_t length) override;
    Array<uint8_t> Read(size_t count) override;
    void Read(uint8_t* buffer, size_t length, size_t& received);
    bool GetBaudRateAvailable() override;
    // Nothing is written for the current rate; a rate outside
    // [GetMinBaudRate, GetMaxBaudRate] raises the argument error for
    // "BaudRate"; "Invalid baudRate." when no divisor pair gives it.
    void SetBaudRate(uint32_t baud) override;
    uint32_t GetBaudRate() override;
    // The rate as last computed by GetBaudRate or SetBaudRate; 0 before.
    float GetHighResBaudRate() override;
    uint32_t GetMaxBaudRate() override;
    uint32_t GetMinBaudRate() override;
    bool GetInputPortSelectionAvailable() override;
    Array<uint8_t> GetAvailableInputPorts() override;
    // An offered port, or the one the camera holds; written when it changes.
    void SetInputPort(uint32_t port) override;
    uint32_t GetInputPort() override;
    bool GetTxFIFOEmptyAvailable() override;
    bool GetTxFIFOEmpty() override;
    uint16_t GetTxFIFOSize() override;

    // "BaudRate" and "InputPort", each where the camera offers it. The
    // rate's text is the rate as GetBaudRate reads it, and its attributes
    // "Numerator" and "Denominator" the divisor pair that gives it.
    void SaveXml(List<Xml::XmlNode>& children) override;
    // Each child only where the camera offers its setting; nothing without
    // the UART. A rate whose saved pair this camera takes and which that
    // pair still gives loads back to that pair, whatever the camera held
    // before; any other (an older file's, another clock's) is set as
    // SetBaudRate sets it.
    void LoadXml(const Xml::XmlNode* element) override;

private:
    IMessenger& Device() const noexcept { return *CustomPeripheral::device_; }
    uint32_t Register(uint32_t offset);
    bool HasInfoBit(uint32_t bit);
    void EnsureBaudRateControl();
    void EnsureInputSelection();
    void ReadDivisor(bool force);
    void ReadInputPortWord(bool force);
    void UpdateBaudRate();
    // Numerator, then denominator; the rate recomputed.
    void WriteDivisor(const BaudDivisor& pair);
    // The rate the pair gives, unrounded.
    float RateOf(uint32_t numerator, uint32_t denominator) const noexcept;
    void LoadBaudRate(const Xml::XmlNode& element);
    void ClearCache();

    uint32_t info_ = 0;
    double clock_ = 0;
    uint32_t maxNumerator_ = 0;
    uint32_t maxDenominator_ = 0;
    uint32_t numerator_ = 0;
    uint32_t denominator_ = 0;
    uint32_t maxBaudRate_ = 0;
    float baudRate_ = 0;
    uint32_t inputPortWord_ = 0;
    Array<uint8_t> inputPorts_;
    uint16_t rxFIFOSize_ = 0;
    uint16_t txFIFOSize_ = kDefaultTxFIFOSize;

    static constexpr uint16_t kDefaultTxFIFOSize = 64;
};

} // namespace CVynUSB3
