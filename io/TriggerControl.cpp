/*
 * Drives one trigger's register block through the messenger: a control word holding the switches,
 * source and input line, three timing words, a capability word and an error counter. The control
 * word is cached in control_ with the commit bit stripped. ReadControl rereads it only when the
 * register cache is off, and every write sets the commit bit and updates the cache. Refresh needs
 * SetAvailable(true) and SetRegisterAddress first; it fills the source and input lists and the
 * timing maxima that the setters check against. Every public member except the two inline
 * accessors takes the device lock, and most raise on an absent trigger.
 */
#include "io/TriggerControl.h"

#include "controls/FeatureRegisters.h"
#include "controls/OfferedValues.h"
#include "core/Exception.h"
#include "core/GlobalOptions.h"
#include "core/List.h"
#include "core/StringUtils.h"
#include "device/IMessenger.h"
#include "io/TriggerRegisters.h"

namespace CVynUSB3 {

namespace {

namespace Block = TriggerRegisters::Block;
namespace Bits = TriggerRegisters::Control;
using TriggerRegisters::FieldOf;
using TriggerRegisters::WithBit;
using TriggerRegisters::WithField;

// Lower bound enforced by SetEncoderInterval and reported by GetMinEncoderInterval.
constexpr uint16_t kMinTriggerEncoderInterval = 1;
// Source ids 0..4 map to capability bits 31..27.
constexpr uint32_t kTriggerSourceCount = 5;
constexpr uint32_t kTriggerInputCount = 16;

bool TriggerCacheOn() noexcept
{
    return GlobalOptions::GetRegisterCacheEnabled();
}

} // namespace

TriggerControl::TriggerControl(IMessenger* device, const wchar_t* name)
    : device_(device), name_(name), delay_{Block::kDelay, Bits::kDelayAvailable, L"Delay"},
      encoderDelay_{Block::kEncoderDelay, Bits::kEncoderDelayAvailable, L"EncoderDelay"},
      encoderInterval_{Block::kEncoderInterval, Bits::kEncoderIntervalAvailable, L"EncoderInterval"}
{
}

void TriggerControl::EnsureAvailable() const
{
    if (!available_)
        throw InvalidOperationException(StringUtils::Format(L"%s Trigger unavailable.", name_));
}

// The commit bit is stripped so the cached word compares equal to words rebuilt from it. With the
// cache on, no bus access happens here.
uint32_t TriggerControl::ReadControl()
{
    if (!TriggerCacheOn())
        control_ = device_->ReadQuadlet(address_ + Block::kControl) & ~Bits::kCommit;
    return control_;
}

void TriggerControl::WriteControl(uint32_t word)
{
    // Stripping first keeps the cache free of the commit bit even when the caller passes it in.
    word &= ~Bits::kCommit;
    device_->WriteQuadlet(address_ + Block::kControl, word | Bits::kCommit);
    control_ = word;
}

// The commit bit is ignored in the comparison. For example, a cached 0x12 and a new 0x12 with
// commit set cause no write.
void TriggerControl::WriteControlIfChanged(uint32_t word)
{
    if ((word & ~Bits::kCommit) != control_)
        WriteControl(word);
}

bool TriggerControl::TestControlBit(uint32_t bit)
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    return (ReadControl() & bit) != 0;
}

bool TriggerControl::GetAvailable()
{
    auto lock = device_->Lock(true);
    return available_;
}

bool TriggerControl::GetEnabled()
{
    return TestControlBit(Bits::kEnabled);
}

// The control word is read before the lock test, so with the cache off the test uses the camera's
// current bits. The write happens even when the bit is already in the requested state.
void TriggerControl::SetEnabled(bool enable)
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    const uint32_t control = ReadControl();
    if ((control & Bits::kEnablingLockedDuringAcquisition) != 0 &&
        (device_->GetBootStatus() & FeatureRegisters::kBootStatusAcquiring) != 0)
        throw InvalidOperationException(L"Cannot enable trigger while acquisition is active.");
    WriteControl(WithBit(control, Bits::kEnabled, enable));
}

TriggerSource TriggerControl::GetSource()
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    // Ids of 5 or more in the control word raise in TriggerSourceFromId.
    return TriggerSourceFromId(FieldOf(ReadControl(), Bits::kSourceShift));
}

