/*
 * Polls the over-temperature status on a thread of its own. Start resets the stop signal and
 * copies the period before starting the thread. Run takes a first reading as a baseline, then
 * polls each period and raises the event only when the status differs from the previous reading.
 * Stop sets the signal and joins the thread, and control_ orders Start, Stop and IsRunning.
 */
#include "device/TempMonitor.h"

#include "core/Runnable.h"

namespace CVynUSB3 {

TempMonitor::TempMonitor(IDevice* device, IOverTemperatureSensor& sensor)
    : sensor_(sensor), thread_(Delegate<TempMonitor>(this, &TempMonitor::Run), kThreadPriorityNormal, L"Unnamed"),
      event_(device)
{
}

TempMonitor::~TempMonitor()
{
    try {
        Stop();
    } catch (...) {
        // Going away: the thread is let go with its stop asked for at worst.
    }
}

void TempMonitor::SetPollPeriod(std::chrono::milliseconds period)
{
    std::lock_guard control(control_);
    periodMs_ = static_cast<uint32_t>(period.count());
}

void TempMonitor::Start()
{
    std::lock_guard control(control_);
    if (thread_.IsRunning())
        return;
    stop_.Reset();
    // The thread reads only runPeriodMs_, so a SetPollPeriod made while it runs waits for the next
    // Start.
    runPeriodMs_ = periodMs_;
    thread_.Start();
    event_.Enable();
}

bool TempMonitor::IsRunning()
{
    std::lock_guard control(control_);
    return thread_.IsRunning();
}

void TempMonitor::Stop()
{
    std::lock_guard control(control_);
    if (thread_.IsRunning()) {
        stop_.Set();
        thread_.Join(kInfiniteWait);
    }
    // Also after a thread that ended by itself: the event is enabled only
    // while the monitor runs.
    event_.Disable();
}

void TempMonitor::Run()
{
    // The first reading only sets the baseline and raises no event.
    std::optional<OverTemperatureStatus::Id> last = Poll();
    if (!last)
        return;
    // Wait returns true once stop_ is set, which ends the loop; otherwise it times out after the
    // period, 2222 ms by default.
    while (!stop_.Wait(runPeriodMs_)) {
        const std::optional<OverTemperatureStatus::Id> current = Poll();
        if (!current)
            return;
        if (*current != *last) {
            event_.Raise(*current);
            last = current;
        }
    }
}

std::optional<OverTemperatureStatus::Id> TempMonitor::Poll() noexcept
{
    try {
        std::optional<CVynUSB3::Lock> lock;
        // Each try waits up to 20 ms for the lock, and Wait(0) checks for a stop between tries
        // without blocking.
        while (!(lock = sensor_.TryLockDevice(kLockSliceMs))) {
            if (stop_.Wait(0))
                return std::nullopt;
        }
        // The lock stays held in the optional until the read returns.
        return sensor_.GetOverTemperatureStatus();
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace CVynUSB3
