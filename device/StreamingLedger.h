#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace CVynUSB3 {

class Device;

// A camera as the ledger knows it: the product ID and serial number of its
// master port (serial numbers compared without regard to case).
struct StreamedCamera {
    uint16_t productId = 0;
    std::wstring serialNumber;
};

// Whose streaming bit (0xF0F00614 bit 31) a camera keeps, as far as this
// process can tell. A camera's bit is shared by every connection that opens
// it; inside one process the library knows which of its live connections
// switched a camera on and not yet off (a claim), and which left a camera's
// bit on because their stop could not reach it (a note). A note lets its
// connection switch the bit off later as its own, but never while another
// connection of this process has claimed the camera; a claim voids every
// note on that camera, since the bit is then the claimant's.
//
// One per device registry. Its lock is a leaf, taken under the device lock.
class StreamingLedger {
public:
    // The device's acquisition is about to switch the camera on: false when
    // another device of this process has claimed it and not let go; else
    // the claim is recorded and every note on the camera goes.
    bool Claim(const Device& device, const StreamedCamera& camera);
    // The device's acquisition ended (its claims go), whether or not the
    // camera followed the switch-off.
    void Release(const Device& device) noexcept;
    // Whether a device other than this one has claimed the camera.
    bool ClaimedByAnother(const Device& device, const StreamedCamera& camera) const;

    // The device's stop could not switch the camera off.
    void Note(const Device& device, const StreamedCamera& camera);
    bool HasNote(const Device& device, const StreamedCamera& camera) const;
    // The bit was switched off or found clear: the note is spent.
    void DropNote(const Device& device, const StreamedCamera& camera) noexcept;

    // The device goes: its claims and notes with it.
    void Forget(const Device& device) noexcept;

private:
    struct Entry {
        const Device* device;
        StreamedCamera camera;
    };
    static bool Matches(const Entry& entry, const StreamedCamera& camera);

    mutable std::mutex mutex_;
    std::vector<Entry> claims_;
    std::vector<Entry> notes_;
};

} // namespace CVynUSB3
