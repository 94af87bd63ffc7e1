/*
 * Builds control-channel faults and keeps the pending ones in one list under a mutex, which the
 * responder consults once per request through Take. The same mutex guards a release counter:
 * ReleaseLateAnswers bumps it and wakes every WaitToAnswer early. Each factory starts from Of, so
 * its other fields keep their declared defaults.
 */
#include "sim/ControlFaults.h"

namespace CVynUSB3::Sim {

ControlFault ControlFault::LateAnswer(std::chrono::milliseconds delay)
{
    ControlFault fault = Of(Kind::LateAnswer);
    fault.delay = delay;
    return fault;
}

ControlFault ControlFault::WrongTcode(uint8_t tcode)
{
    ControlFault fault = Of(Kind::WrongTcode);
    fault.tcode = tcode;
    return fault;
}

ControlFault ControlFault::WrongLength(int32_t change)
{
    ControlFault fault = Of(Kind::WrongLength);
    fault.lengthChange = change;
    return fault;
}

ControlFault ControlFault::ErrorCode(uint8_t rcode)
{
    ControlFault fault = Of(Kind::ErrorCode);
    fault.rcode = rcode;
    return fault;
}

void ControlFaults::Add(ControlFault fault)
{
    std::lock_guard lock(mutex_);
    faults_.push_back(fault);
}

void ControlFaults::Clear()
{
    std::lock_guard lock(mutex_);
    faults_.clear();
}

size_t ControlFaults::GetPendingCount() const
{
    std::lock_guard lock(mutex_);
    return faults_.size();
}

// Faults are tried in the order they were added. A fault whose set address or port differs is
// passed over and its skip is left untouched. A match with skip above zero uses up one skip and
// lets this request through unharmed. For example, OnNth(3) stores skip 2, so the third matching
// request gets the fault.
std::optional<ControlFault> ControlFaults::Take(uint32_t address, uint32_t port)
{
    std::lock_guard lock(mutex_);
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if ((it->address && *it->address != address) || (it->port && *it->port != port))
            continue;
        if (it->skip > 0) {
            --it->skip;
            continue;
        }
        ControlFault fault = *it;
        // A times of 1 removes the fault, a larger count is lowered by one, and 0 keeps the fault
        // for good. The fault was copied before the erase, and the loop returns at once.
        if (it->times == 1)
            faults_.erase(it);
        else if (it->times > 1)
            --it->times;
        return fault;
    }
    return std::nullopt;
}

void ControlFaults::ReleaseLateAnswers()
{
    std::lock_guard lock(mutex_);
    ++releases_;
    released_.notify_all();
}

bool ControlFaults::WaitToAnswer(std::chrono::milliseconds delay, std::stop_token stop)
{
    std::unique_lock lock(mutex_);
    // The counter is read before waiting, so only a release after this point ends the wait early.
    const uint64_t seen = releases_;
    released_.wait_for(lock, stop, delay, [&] { return releases_ != seen; });
    // A timeout and a release both return true; only a stop gives false.
    return !stop.stop_requested();
}

} // namespace CVynUSB3::Sim
