#pragma once

#include "core/String.h"
#include "core/XmlNode.h"
#include "io/ITriggerControl.h"

#include <cstdint>

namespace CVynUSB3 {

class IMessenger;

// One hardware trigger: a 32-byte register block whose control word (+0)
// holds the switches, the source and the input line, and whose timing words
// (+8 delay, +12 encoder interval, +20 encoder delay) hold a 16-bit value
// under a 16-bit maximum. Every write of the control word carries the commit
// bit 31, which makes the camera take it and the timing values written
// before it; the cache never holds that bit.
//
// With the register cache on, the getters answer from the cached words;
// with it off they read the camera first. The maxima and the lists are read
// at refresh only; the error counter is read at every call.
class TriggerControl : public ITriggerControl {
public:
    // Reads nothing; absent until the trigger manager says otherwise.
    TriggerControl(IMessenger* device, const wchar_t* name);
    TriggerControl(const TriggerControl&) = delete;
    TriggerControl& operator=(const TriggerControl&) = delete;
    ~TriggerControl() override = default;

    bool GetAvailable() override;
    bool GetEnabled() override;
    // Writes even when unchanged. "Cannot enable trigger while acquisition is
    // active." when the camera locks the switch while it acquires.
    void SetEnabled(bool enable) override;
    // A control-word id of 5 or more raises "Invalid TriggerSource id.".
    TriggerSource GetSource() override;
    // Not among the available sources, nor the one the camera holds:
    // "Trigger source %s unavailable." for argument "Source". Writes only a
    // change.
    void SetSource(TriggerSource source) override;
    bool GetDelayAvailable() override;
    uint16_t GetDelay() override;
    // Above the maximum: out of range for "Delay", nothing written. With the
    // cache on an unchanged value writes nothing; otherwise the value, then
    // the control word with the commit bit.
    void SetDelay(uint32_t value) override;
    uint16_t GetMaxDelay() override;
    bool GetEncoderDelayAvailable() override;
    uint16_t GetEncoderDelay() override;
    void SetEncoderDelay(uint32_t value) override;
    uint16_t GetMaxEncoderDelay() override;
    bool GetEncoderIntervalAvailable() override;
    uint16_t GetEncoderInterval() override;
    // 1 to the maximum (argument "EncoderInterval"), then as SetDelay.
    void SetEncoderInterval(uint32_t value) override;
    uint16_t GetMaxEncoderInterval() override;
    uint16_t GetMinEncoderInterval() override;
    uint8_t GetExternalInput() override;
    // Not among the available lines (256 included), nor the one the camera
    // holds: "Invalid value %u for ExternalInput.". Writes only a change.
    void SetExternalInput(uint32_t line) override;
    bool GetDetectExternalInputEdge() override;
    void SetDetectExternalInputEdge(bool detect) override;
    bool GetInvertExternalInput() override;
    void SetInvertExternalInput(bool invert) override;
    bool GetTriggerErrorsAvailable() override;
    uint16_t GetTriggerErrors() override;
    Array<TriggerSource> GetAvailableSources() override;
    Array<uint8_t> GetAvailableExternalInputs() override;
    UnitInfo GetDelayUnitInfo() override;

    // The trigger manager's side.
    void SetAvailable(bool available);
    void SetDelayUnitInfo(const UnitInfo& unit);
    void SetRegisterAddress(uint32_t address);
    // On a present trigger: the control and capability words, and the timing
    // words the control word offers. Nothing on an absent one.
    void Refresh();

    const String& GetName() const noexcept { return name_; }
    uint32_t GetRegisterAddress() const noexcept { return address_; }

    // The trigger's keys below its element; loading applies each key present
    // through its setter and stops at the first refusal.
    void SaveXml(Xml::XmlNode& element);
    void LoadXml(const Xml::XmlNode& element);

private:
    // One of the three timing words.
    struct Timing {
        uint32_t offset;
        uint32_t availableBit;
        const wchar_t* name;
        uint16_t value = 0;
        uint16_t maximum = 0;
    };

    // Raises "<name> Trigger unavailable." on an absent trigger.
    void EnsureAvailable() const;
    // The control word: from the camera when the cache is off.
    uint32_t ReadControl();
    // Writes the word with the commit bit and caches it without.
    void WriteControl(uint32_t word);
    // Writes only when the word differs from the cached one.
    void WriteControlIfChanged(uint32_t word);
    bool TestControlBit(uint32_t bit);
    // Raises "<name> unavailable." when the control word lacks the bit.
    void EnsureTiming(const Timing& timing);
    uint16_t GetTimingValue(Timing& timing);
    void SetTimingValue(Timing& timing, uint32_t value);
    void ReadTiming(Timing& timing);

    IMessenger* device_;
    uint32_t address_ = 0;
    String name_;
    bool available_ = false;
    uint32_t control_ = 0;
    Array<TriggerSource> sources_;
    Array<uint8_t> inputs_;
    Timing delay_;
    Timing encoderDelay_;
    Timing encoderInterval_;
    UnitInfo delayUnit_;
};

} // namespace CVynUSB3
