/*
 * Describes one digital I/O line: its direction, its output source and value, the edge events it
 * latches, and its electrical options. Almost every option comes as a getter and a setter paired
 * with an ...Available query or a list of permitted values, so a caller can check what the camera
 * offers before setting it. Ports are handed out as shared pointers by IPIOController::GetPIOPort.
 */
#pragma once

#include "controls/UnitInfo.h"
#include "core/Array.h"
#include "io/PIOTypes.h"

#include <cstdint>

namespace CVynUSB3 {

// One programmable digital I/O line of the camera.
class IPIOPort {
public:
    // Lets an implementation be destroyed through this interface, as the shared pointers handed
    // out by IPIOController require.
    virtual ~IPIOPort() = default;
    virtual void SetDirection(IODirection direction) = 0;
    virtual IODirection GetDirection() = 0;
    // Lists the values SetDirection and SetSource are meant to take; SetCustomOutputSource has no
    // list, only its Available query.
    virtual Array<IODirection> GetAvailableDirections() = 0;
    virtual void SetSource(OutputSource source) = 0;
    virtual OutputSource GetSource() = 0;
    virtual Array<OutputSource> GetAvailableSources() = 0;
    virtual void SetValue(bool value) = 0;
    virtual bool GetValue() = 0;
    virtual bool GetLastOutputValue() = 0;
    virtual bool GetRisingEvent() = 0;
    virtual bool GetFallingEvent() = 0;
    virtual bool GetTermination() = 0;
    virtual void SetTermination(bool termination) = 0;
    virtual bool GetTerminationAvailable() = 0;
    // The debounce time is read as 16 bits but set from a 32-bit number, so an implementation can
    // refuse values beyond 16 bits instead of truncating them; GetDebounceTimeUnitInfo gives the
    // unit of both.
    virtual uint16_t GetDebounceTime() = 0;
    virtual void SetDebounceTime(uint32_t value) = 0;
    virtual uint16_t GetMaxDebounceTime() = 0;
    virtual bool GetDebounceAvailable() = 0;
    virtual void SetInvert(bool invert) = 0;
    virtual bool GetInvert() = 0;
    virtual bool GetInvertAvailable() = 0;
    virtual uint8_t GetIndex() = 0;
    virtual bool GetCustomOutputSourceAvailable() = 0;
    virtual void SetCustomOutputSourceEnabled(bool enabled) = 0;
    virtual bool GetCustomOutputSourceEnabled() = 0;
    virtual void SetCustomOutputSource(uint32_t value) = 0;
    virtual uint8_t GetCustomOutputSource() = 0;
    virtual UnitInfo GetDebounceTimeUnitInfo() = 0;
    // The power-off, slow-mode and open-collector options each come as an Available query, a
    // getter and a setter.
    virtual bool GetPowerOffAvailable() = 0;
    virtual bool GetPowerOff() = 0;
    virtual void SetPowerOff(bool powerOff) = 0;
    virtual bool GetSlowModeAvailable() = 0;
    virtual bool GetSlowMode() = 0;
    virtual void SetSlowMode(bool slowMode) = 0;
    virtual bool GetOpenCollectorModeAvailable() = 0;
    virtual bool GetOpenCollectorMode() = 0;
    virtual void SetOpenCollectorMode(bool openCollector) = 0;
};

} // namespace CVynUSB3
