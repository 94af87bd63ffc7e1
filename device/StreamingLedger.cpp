/*
 * Keeps two lists of (device, camera) entries, claims and notes, under one mutex that each method
 * holds for its whole body. Matches compares the product ID and, through SameSerialNumber, the
 * serial number. Claims are checked across devices, while notes are looked up per device. A
 * successful Claim removes the notes of every device on that camera.
 */
#include "device/StreamingLedger.h"

#include "core/AllocationGuard.h"
#include "device/CameraList.h"

#include <algorithm>

namespace CVynUSB3 {

bool StreamingLedger::Matches(const Entry& entry, const StreamedCamera& camera)
{
    return entry.camera.productId == camera.productId &&
           SameSerialNumber(entry.camera.serialNumber, camera.serialNumber);
}

bool StreamingLedger::Claim(const Device& device, const StreamedCamera& camera)
{
    std::lock_guard lock(mutex_);
    // The calling device's own claims never block it. Claiming again adds a second entry, and
    // Release removes them all.
    const bool another = std::any_of(claims_.begin(), claims_.end(), [&](const Entry& entry) {
        return entry.device != &device && Matches(entry, camera);
    });
    if (another)
        return false;
    GuardAllocation([&] { claims_.push_back(Entry{&device, camera}); });
    // Notes of every device are erased, the claimant's included, since the bit is now the
    // claimant's.
    std::erase_if(notes_, [&](const Entry& entry) { return Matches(entry, camera); });
    return true;
}

void StreamingLedger::Release(const Device& device) noexcept
{
    std::lock_guard lock(mutex_);
    std::erase_if(claims_, [&](const Entry& entry) { return entry.device == &device; });
}

bool StreamingLedger::ClaimedByAnother(const Device& device, const StreamedCamera& camera) const
{
    std::lock_guard lock(mutex_);
    return std::any_of(claims_.begin(), claims_.end(),
                       [&](const Entry& entry) { return entry.device != &device && Matches(entry, camera); });
}

void StreamingLedger::Note(const Device& device, const StreamedCamera& camera)
{
    std::lock_guard lock(mutex_);
    // A note is added once per device and camera; repeats do nothing.
    const bool noted = std::any_of(notes_.begin(), notes_.end(),
                                   [&](const Entry& entry) { return entry.device == &device && Matches(entry, camera); });
    if (!noted)
        GuardAllocation([&] { notes_.push_back(Entry{&device, camera}); });
}

bool StreamingLedger::HasNote(const Device& device, const StreamedCamera& camera) const
{
    std::lock_guard lock(mutex_);
    return std::any_of(notes_.begin(), notes_.end(),
                       [&](const Entry& entry) { return entry.device == &device && Matches(entry, camera); });
}

void StreamingLedger::DropNote(const Device& device, const StreamedCamera& camera) noexcept
{
    std::lock_guard lock(mutex_);
    std::erase_if(notes_, [&](const Entry& entry) { return entry.device == &device && Matches(entry, camera); });
}

void StreamingLedger::Forget(const Device& device) noexcept
{
    std::lock_guard lock(mutex_);
    std::erase_if(claims_, [&](const Entry& entry) { return entry.device == &device; });
    // Does what Release does, and also drops the device's notes.
    std::erase_if(notes_, [&](const Entry& entry) { return entry.device == &device; });
}

} // namespace CVynUSB3
