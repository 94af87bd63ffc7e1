/*
 * Drives a UART that is both a custom peripheral, a register block at its base address, and a list
 * control, whose data bank carries serial bytes and whose control bank carries status.
 * InquireAvailable clears every cached value, requires both parents available and a version byte
 * of 0, and then caches the info word. Depending on that word's bits it also caches the clock, the
 * divisor limits and current divisor, the maximum rate, the offered input ports and both FIFO
 * sizes. Getters answer from this cache. The divisor and the input-port word are re-read unless
 * the global register cache is enabled. SetBaudRate searches a divisor with FindBaudDivisor. The
 * settings file keeps the rounded rate together with the exact pair, so loading can restore the
 * pair itself.
 */
#include "io/UARTControl.h"

#include "controls/OfferedValues.h"
#include "controls/PeripheralRegisters.h"
#include "core/Exception.h"
#include "core/GlobalOptions.h"
#include "core/List.h"
#include "core/StringUtils.h"
#include "core/XmlConvert.h"
#include "core/XmlNode.h"
#include "device/ChunkedTransfer.h"
#include "device/IMessenger.h"
#include "io/UARTBaudDivisor.h"

#include <cmath>
#include <optional>

namespace CVynUSB3 {

namespace {

namespace P = PeripheralRegisters;

// Byte offsets of the words in the peripheral's register block, added to the base address by
// Register.
constexpr uint32_t kUartInfo = 0;
constexpr uint32_t kClock = 4;
constexpr uint32_t kMaxNumerator = 8;
constexpr uint32_t kMaxDenominator = 12;
constexpr uint32_t kNumerator = 16;
constexpr uint32_t kDenominator = 20;
constexpr uint32_t kInputPort = 24;
constexpr uint32_t kRxFIFO = 28;
constexpr uint32_t kMaxBaudRate = 32;
constexpr uint32_t kTxFIFO = 36;

// Bits of the info word that decide which optional controls exist.
constexpr uint32_t kBaudRateControl = 1u << 23;
constexpr uint32_t kOverrunFlag = 1u << 19;
constexpr uint32_t kInputSelection = 1u << 18;
constexpr uint32_t kTxFIFOSizeStated = 1u << 16;
constexpr uint32_t kTxFIFOEmptyFlag = 1u << 15;
constexpr uint32_t kSelectedPortMask = 0xF;

constexpr uint8_t kDataBank = 1;
constexpr uint8_t kControlBank = 2;

uint16_t HighHalf(uint32_t word)
{
    return static_cast<uint16_t>(word >> 16);
}

// A rate as GetBaudRate reports it: the integer part of rate + 0.5.
uint32_t RoundedRate(float rate)
{
    const double rounded = std::floor(static_cast<double>(rate) + 0.5);
    // Rates at or above the largest uint32_t saturate to 0xFFFFFFFF instead of overflowing the
    // cast.
    return rounded >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(rounded);
}

} // namespace

UARTControl::UARTControl(IMessenger* device)
    : CustomPeripheral(device, P::Index::UART, P::PeripheralName(P::Index::UART)),
      ListControl(device, P::List::UARTBuffers, P::ListName(P::List::UARTBuffers))
{
}

void UARTControl::Refresh()
{
    auto lock = Device().Lock(true);
    InquireAvailable();
}

void UARTControl::ClearCache()
{
    info_ = 0;
    clock_ = 0;
    maxNumerator_ = maxDenominator_ = numerator_ = denominator_ = maxBaudRate_ = 0;
    baudRate_ = 0;
    inputPortWord_ = 0;
    inputPorts_ = {};
    rxFIFOSize_ = 0;
    // The Tx FIFO size keeps this default unless the info word states one.
    txFIFOSize_ = kDefaultTxFIFOSize;
}

void UARTControl::InquireAvailable()
{
    auto lock = Device().Lock(true);
    // Another camera on this object must never be driven with the last
    // one's capabilities.
    ClearCache();
    CustomPeripheral::InquireAvailable();
    ListControl::InquireAvailable();
    // Both parents must be available; otherwise the cache stays cleared and every capability reads
    // as absent.
    if (!CustomPeripheral::available_ || !ListControl::available_)
        return;
    const uint32_t info = Device().ReadQuadlet(Register(kUartInfo));
    if (const uint32_t version = info >> 24; version != 0) {
        // Marking the peripheral unavailable before throwing leaves later calls failing their
        // availability checks instead of using an unread cache.
        CustomPeripheral::available_ = false;
        throw InvalidOperationException(StringUtils::Format(L"Unsupported UARTControl version: %d.", static_cast<int>(version)));
    }
    info_ = info;
    if ((info_ & kBaudRateControl) != 0) {
        // The clock word counts Hz as an integer.
        clock_ = Device().ReadQuadlet(Register(kClock));
        maxNumerator_ = Device().ReadQuadlet(Register(kMaxNumerator));
        maxDenominator_ = Device().ReadQuadlet(Register(kMaxDenominator));
        // The current divisor is forced from the camera here, regardless of the register cache
        // setting.
        ReadDivisor(true);
        maxBaudRate_ = Device().ReadQuadlet(Register(kMaxBaudRate));
    }
    if ((info_ & kInputSelection) != 0) {
        ReadInputPortWord(true);
        List<uint8_t> ports;
        // Bit 31 - port marks an offered port, so a word of 0xA0000000 offers ports 0 and 2.
        for (uint8_t port = 0; port < 16; ++port)
            if (((inputPortWord_ >> (31 - port)) & 1u) != 0)
                ports.PushBack(port);
        inputPorts_ = Array<uint8_t>(ports);
    }
    // The Rx word holds the FIFO size in its high half; GetRxFIFOLevel reads the low half of the
    // same word.
    rxFIFOSize_ = HighHalf(Device().ReadQuadlet(Register(kRxFIFO)));
    if ((info_ & kTxFIFOSizeStated) != 0)
        txFIFOSize_ = HighHalf(Device().ReadQuadlet(Register(kTxFIFO)));
}

bool UARTControl::GetAvailable()
{
    auto lock = Device().Lock(true);
    return CustomPeripheral::available_ && ListControl::available_;
}

uint32_t UARTControl::Register(uint32_t offset)
{
    return GetBaseAddress() + offset;
}

bool UARTControl::HasInfoBit(uint32_t bit)
{
    auto lock = Device().Lock(true);
    EnsureAvailable();
    return (info_ & bit) != 0;
}

void UARTControl::EnsureBaudRateControl()
{
    if (!GetBaudRateAvailable())
        throw InvalidOperationException(L"BaudRate control unavailable.");
}

void UARTControl::EnsureInputSelection()
{
    if (!GetInputPortSelectionAvailable())
        throw InvalidOperationException(L"Input port selection control unavailable.");
}

void UARTControl::ReadDivisor(bool force)
{
    // With the register cache on, a non-forced read keeps the cached pair, which InquireAvailable
    // and WriteDivisor keep current.
    if (force || !GlobalOptions::GetRegisterCacheEnabled()) {
        numerator_ = Device().ReadQuadlet(Register(kNumerator));
        denominator_ = Device().ReadQuadlet(Register(kDenominator));
    }
}

void UARTControl::ReadInputPortWord(bool force)
{
    if (force || !GlobalOptions::GetRegisterCacheEnabled())
        inputPortWord_ = Device().ReadQuadlet(Register(kInputPort));
}

float UARTControl::RateOf(uint32_t numerator, uint32_t denominator) const noexcept
{
    // A numerator of 0 gives no rate rather than a division by zero.
    return numerator == 0 ? 0.0f : static_cast<float>(clock_ * denominator / numerator);
}

void UARTControl::UpdateBaudRate()
{
    baudRate_ = RateOf(numerator_, denominator_);
}

void UARTControl::WriteDivisor(const BaudDivisor& pair)
{
    Device().WriteQuadlet(Register(kNumerator), pair.numerator);
    // Each cached half is updated right after its own write. If the denominator write throws,
    // numerator_ already holds the new value and denominator_ the old one.
    numerator_ = pair.numerator;
    Device().WriteQuadlet(Register(kDenominator), pair.denominator);
    denominator_ = pair.denominator;
    UpdateBaudRate();
}

// Serial data and status.

void UARTControl::Reset()
{
    auto lock = Device().Lock(true);
    EnsureAvailable();
    Device().WriteQuadlet(GetAddress(0, kControlBank), 0);
}

void UARTControl::Send(const uint8_t* bytes, size_t length)
{
    size_t sent = 0;
    Send(bytes, length, sent);
}

void UARTControl::Send(const Array<uint8_t>& bytes)
{
    Send(bytes.Data(), bytes.Count());
}

void UARTControl::Send(const uint8_t* bytes, size_t length, size_t& sent)
{
    // The count is zeroed before the lock and the availability check, so a caller sees 0 sent if
    // either throws.
    sent = 0;
    auto lock = Device().Lock(true);
    EnsureAvailable();
    DeviceWriteChunked(Device(), GetAddress(0, kDataBank), bytes, length, ChunkAddressing::Fixed, sent);
}

void UARTControl::Read(uint8_t* buffer, size_t length)
{
    size_t received = 0;
    Read(buffer, length, received);
}

void UARTControl::Read(uint8_t* buffer, size_t length, size_t& received)
{
    received = 0;
    auto lock = Device().Lock(true);
    EnsureAvailable();
    DeviceReadChunked(Device(), GetAddress(0, kDataBank), buffer, length, ChunkAddressing::Fixed, received);
}

Array<uint8_t> UARTControl::Read(size_t count)
{
    auto lock = Device().Lock(true);
    EnsureAvailable();
    // The empty case returns only after the availability check, so an unavailable UART still
    // throws on a zero count.
    if (count == 0)
        return {};
    Array<uint8_t> bytes(count);
    Read(bytes.Data(), count);
    return bytes;
}

bool UARTControl::GetOverrunAvailable()
{
    return HasInfoBit(kOverrunFlag);
}

bool UARTControl::GetOverrun()
{
    auto lock = Device().Lock(true);
    if (!GetOverrunAvailable())
        throw InvalidOperationException(L"Overrun control unavailable.");
    uint8_t flags = 0;
    // One byte is read from the control bank, and its bit 0 is the overrun flag.
    Device().ReadBlock(&flags, GetAddress(0, kControlBank), 1);
    return (flags & 1u) != 0;
}

uint16_t UARTControl::GetRxFIFOSize()
{
    auto lock = Device().Lock(true);
    EnsureAvailable();
    return rxFIFOSize_;
}

uint16_t UARTControl::GetRxFIFOLevel()
{
    auto lock = Device().Lock(true);
    EnsureAvailable();
    return static_cast<uint16_t>(Device().ReadQuadlet(Register(kRxFIFO)) & 0xFFFF);
}

bool UARTControl::GetTxFIFOEmptyAvailable()
{
    return HasInfoBit(kTxFIFOEmptyFlag);
}

bool UARTControl::GetTxFIFOEmpty()
{
    auto lock = Device().Lock(true);
    EnsureAvailable();
    return (Device().ReadQuadlet(Register(kTxFIFO)) & 1u) != 0;
}

uint16_t UARTControl::GetTxFIFOSize()
{
    auto lock = Device().Lock(true);
    EnsureAvailable();
    return txFIFOSize_;
}

// Baud rate.

bool UARTControl::GetBaudRateAvailable()
{
    return HasInfoBit(kBaudRateControl);
}

uint32_t UARTControl::GetBaudRate()
{
    auto lock = Device().Lock(true);
    EnsureBaudRateControl();
    ReadDivisor(false);
    // The rate is recomputed from the pair just read and rounded; a computed 9599.6 reports as
    // 9600.
    UpdateBaudRate();
    return RoundedRate(baudRate_);
}

float UARTControl::GetHighResBaudRate()
{
    auto lock = Device().Lock(true);
    EnsureAvailable();
    // Returns the rate last computed by GetBaudRate, a divisor write or a load, without reading
    // the camera.
    return baudRate_;
}

uint32_t UARTControl::GetMaxBaudRate()
{
    auto lock = Device().Lock(true);
    EnsureAvailable();
    return maxBaudRate_;
}

uint32_t UARTControl::GetMinBaudRate()
{
    auto lock = Device().Lock(true);
    EnsureAvailable();
    // Without numerators no rate is reachable: every rate then fails the
    // divisor search rather than a division by zero here.
    if (maxNumerator_ == 0)
        return 0;
    // The lowest reachable rate is one above clock / maxNumerator. For example, a clock of
    // 1,000,000 with a maximum numerator of 65535 gives 15 + 1 = 16.
    const double lowest = std::floor(clock_ / maxNumerator_) + 1;
    return lowest >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(lowest);
}

void UARTControl::SetBaudRate(uint32_t baud)
{
    auto lock = Device().Lock(true);
    EnsureBaudRateControl();
    // A request equal to the current rounded rate writes nothing, so the current pair stays.
    if (baud == GetBaudRate())
        return;
    if (baud > GetMaxBaudRate() || baud < GetMinBaudRate())
        throw ArgumentException(L"BaudRate");
    WriteDivisor(FindBaudDivisor(clock_, baud, maxNumerator_, maxDenominator_));
}

// Input port.

bool UARTControl::GetInputPortSelectionAvailable()
{
    return HasInfoBit(kInputSelection);
}

Array<uint8_t> UARTControl::GetAvailableInputPorts()
{
    auto lock = Device().Lock(true);
    EnsureInputSelection();
    return inputPorts_;
}

uint32_t UARTControl::GetInputPort()
{
    auto lock = Device().Lock(true);
    EnsureInputSelection();
    ReadInputPortWord(false);
    return inputPortWord_ & kSelectedPortMask;
}

void UARTControl::SetInputPort(uint32_t port)
{
    auto lock = Device().Lock(true);
    EnsureInputSelection();
    ReadInputPortWord(false);
    // The check is given the offered ports and the port currently selected in the word.
    if (!IsOfferedOrHeld(inputPorts_, port, inputPortWord_ & kSelectedPortMask))
        throw ArgumentException(L"InputPort", L"Selected port is not available.");
    // Only the low four bits, the selected port, are replaced; the rest of the word is written
    // back as read.
    const uint32_t word = (inputPortWord_ & ~kSelectedPortMask) | port;
    if (word == inputPortWord_)
        return;
    Device().WriteQuadlet(Register(kInputPort), word);
    inputPortWord_ = word;
}

// Settings file.

void UARTControl::SaveXml(List<Xml::XmlNode>& children)
{
    auto lock = Device().Lock(true);
    if (!GetAvailable())
        return;
    if (GetBaudRateAvailable()) {
        // The rounded rate alone names no pair: another rate's search may
        // find another one for it.
        const uint32_t baud = GetBaudRate();
        Xml::XmlNode& element = Xml::XmlNode::AddChild(children, L"BaudRate");
        element.text = Xml::ToText(baud);
        // The exact pair travels as attributes next to the rounded rate, which stays the element's
        // text.
        Xml::XmlNode::AddAttribute(element, L"Numerator").value = Xml::ToText(numerator_);
        Xml::XmlNode::AddAttribute(element, L"Denominator").value = Xml::ToText(denominator_);
    }
    if (GetInputPortSelectionAvailable())
        Xml::XmlNode::AddTextChild(children, L"InputPort", Xml::ToText(GetInputPort()));
}

void UARTControl::LoadBaudRate(const Xml::XmlNode& element)
{
    const uint32_t baud = Xml::Parse<unsigned int>(element);
    const std::optional<uint32_t> numerator = Xml::ParseAttribute<unsigned int>(element, L"Numerator");
    const std::optional<uint32_t> denominator = Xml::ParseAttribute<unsigned int>(element, L"Denominator");
    const bool pairFits = numerator && denominator && *numerator >= 1 && *numerator <= maxNumerator_ &&
                          *denominator >= 1 && *denominator <= maxDenominator_;
    // Any doubt about the stored pair falls back to a fresh search for the rate. For example, rate
    // 9600 stored with 104/1 at a clock of 1,000,000 gives 9615, which differs from 9600, so
    // SetBaudRate(9600) runs. The short-circuit keeps the pair from being dereferenced when it is
    // missing.
    if (!pairFits || RoundedRate(RateOf(*numerator, *denominator)) != baud || baud > GetMaxBaudRate() ||
        baud < GetMinBaudRate()) {
        SetBaudRate(baud);
        return;
    }
    ReadDivisor(false);
    // When the camera already holds the stored pair, only the cached rate is recomputed and
    // nothing is written.
    if (numerator_ == *numerator && denominator_ == *denominator)
        UpdateBaudRate();
    else
        WriteDivisor({*numerator, *denominator});
}

void UARTControl::LoadXml(const Xml::XmlNode* element)
{
    if (element == nullptr)
        return;
    auto lock = Device().Lock(true);
    if (!GetAvailable())
        return;
    // The baud rate is loaded before the input port. An error from either ends the load, and what
    // was applied before it stays.
    if (GetBaudRateAvailable())
        if (const Xml::XmlNode* baud = Xml::XmlNode::FindChild(element->children, L"BaudRate"))
            LoadBaudRate(*baud);
    if (GetInputPortSelectionAvailable())
        if (const Xml::XmlNode* port = Xml::XmlNode::FindChild(element->children, L"InputPort"))
            SetInputPort(Xml::Parse<unsigned int>(*port));
}

} // namespace CVynUSB3
