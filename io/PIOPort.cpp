/*
 * Drives one programmable I/O port through its own register block (capabilities, configuration,
 * debounce). It also uses the shared registers where each port owns one bit (select, commit, input
 * and output levels, edge flags). The controller calls Refresh under the device lock to load the
 * capability, configuration and debounce words. Most public calls then take the lock through
 * LockDevice, which also refuses a released port, and check the matching capability bit. With the
 * register cache on, they answer from the cached words. Configuration changes are
 * read-modify-write inside a transaction lock and end with a commit write of the port bit.
 */
#include "io/PIOPort.h"

#include "controls/ISequencerGuard.h"
#include "controls/OfferedValues.h"
#include "core/Exception.h"
#include "core/GlobalOptions.h"
#include "core/StringUtils.h"
#include "device/IMessenger.h"
#include "io/FieldWidth.h"
#include "io/PIORegisters.h"

namespace CVynUSB3 {

namespace R = PIORegisters;

namespace {

// Refusal texts raised when the capability word lacks the matching bit.
constexpr const wchar_t* kTermination = L"Termination not available.";
constexpr const wchar_t* kDebounce = L"Debounce not available.";
constexpr const wchar_t* kInvert = L"Invert not available.";
constexpr const wchar_t* kCustomSource = L"CustomOutputSource not available.";
constexpr const wchar_t* kPowerOff = L"PowerOff not available.";
constexpr const wchar_t* kSlowMode = L"SlowMode not available.";
constexpr const wchar_t* kOpenCollector = L"OpenCollectorMode not available.";

// Bits 7..4 of the configuration.
constexpr unsigned kCustomSourceBits = 4;

// With the cache on, configuration, debounce and output-level reads return the words kept from
// Refresh or from the last write.
bool CacheOn() noexcept
{
    return GlobalOptions::GetRegisterCacheEnabled();
}

uint32_t WithPortBit(uint32_t word, uint32_t bit, bool on) noexcept
{
    return on ? (word | bit) : (word & ~bit);
}

// The direction bit set means output; clear means input.
IODirection DirectionOf(uint32_t configuration) noexcept
{
    return (configuration & R::kDirection) != 0 ? IODirection::Output : IODirection::Input;
}

} // namespace

// Stores the device, index and area base only; registers are first read by Refresh.
PIOPort::PIOPort(IMessenger* device, uint8_t index, uint32_t base) : device_(device), index_(index), base_(base)
{
}

void PIOPort::RequireHeld() const
{
    // A port released by its controller raises here on every locked call, even while callers still
    // hold it.
    if (released_)
        throw InvalidOperationException(L"This I/O port is no longer part of the camera.");
}

CVynUSB3::Lock PIOPort::LockDevice()
{
    // The check runs with the lock already held. The lock is then returned to the caller, so the
    // check and the caller's register access share one lock scope.
    CVynUSB3::Lock lock = device_->Lock(true);
    RequireHeld();
    return lock;
}

uint32_t PIOPort::Bit() const noexcept
{
    // This port's bit in the shared registers, derived from its index.
    return R::PortBit(index_);
}

// Backs the Get...Available queries; like them, it raises on a released port.
bool PIOPort::HasCapability(uint32_t bit)
{
    auto lock = LockDevice();
    return (capabilities_ & bit) != 0;
}

// Takes no lock: every caller already holds it through LockDevice.
void PIOPort::RequireCapability(uint32_t bit, const wchar_t* refusal)
{
    if ((capabilities_ & bit) == 0)
        throw InvalidOperationException(refusal);
}

void PIOPort::Guard(const wchar_t* setting)
{
    // The guard is consulted before a change only when a guard is set and the capability word
    // marks this port as sequenced; the setting name is passed along.
    if (sequencer_ != nullptr && (capabilities_ & R::kSequenced) != 0)
        sequencer_->CheckCanChange(setting);
}

bool PIOPort::OffersDirection(IODirection direction) const noexcept
{
    return (capabilities_ & (direction == IODirection::Output ? R::kOutputCapable : R::kInputCapable)) != 0;
}

bool PIOPort::OffersSource(OutputSource source) const noexcept
{
    const auto id = static_cast<uint32_t>(source);
    // Ids at or past kOutputSourceCount are refused before SourceBit is computed, so an
    // out-of-range enum value never maps to a stray capability bit.
    return id < kOutputSourceCount && (capabilities_ & R::SourceBit(id)) != 0;
}

uint32_t PIOPort::ReadConfiguration()
{
    if (!CacheOn())
        configuration_ = device_->ReadQuadlet(Block(R::Block::kConfiguration));
    return configuration_;
}

void PIOPort::WriteConfiguration(uint32_t word)
{
    // The comparison is against the cache; with the cache off, the ReadConfiguration that produced
    // word has just refreshed it, so an unchanged word costs no bus traffic.
    if (word == configuration_)
        return;
    device_->WriteQuadlet(Block(R::Block::kConfiguration), word);
    // The commit carrying this port's bit follows the block write. The cache updates only after
    // both writes return.
    device_->WriteQuadlet(Shared(R::Shared::kCommit), Bit());
    configuration_ = word;
}

// Shared body of the boolean getters: a capability check, then one configuration bit.
bool PIOPort::TestConfiguration(uint32_t capability, const wchar_t* refusal, uint32_t bit)
{
    auto lock = LockDevice();
    RequireCapability(capability, refusal);
    return (ReadConfiguration() & bit) != 0;
}

// Shared body of the boolean setters. No guard is consulted here, unlike the direction, source,
// value and custom source setters.
void PIOPort::SetConfigurationBit(uint32_t capability, const wchar_t* refusal, uint32_t bit, bool on)
{
    auto lock = LockDevice();
    // The transaction lock keeps the read, the write and the commit in one sequence.
    auto transactions = device_->LockTransactions(true);
    RequireCapability(capability, refusal);
    WriteConfiguration(WithPortBit(ReadConfiguration(), bit, on));
}

bool PIOPort::ReadSelected(uint32_t offset)
{
    // The select write comes first, then the shared register read; only this port's bit of the
    // result is returned.
    device_->WriteQuadlet(Shared(R::Shared::kSelect), Bit());
    return (device_->ReadQuadlet(Shared(offset)) & Bit()) != 0;
}

void PIOPort::SetDirection(IODirection direction)
{
    // The requested value goes through IODirectionFromId before the lock is taken or any register
    // is touched.
    direction = IODirectionFromId(static_cast<uint32_t>(direction));
    auto lock = LockDevice();
    auto transactions = device_->LockTransactions(true);
    Guard(L"Direction");
    const uint32_t configuration = ReadConfiguration();
    // Checked against the offered directions together with the direction currently configured,
    // read just above.
    if (!IsOfferedOrHeld(GetAvailableDirections(), direction, DirectionOf(configuration)))
        throw ArgumentException(
            L"Direction",
            StringUtils::Format(L"Unsupported direction %s for port %d.", ToText(direction), int{index_}).CStr());
    // Only the direction bit changes, and WriteConfiguration skips the write when the bit already
    // matches.
    WriteConfiguration(WithPortBit(configuration, R::kDirection, direction == IODirection::Output));
}

IODirection PIOPort::GetDirection()
{
    auto lock = LockDevice();
    return DirectionOf(ReadConfiguration());
}

Array<IODirection> PIOPort::GetAvailableDirections()
{
    auto lock = LockDevice();
    const bool input = OffersDirection(IODirection::Input);
    const bool output = OffersDirection(IODirection::Output);
    // Sized 0, 1 or 2; Input comes first whenever both are offered.
    Array<IODirection> directions((input ? 1 : 0) + (output ? 1 : 0));
    size_t next = 0;
    if (input)
        directions[next++] = IODirection::Input;
    if (output)
        directions[next] = IODirection::Output;
    return directions;
}

void PIOPort::SetSource(OutputSource source)
{
    source = OutputSourceFromId(static_cast<uint32_t>(source));
    auto lock = LockDevice();
    auto transactions = device_->LockTransactions(true);
    Guard(L"Source");
    const uint32_t configuration = ReadConfiguration();
    // The current source is the low field of the configuration, passed alongside the offered list.
    if (!IsOfferedOrHeld(GetAvailableSources(), source, static_cast<OutputSource>(configuration & R::kFieldMask)))
        throw ArgumentException(
            L"Source", StringUtils::Format(L"Unsupported source %s for port %d.", ToText(source), int{index_}).CStr());
    WriteConfiguration((configuration & ~R::kFieldMask) | static_cast<uint32_t>(source));
}

OutputSource PIOPort::GetSource()
{
    auto lock = LockDevice();
    return OutputSourceFromId(ReadConfiguration() & R::kFieldMask);
}

Array<OutputSource> PIOPort::GetAvailableSources()
{
    auto lock = LockDevice();
    // Two passes: first count the offered ids, then fill them in ascending id order.
    size_t count = 0;
    for (uint32_t id = 0; id < kOutputSourceCount; ++id)
        count += OffersSource(static_cast<OutputSource>(id)) ? 1 : 0;
    Array<OutputSource> sources(count);
    size_t next = 0;
    for (uint32_t id = 0; id < kOutputSourceCount; ++id)
        if (OffersSource(static_cast<OutputSource>(id)))
            sources[next++] = static_cast<OutputSource>(id);
    return sources;
}

void PIOPort::SetValue(bool value)
{
    auto lock = LockDevice();
    auto transactions = device_->LockTransactions(true);
    Guard(L"Value");
    // Only capabilities are checked here, not the direction or source currently configured.
    if (!OffersDirection(IODirection::Output))
        throw InvalidOperationException(L"This port does not support Output direction.");
    if (!OffersSource(OutputSource::Manual))
        throw InvalidOperationException(L"This port does not support manual output source.");
    // The select word is the write mask of the output levels.
    device_->WriteQuadlet(Shared(R::Shared::kSelect), Bit());
    device_->WriteQuadlet(Shared(R::Shared::kOutputLevels), value ? Bit() : 0u);
    // Kept so that GetLastOutputValue can answer from the cache.
    lastOutput_ = value;
}

bool PIOPort::GetValue()
{
    auto lock = LockDevice();
    auto transactions = device_->LockTransactions(true);
    // An input port always reads the live input level, bypassing the cache; an output port returns
    // the last output value.
    if ((ReadConfiguration() & R::kDirection) == 0)
        return ReadSelected(R::Shared::kInputLevels);
    return GetLastOutputValue();
}

bool PIOPort::GetLastOutputValue()
{
    auto lock = LockDevice();
    // A port without output capability always returns the cached value, which Refresh and
    // RefreshSequencerManaged never update for it.
    if (!CacheOn() && OffersDirection(IODirection::Output))
        lastOutput_ = (device_->ReadQuadlet(Shared(R::Shared::kOutputLevels)) & Bit()) != 0;
    return lastOutput_;
}

bool PIOPort::GetRisingEvent()
{
    auto lock = LockDevice();
    auto transactions = device_->LockTransactions(true);
    // Edge flags are read only on a port set to input; the check uses the configuration, either
    // cached or freshly read.
    if ((ReadConfiguration() & R::kDirection) != 0)
        throw InvalidOperationException(L"In order to read output value, Input direction must be selected.");
    return ReadSelected(R::Shared::kRisingEdges);
}

bool PIOPort::GetFallingEvent()
{
    auto lock = LockDevice();
    auto transactions = device_->LockTransactions(true);
    if ((ReadConfiguration() & R::kDirection) != 0)
        throw InvalidOperationException(L"In order to read output value, Input direction must be selected.");
    return ReadSelected(R::Shared::kFallingEdges);
}

bool PIOPort::GetTermination()
{
    return TestConfiguration(R::kTermination, kTermination, R::kTermination);
}

void PIOPort::SetTermination(bool termination)
{
    SetConfigurationBit(R::kTermination, kTermination, R::kTermination, termination);
}

bool PIOPort::GetTerminationAvailable()
{
    return HasCapability(R::kTermination);
}

uint16_t PIOPort::GetDebounceTime()
{
    auto lock = LockDevice();
    RequireCapability(R::kDebounce, kDebounce);
    // A port with debounce switched off reports 0, matching SetDebounceTime, where a value of 0
    // clears the enable bit.
    if ((ReadConfiguration() & R::kDebounce) == 0)
        return 0;
    if (!CacheOn())
        debounce_ = device_->ReadQuadlet(Block(R::Block::kDebounce));
    // The low 16 bits hold the time; the high 16 bits hold the maximum that GetMaxDebounceTime
    // returns.
    return static_cast<uint16_t>(debounce_ & 0xFFFFu);
}

void PIOPort::SetDebounceTime(uint32_t value)
{
    auto lock = LockDevice();
    auto transactions = device_->LockTransactions(true);
    RequireCapability(R::kDebounce, kDebounce);
    // The maximum comes from the cached debounce word, not from a fresh read.
    const uint16_t maximum = GetMaxDebounceTime();
    if (value > maximum)
        throw ArgumentOutOfRangeException(
            L"DebounceTime",
            StringUtils::Format(L"Invalid value %u: DebounceTime must not exceed %d.", value, int{maximum}).CStr());
    // Example: debounce_ 0x03E80000 (maximum 1000) and value 200 give a debounce word of
    // 0x03E800C8 with the enable bit set. Value 0 keeps the maximum and clears the enable bit.
    const uint32_t configuration = WithPortBit(ReadConfiguration(), R::kDebounce, value != 0);
    const uint32_t debounce = (debounce_ & 0xFFFF0000u) | value;
    // Each changed word is written on its own, and one commit covers both; the cached words update
    // only after the commit.
    const bool configurationChanged = configuration != configuration_;
    const bool debounceChanged = debounce != debounce_;
    if (configurationChanged)
        device_->WriteQuadlet(Block(R::Block::kConfiguration), configuration);
    if (debounceChanged)
        device_->WriteQuadlet(Block(R::Block::kDebounce), debounce);
    if (configurationChanged || debounceChanged) {
        device_->WriteQuadlet(Shared(R::Shared::kCommit), Bit());
        configuration_ = configuration;
        debounce_ = debounce;
    }
}

uint16_t PIOPort::GetMaxDebounceTime()
{
    auto lock = LockDevice();
    RequireCapability(R::kDebounce, kDebounce);
    // Answered from the cache only; the capability check above means Refresh read the debounce
    // word instead of zeroing it.
    return static_cast<uint16_t>(debounce_ >> 16);
}

bool PIOPort::GetDebounceAvailable()
{
    return HasCapability(R::kDebounce);
}

void PIOPort::SetInvert(bool invert)
{
    SetConfigurationBit(R::kInvert, kInvert, R::kInvert, invert);
}

bool PIOPort::GetInvert()
{
    return TestConfiguration(R::kInvert, kInvert, R::kInvert);
}

bool PIOPort::GetInvertAvailable()
{
    return HasCapability(R::kInvert);
}

bool PIOPort::GetCustomOutputSourceAvailable()
{
    return HasCapability(R::kCustomSource);
}

void PIOPort::SetCustomOutputSourceEnabled(bool enabled)
{
    auto lock = LockDevice();
    auto transactions = device_->LockTransactions(true);
    RequireCapability(R::kCustomSource, kCustomSource);
    // The capability is checked before the guard, so an unsupported port raises its own refusal
    // first.
    Guard(L"CustomOutputSource");
    WriteConfiguration(WithPortBit(ReadConfiguration(), R::kCustomSource, enabled));
}

bool PIOPort::GetCustomOutputSourceEnabled()
{
    return TestConfiguration(R::kCustomSource, kCustomSource, R::kCustomSource);
}

void PIOPort::SetCustomOutputSource(uint32_t value)
{
    auto lock = LockDevice();
    auto transactions = device_->LockTransactions(true);
    RequireCapability(R::kCustomSource, kCustomSource);
    Guard(L"CustomOutputSource");
    // kCustomSourceBits is the field width passed to FitsField.
    if (!FitsField(value, kCustomSourceBits))
        throw ArgumentOutOfRangeException(L"CustomOutputSource");
    // The same field mask as the output source, moved up by kCustomSourceShift.
    const uint32_t shifted = R::kFieldMask << R::kCustomSourceShift;
    WriteConfiguration((ReadConfiguration() & ~shifted) | (value << R::kCustomSourceShift));
}

uint8_t PIOPort::GetCustomOutputSource()
{
    auto lock = LockDevice();
    RequireCapability(R::kCustomSource, kCustomSource);
    return static_cast<uint8_t>((ReadConfiguration() >> R::kCustomSourceShift) & R::kFieldMask);
}

UnitInfo PIOPort::GetDebounceTimeUnitInfo()
{
    auto lock = LockDevice();
    // Whatever unit the controller passed during its last Refresh.
    return debounceUnit_;
}

bool PIOPort::GetPowerOffAvailable()
{
    return HasCapability(R::kPowerOff);
}

bool PIOPort::GetPowerOff()
{
    return TestConfiguration(R::kPowerOff, kPowerOff, R::kPowerOff);
}

void PIOPort::SetPowerOff(bool powerOff)
{
    SetConfigurationBit(R::kPowerOff, kPowerOff, R::kPowerOff, powerOff);
}

bool PIOPort::GetSlowModeAvailable()
{
    return HasCapability(R::kSlowMode);
}

bool PIOPort::GetSlowMode()
{
    return TestConfiguration(R::kSlowMode, kSlowMode, R::kSlowMode);
}

void PIOPort::SetSlowMode(bool slowMode)
{
    SetConfigurationBit(R::kSlowMode, kSlowMode, R::kSlowMode, slowMode);
}

bool PIOPort::GetOpenCollectorModeAvailable()
{
    return HasCapability(R::kOpenCollectorMode);
}

bool PIOPort::GetOpenCollectorMode()
{
    return TestConfiguration(R::kOpenCollectorMode, kOpenCollector, R::kOpenCollectorMode);
}

void PIOPort::SetOpenCollectorMode(bool openCollector)
{
    SetConfigurationBit(R::kOpenCollectorMode, kOpenCollector, R::kOpenCollectorMode, openCollector);
}

void PIOPort::RefreshSequencerManaged()
{
    auto lock = LockDevice();
    // Ports not marked sequenced are skipped. The others re-read configuration and output level
    // regardless of the cache, but not the debounce word.
    if ((capabilities_ & R::kSequenced) == 0)
        return;
    configuration_ = device_->ReadQuadlet(Block(R::Block::kConfiguration));
    if (OffersDirection(IODirection::Output))
        lastOutput_ = (device_->ReadQuadlet(Shared(R::Shared::kOutputLevels)) & Bit()) != 0;
}

void PIOPort::Refresh()
{
    // No lock and no released check: the controller calls this while holding the device lock.
    // Capabilities are read first because the debounce and output reads below depend on them.
    capabilities_ = device_->ReadQuadlet(Block(R::Block::kCapabilities));
    configuration_ = device_->ReadQuadlet(Block(R::Block::kConfiguration));
    // Without debounce capability the word is zeroed rather than read.
    debounce_ = (capabilities_ & R::kDebounce) != 0 ? device_->ReadQuadlet(Block(R::Block::kDebounce)) : 0u;
    if (OffersDirection(IODirection::Output))
        lastOutput_ = (device_->ReadQuadlet(Shared(R::Shared::kOutputLevels)) & Bit()) != 0;
}

void PIOPort::SetDebounceTimeUnitInfo(const UnitInfo& unit)
{
    // No lock is taken; the controller calls this inside its locked Refresh.
    debounceUnit_ = unit;
}

} // namespace CVynUSB3
