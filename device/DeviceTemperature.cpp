/*
 * Provides the device's over-temperature monitoring and a timed try-lock of the device lock. Each
 * query and switch takes the device lock with the closed-check. It then checks the capability bit
 * before reading the status register or starting or stopping the monitor. The event accessor takes
 * no lock at all, so it can be subscribed to on a closed camera.
 */
#include "core/Exception.h"
#include "device/Device.h"

namespace CVynUSB3 {

IOverTemperatureStatusChangedEvent& Device::GetOverTemperatureStatusChangedEvent()
{
    return temperatureMonitor_.GetEvent();
}

bool Device::GetOverTemperatureMonitorAvailable()
{
    CVynUSB3::Lock lock = Lock(true);
    return (capabilities_ & kOverTemperatureMonitorCapability) != 0;
}

void Device::RequireOverTemperatureMonitor() const
{
    // Takes no lock of its own; every caller here already holds the device lock, so the capability
    // word cannot change between this check and the access that follows.
    if ((capabilities_ & kOverTemperatureMonitorCapability) == 0)
        throw InvalidOperationException(L"OverTemperature monitor not available.");
}

OverTemperatureStatus::Id Device::GetOverTemperatureStatus()
{
    CVynUSB3::Lock lock = Lock(true);
    RequireOverTemperatureMonitor();
    return OverTemperatureStatus::FromRegister(ReadQuadlet(OverTemperatureStatus::kRegister));
}

void Device::SetOverTemperatureMonitorEnable(bool enable)
{
    CVynUSB3::Lock lock = Lock(true);
    RequireOverTemperatureMonitor();
    if (enable)
        temperatureMonitor_.Start();
    else
        temperatureMonitor_.Stop();
}

bool Device::GetOverTemperatureMonitorEnable()
{
    CVynUSB3::Lock lock = Lock(true);
    RequireOverTemperatureMonitor();
    return temperatureMonitor_.IsRunning();
}

std::optional<CVynUSB3::Lock> Device::TryLockDevice(uint32_t ms)
{
    // The wait's own hold is handed to a lock object: the object takes the device lock again and
    // the wait's hold is then released, so exactly one hold stays with the returned lock. A
    // timeout returns an empty optional without taking anything.
    if (!deviceLock_.Wait(ms))
        return std::nullopt;
    // Hand the take over to a lock object, which releases it.
    std::optional<CVynUSB3::Lock> lock;
    try {
        lock.emplace(deviceLock_);
    } catch (...) {
        // If building the lock object fails, the wait's hold is released before the error goes on,
        // so no hold is left behind.
        deviceLock_.Release();
        throw;
    }
    deviceLock_.Release();
    return lock;
}

} // namespace CVynUSB3