void TriggerControl::SetSource(TriggerSource source)
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    const auto id = static_cast<uint32_t>(source);
    // An enum class can carry any 32-bit value, so the id is checked before it is placed into the
    // control word.
    if (id >= kTriggerSourceCount)
        throw ArgumentException::FromSentence(L"Invalid TriggerSource id.");
    const uint32_t control = ReadControl();
    // A source is accepted when Refresh listed it, or when it equals the source the control word
    // already holds. Re-setting the held source therefore passes even if the capabilities omit it.
    if (!IsOfferedOrHeld(sources_, source, static_cast<TriggerSource>(FieldOf(control, Bits::kSourceShift))))
        throw ArgumentException(L"Source",
                                StringUtils::Format(L"Trigger source %s unavailable.", ToText(source)).CStr());
    WriteControlIfChanged(WithField(control, Bits::kSourceShift, id));
}

bool TriggerControl::GetDelayAvailable()
{
    return TestControlBit(Bits::kDelayAvailable);
}

uint16_t TriggerControl::GetDelay()
{
    return GetTimingValue(delay_);
}

void TriggerControl::SetDelay(uint32_t value)
{
    SetTimingValue(delay_, value);
}

// The maximum comes from the last Refresh and is not reread here, although EnsureTiming may reread
// the control word.
uint16_t TriggerControl::GetMaxDelay()
{
    auto lock = device_->Lock(true);
    EnsureTiming(delay_);
    return delay_.maximum;
}

bool TriggerControl::GetEncoderDelayAvailable()
{
    return TestControlBit(Bits::kEncoderDelayAvailable);
}

uint16_t TriggerControl::GetEncoderDelay()
{
    return GetTimingValue(encoderDelay_);
}

void TriggerControl::SetEncoderDelay(uint32_t value)
{
    SetTimingValue(encoderDelay_, value);
}

uint16_t TriggerControl::GetMaxEncoderDelay()
{
    auto lock = device_->Lock(true);
    EnsureTiming(encoderDelay_);
    return encoderDelay_.maximum;
}

bool TriggerControl::GetEncoderIntervalAvailable()
{
    return TestControlBit(Bits::kEncoderIntervalAvailable);
}

uint16_t TriggerControl::GetEncoderInterval()
{
    return GetTimingValue(encoderInterval_);
}

// The maximum is checked before the minimum. With maximum 100, a value of 150 reports "exceed" and
// 0 reports "lower than 1". SetTimingValue then repeats the availability and maximum checks.
void TriggerControl::SetEncoderInterval(uint32_t value)
{
    auto lock = device_->Lock(true);
    EnsureTiming(encoderInterval_);
    if (value > encoderInterval_.maximum)
        throw ArgumentException(L"EncoderInterval",
                                StringUtils::Format(L"Invalid value %u: EncoderInterval must not exceed %d.", value,
                                                    encoderInterval_.maximum)
                                    .CStr());
    if (value < kMinTriggerEncoderInterval)
        throw ArgumentException(L"EncoderInterval",
                                StringUtils::Format(L"Invalid value %u: EncoderInterval cannot be lower than %d.",
                                                    value, kMinTriggerEncoderInterval)
                                    .CStr());
    SetTimingValue(encoderInterval_, value);
}

uint16_t TriggerControl::GetMaxEncoderInterval()
{
    auto lock = device_->Lock(true);
    EnsureTiming(encoderInterval_);
    return encoderInterval_.maximum;
}

uint16_t TriggerControl::GetMinEncoderInterval()
{
    auto lock = device_->Lock(true);
    EnsureTiming(encoderInterval_);
    return kMinTriggerEncoderInterval;
}

// Availability follows the control word, read from the camera when the cache is off. A timing can
// therefore vanish between Refresh and this call.
void TriggerControl::EnsureTiming(const Timing& timing)
{
    EnsureAvailable();
    if ((ReadControl() & timing.availableBit) == 0)
        throw InvalidOperationException(StringUtils::Format(L"%s unavailable.", timing.name));
}

// Called only from Refresh, and checks nothing. It fills both the value and the maximum.
void TriggerControl::ReadTiming(Timing& timing)
{
    const uint32_t word = device_->ReadQuadlet(address_ + timing.offset);
    timing.value = TriggerRegisters::ValueOf(word);
    timing.maximum = TriggerRegisters::MaximumOf(word);
}

uint16_t TriggerControl::GetTimingValue(Timing& timing)
{
    auto lock = device_->Lock(true);
    EnsureTiming(timing);
    if (!TriggerCacheOn())
        timing.value = TriggerRegisters::ValueOf(device_->ReadQuadlet(address_ + timing.offset));
    return timing.value;
}

// With the cache on, an unchanged value writes nothing. With the cache off, every call writes. The
// timing word goes first, then the cached control word with the commit bit so the camera takes the
// new timing. The cache is updated only after both writes.
void TriggerControl::SetTimingValue(Timing& timing, uint32_t value)
{
    auto lock = device_->Lock(true);
    EnsureTiming(timing);
    if (value > timing.maximum) {
        const String detail = StringUtils::Format(L"Invalid value %u: %s must not exceed %d.", value, timing.name,
                                                  timing.maximum);
        throw ArgumentOutOfRangeException(timing.name, detail.CStr());
    }
    if (TriggerCacheOn() && value == timing.value)
        return;
    device_->WriteQuadlet(address_ + timing.offset, value);
    WriteControl(control_);
    timing.value = static_cast<uint16_t>(value);
}

