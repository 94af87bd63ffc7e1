#pragma once

#include "controls/CustomPeripheral.h"
#include "controls/UnitInfo.h"
#include "core/Array.h"
#include "core/List.h"
#include "core/XmlNode.h"

#include <cstdint>

namespace CVynUSB3 {

// The frame combiner (custom peripheral 12 "FrameCombinerControl"), which
// joins several sensor frames into one transferred frame: its flush
// time-out, a manual flush and the external flush input. Block layout:
//   +0  information: bits 31..24 version, bit 16 external flush available,
//       bits 15..0 the largest combiner size
//   +4  maximum time-out (ms)   +8 time-out (ms)
//   +12 flags: bit 0 flush now (a command, never kept), bit 1 time-out
//       enabled, bit 2 external flush enabled, bit 3 inverted input
//   +16 input: bits 3..0 the selected input; input k offered when bit 31 - k
// With the register cache on, the words come from the copies read at
// refresh and kept with every write; forced reads and a cache that is off go
// to the camera. Every operation takes the device lock; all but GetVersion,
// GetTimeoutUnitInfo and the refresh first raise "FrameCombinerControl
// control not available." without the peripheral.
class FrameCombinerControl : public CustomPeripheral {
public:
    explicit FrameCombinerControl(IMessenger* device);

    // The presence test; when present, every word read from the camera and
    // the offered inputs rebuilt.
    void InquireAvailable() override;

    // Bits 31..24 of the information word; 0 before the first refresh.
    uint32_t GetVersion();
    uint16_t GetMaxSize();
    uint32_t GetMaxTimeout();
    bool GetTimeoutEnabled();
    void SetTimeoutEnabled(bool enabled);
    uint32_t GetTimeout();
    // Above the maximum: the argument-out-of-range error "Timeout".
    void SetTimeout(uint32_t timeout);
    // Writes the flags with the flush command, whatever they hold.
    void Flush();
    // "1 ms".
    UnitInfo GetTimeoutUnitInfo() const;
    bool GetExternalFlushAvailable();
    bool GetExternalFlushEnabled();
    void SetExternalFlushEnabled(bool enabled);
    Array<uint8_t> GetAvailableExternalFlushInputs();
    // The input the camera has selected is accepted without a write, offered
    // or not (a settings file saved from the camera loads back); any other
    // input must be offered ("Input unavailable.").
    void SetExternalFlushInput(uint8_t input);
    uint8_t GetExternalFlushInput();
    bool GetInvertExternalFlushInput();
    void SetInvertExternalFlushInput(bool invert);

    // The controller's single time-out: t != 0 sets it and enables it, 0
    // disables it before it is set to 0; reading gives 0 while disabled.
    void SetEffectiveTimeout(uint32_t timeout);
    uint32_t GetEffectiveTimeout();

    // The children of the controller's "FrameCombiner" element.
    void ToXml(List<Xml::XmlNode>& children);
    // Applies them (null: nothing); stops at the first refused value.
    void FromXml(const Xml::XmlNode* element);

private:
    uint32_t Read(uint32_t offset, uint32_t& cached, bool force);
    void WriteFlags(uint32_t flags);
    void SetFlag(uint32_t bit, bool on);
    bool GetFlag(uint32_t bit);

    uint32_t information_ = 0;
    uint32_t maxTimeout_ = 0;
    uint32_t timeout_ = 0;
    uint32_t flags_ = 0;
    UnitInfo timeoutUnit_;
    uint32_t input_ = 0;
    Array<uint8_t> inputs_;
};

} // namespace CVynUSB3
