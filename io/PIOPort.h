#pragma once

#include "controls/ISequencerRefreshable.h"
#include "core/Lock.h"
#include "core/XmlNode.h"
#include "io/IPIOPort.h"

#include <atomic>
#include <cstdint>

namespace CVynUSB3 {

class IMessenger;
class ISequencerGuard;

// One programmable I/O port: a 32-byte block (capabilities, configuration,
// debounce) at base + 32 n, and bit n of the words shared by all ports at
// base + 0x400 (commit, select, edges, levels).
//
// A configuration or debounce change is written only when it changes the
// cached word, followed by the port's bit in the commit word. A direction or
// source must be one the port offers, or the one it holds. Reading the
// input or the edges and writing the output select the port first; the
// select and the access that follows it run under the device lock and the
// transaction lock, so no other thread or process puts its own select
// between them.
//
// Once the I/O controller no longer has the port (a refresh found fewer or
// no ports, or the camera went), every call but GetIndex raises
// "This I/O port is no longer part of the camera." instead of touching
// registers that may now belong to another camera.
class PIOPort : public IPIOPort, public ISequencerRefreshable {
public:
    // Reads nothing.
    PIOPort(IMessenger* device, uint8_t index, uint32_t base);
    PIOPort(const PIOPort&) = delete;
    PIOPort& operator=(const PIOPort&) = delete;
    ~PIOPort() override = default;

    void SetDirection(IODirection direction) override;
    IODirection GetDirection() override;
    Array<IODirection> GetAvailableDirections() override;
    void SetSource(OutputSource source) override;
    OutputSource GetSource() override;
    Array<OutputSource> GetAvailableSources() override;
    void SetValue(bool value) override;
    bool GetValue() override;
    bool GetLastOutputValue() override;
    bool GetRisingEvent() override;
    bool GetFallingEvent() override;
    bool GetTermination() override;
    void SetTermination(bool termination) override;
    bool GetTerminationAvailable() override;
    uint16_t GetDebounceTime() override;
    // Above the maximum (65536 included): out of range for "DebounceTime".
    void SetDebounceTime(uint32_t value) override;
    uint16_t GetMaxDebounceTime() override;
    bool GetDebounceAvailable() override;
    void SetInvert(bool invert) override;
    bool GetInvert() override;
    bool GetInvertAvailable() override;
    uint8_t GetIndex() override { return index_; }
    bool GetCustomOutputSourceAvailable() override;
    void SetCustomOutputSourceEnabled(bool enabled) override;
    bool GetCustomOutputSourceEnabled() override;
    // Past 15 (256 included): out of range for "CustomOutputSource".
    void SetCustomOutputSource(uint32_t value) override;
    uint8_t GetCustomOutputSource() override;
    UnitInfo GetDebounceTimeUnitInfo() override;
    bool GetPowerOffAvailable() override;
    bool GetPowerOff() override;
    void SetPowerOff(bool powerOff) override;
    bool GetSlowModeAvailable() override;
    bool GetSlowMode() override;
    void SetSlowMode(bool slowMode) override;
    bool GetOpenCollectorModeAvailable() override;
    bool GetOpenCollectorMode() override;
    void SetOpenCollectorMode(bool openCollector) override;

    // With capability bit 20: the configuration and the output level again.
    void RefreshSequencerManaged() override;

    // The I/O controller's side, called under the device lock.
    // Capabilities, configuration, debounce and the output level.
    void Refresh();
    void SetBase(uint32_t base) noexcept { base_ = base; }
    void SetSequencer(ISequencerGuard* sequencer) noexcept { sequencer_ = sequencer; }
    void SetDebounceTimeUnitInfo(const UnitInfo& unit);
    // The port refuses every call from now on.
    void Release() noexcept { released_ = true; }
    // Raises the released-port error once Release ran.
    void RequireHeld() const;

    // The port's keys inside its "PIOPort" element.
    void SaveXml(Xml::XmlNode& element);
    // Applies the keys present through the setters; the first refusal ends it.
    void LoadXml(const Xml::XmlNode& element);

private:
    // The device lock, with the released-port check.
    CVynUSB3::Lock LockDevice();
    uint32_t Block(uint32_t offset) const noexcept { return base_ + 32u * index_ + offset; }
    uint32_t Shared(uint32_t offset) const noexcept { return base_ + offset; }
    uint32_t Bit() const noexcept;
    bool HasCapability(uint32_t bit);
    // Raises "<name> not available." without the capability bit.
    void RequireCapability(uint32_t bit, const wchar_t* refusal);
    void Guard(const wchar_t* setting);
    bool OffersDirection(IODirection direction) const noexcept;
    bool OffersSource(OutputSource source) const noexcept;
    // The configuration: read from the camera when the register cache is off.
    uint32_t ReadConfiguration();
    // Writes a changed word, then the commit bit; caches it.
    void WriteConfiguration(uint32_t word);
    bool TestConfiguration(uint32_t capability, const wchar_t* refusal, uint32_t bit);
    void SetConfigurationBit(uint32_t capability, const wchar_t* refusal, uint32_t bit, bool on);
    // Selects the port and reads bit n of a shared word; both locks held.
    bool ReadSelected(uint32_t offset);

    IMessenger* device_;
    const uint8_t index_;
    uint32_t base_;
    uint32_t capabilities_ = 0;
    uint32_t configuration_ = 0;
    uint32_t debounce_ = 0;
    bool lastOutput_ = false;
    ISequencerGuard* sequencer_ = nullptr;
    UnitInfo debounceUnit_;
    std::atomic<bool> released_{false};
};

} // namespace CVynUSB3
