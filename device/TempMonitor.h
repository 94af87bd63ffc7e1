#pragma once

#include "core/Lock.h"
#include "core/Signal.h"
#include "core/Thread.h"
#include "device/OverTemperatureStatus.h"
#include "device/OverTemperatureStatusChangedEvent.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

namespace CVynUSB3 {

class IDevice;

// What the monitor polls: the device that owns it.
class IOverTemperatureSensor {
public:
    // The device lock if it can be had within ms, handed over held.
    virtual std::optional<CVynUSB3::Lock> TryLockDevice(uint32_t ms) = 0;
    // The status through the device's full register path; raises what a
    // closed camera, a camera without the monitor or a failed read raises.
    virtual OverTemperatureStatus::Id GetOverTemperatureStatus() = 0;

protected:
    ~IOverTemperatureSensor() = default;
};

// Polls the camera's over-temperature status on a thread of its own and
// raises "OverTemperatureStatusChanged" whenever it changes. The event is
// enabled while the monitor runs. A failed read ends the thread quietly
// (the camera was closed or unplugged).
//
// Stop may be called by a thread that holds the device lock: the poll takes
// that lock in short slices and ends as soon as it sees the stop between
// them, so a stop never waits for a poll that waits for the lock.
class TempMonitor {
public:
    static constexpr std::chrono::milliseconds kPollPeriod{2222};
    // How long the poll waits for the device lock before it looks for a stop.
    static constexpr uint32_t kLockSliceMs = 20;

    TempMonitor(IDevice* device, IOverTemperatureSensor& sensor);
    // Stops the monitor.
    virtual ~TempMonitor();
    TempMonitor(const TempMonitor&) = delete;
    TempMonitor& operator=(const TempMonitor&) = delete;

    // Starts the thread and enables the event; nothing while running.
    virtual void Start();
    virtual bool IsRunning();
    // Ends the thread and disables the event.
    virtual void Stop();

    OverTemperatureStatusChangedEvent& GetEvent() noexcept { return event_; }
    // The pause between polls; a test may shorten it. Takes effect at the
    // next Start.
    void SetPollPeriod(std::chrono::milliseconds period);

private:
    void Run();
    // The status, or nothing when the read failed or a stop came first.
    std::optional<OverTemperatureStatus::Id> Poll() noexcept;

    IOverTemperatureSensor& sensor_;
    Signal stop_{true, false};
    std::mutex control_; // serialises Start, Stop and IsRunning
    uint32_t periodMs_ = static_cast<uint32_t>(kPollPeriod.count());
    uint32_t runPeriodMs_ = periodMs_; // read by the thread; set before it starts
    Thread thread_;
    OverTemperatureStatusChangedEvent event_;
};

} // namespace CVynUSB3