uint8_t TriggerControl::GetExternalInput()
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    // The control field is narrowed to 8 bits; the lines Refresh lists are 0..15.
    return static_cast<uint8_t>(FieldOf(ReadControl(), Bits::kExternalInputShift));
}

void TriggerControl::SetExternalInput(uint32_t line)
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    const uint32_t control = ReadControl();
    // The line is accepted when listed by Refresh or already held. For example, 256 is never
    // listed, so it raises unless the control field already holds it.
    if (!IsOfferedOrHeld(inputs_, line, FieldOf(control, Bits::kExternalInputShift)))
        throw ArgumentException(L"ExternalInput",
                                StringUtils::Format(L"Invalid value %u for ExternalInput.", line).CStr());
    WriteControlIfChanged(WithField(control, Bits::kExternalInputShift, line));
}

bool TriggerControl::GetDetectExternalInputEdge()
{
    return TestControlBit(Bits::kDetectExternalInputEdge);
}

void TriggerControl::SetDetectExternalInputEdge(bool detect)
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    WriteControlIfChanged(WithBit(ReadControl(), Bits::kDetectExternalInputEdge, detect));
}

bool TriggerControl::GetInvertExternalInput()
{
    return TestControlBit(Bits::kInvertExternalInput);
}

void TriggerControl::SetInvertExternalInput(bool invert)
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    WriteControlIfChanged(WithBit(ReadControl(), Bits::kInvertExternalInput, invert));
}

bool TriggerControl::GetTriggerErrorsAvailable()
{
    return TestControlBit(Bits::kErrorCounterAvailable);
}

// The counter is read from the camera at every call and never cached.
uint16_t TriggerControl::GetTriggerErrors()
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    if ((ReadControl() & Bits::kErrorCounterAvailable) == 0)
        throw InvalidOperationException(L"Trigger error counter unavailable.");
    return TriggerRegisters::ValueOf(device_->ReadQuadlet(address_ + Block::kErrorCounter));
}

// The list as of the last Refresh; it is not reread.
Array<TriggerSource> TriggerControl::GetAvailableSources()
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    return sources_;
}

Array<uint8_t> TriggerControl::GetAvailableExternalInputs()
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    return inputs_;
}

UnitInfo TriggerControl::GetDelayUnitInfo()
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    return delayUnit_;
}

// Changing availability reads nothing; Refresh must follow for the lists and maxima.
void TriggerControl::SetAvailable(bool available)
{
    auto lock = device_->Lock(true);
    available_ = available;
}

void TriggerControl::SetDelayUnitInfo(const UnitInfo& unit)
{
    auto lock = device_->Lock(true);
    delayUnit_ = unit;
}

void TriggerControl::SetRegisterAddress(uint32_t address)
{
    auto lock = device_->Lock(true);
    address_ = address;
}

// On an absent trigger, the previous lists, values and maxima stay as they were.
void TriggerControl::Refresh()
{
    auto lock = device_->Lock(true);
    if (!available_)
        return;
    control_ = device_->ReadQuadlet(address_ + Block::kControl) & ~Bits::kCommit;
    const uint32_t capabilities = device_->ReadQuadlet(address_ + Block::kCapabilities);
    List<TriggerSource> sources;
    for (uint32_t id = 0; id < kTriggerSourceCount; ++id)
        if (((capabilities >> (31 - id)) & 1u) != 0)
            sources.PushBack(static_cast<TriggerSource>(id));
    List<uint8_t> inputs;
    for (uint32_t line = 0; line < kTriggerInputCount; ++line)
        if (((capabilities >> (15 - line)) & 1u) != 0)
            inputs.PushBack(static_cast<uint8_t>(line));
    // Both lists are rebuilt in full, so sources dropped by the camera disappear.
    sources_ = Array<TriggerSource>(sources);
    inputs_ = Array<uint8_t>(inputs);
    // A timing the control word does not offer is not read and keeps its earlier value and
    // maximum, which start at 0.
    if ((control_ & Bits::kDelayAvailable) != 0)
        ReadTiming(delay_);
    if ((control_ & Bits::kEncoderIntervalAvailable) != 0)
        ReadTiming(encoderInterval_);
    if ((control_ & Bits::kEncoderDelayAvailable) != 0)
        ReadTiming(encoderDelay_);
}

} // namespace CVynUSB3
