#pragma once

#include "core/Array.h"
#include "core/Exception.h"
#include "core/Lock.h"
#include "core/String.h"

#include <concepts>
#include <cstddef>
#include <cstdint>

namespace CVynUSB3 {

// The element types that register blocks are read and written as. Their
// bytes travel unchanged, so on this little-endian host a quadlet of an
// array is the register value at its address.
template <class T>
concept RegisterBlockElement = std::same_as<T, uint8_t> || std::same_as<T, uint16_t> || std::same_as<T, uint32_t>;

// Register access to a camera: every part that touches the camera goes
// through one of these. Addresses are register addresses in the camera's
// 32-bit space.
//
// The transactions and the queries from GetBootStatus to
// GetMaxWriteBlockBytes take the device lock with the closed-check: on a
// closed camera they raise InvalidOperationException "Camera not
// connected.". The device lock is re-entrant, so an operation that holds it
// (every configuration operation does) calls these freely.
class IMessenger {
public:
    virtual ~IMessenger() = default;

    // Takes the device lock, waiting without limit, and hands it over held.
    // With throwIfClosed on a closed camera it is released again and
    // InvalidOperationException "Camera not connected." raised.
    [[nodiscard]] virtual CVynUSB3::Lock Lock(bool throwIfClosed) = 0;
    // The same on the transaction mutex, which keeps a request and its
    // response together across processes. Take it inside the device lock.
    [[nodiscard]] virtual CVynUSB3::Lock LockTransactions(bool throwIfClosed) = 0;
    virtual bool IsOpen() = 0;
    // Whether this connection holds the open camera's busy marker (it was
    // opened with a try-open): no other try-open, in this process or
    // another, has the camera meanwhile.
    virtual bool HoldsBusyMarker() { return false; }
    // The camera's streaming bit (0xF0F00614 bit 31) is shared by every
    // connection to the camera. Inside one process the device's registry
    // tells whose it is: the connection whose acquisition switched it on
    // claims the camera until its acquisition ends; a connection whose stop
    // could not switch it off (the camera went away meanwhile, or did not
    // follow) keeps a note on the camera until the bit is switched off or
    // found clear, or another connection of the process claims the camera.
    //
    // This connection's acquisition could not switch the open camera off.
    virtual void NoteStreamingLeftOn() noexcept {}
    // Whether this connection keeps such a note on the open camera.
    virtual bool HasStreamingLeftOn() { return false; }
    // The open camera's bit was switched off or found clear: the note is spent.
    virtual void DropStreamingLeftOn() noexcept {}
    // Whether a streaming bit found on the open camera is this connection's
    // own to switch off: no other connection of this process has claimed
    // the camera, and this one holds its busy marker (no other try-open can
    // have started it) or keeps a note on it while no other party holds the
    // marker.
    virtual bool OwnsStreamingBit() { return HoldsBusyMarker(); }
    // Before this connection's acquisition switches the open camera on:
    // false when another connection of this process has claimed it; else
    // the claim is this connection's and every note on the camera goes.
    virtual bool ClaimStreaming() { return true; }
    // This connection's acquisition ended, whether or not the camera
    // followed the switch-off.
    virtual void ReleaseStreaming() noexcept {}

    // Bits 31..0 from 0xF0F00F24; bits 63..32 from 0xF0F00F28 when the
    // camera reports that register, else 0. Bit 62: the camera is acquiring.
    virtual uint64_t GetBootStatus() = 0;
    // The firmware version text read at open ("major.minor.build").
    virtual String GetVersion() = 0;
    // The revision read at open (bits 31..16 of 0xF0F00F48).
    virtual uint16_t GetRevision() = 0;
    // The largest block that fits one packet each way; a transaction never
    // splits a block, so callers cut larger areas into blocks of at most these sizes.
    virtual uint32_t GetMaxReadBlockBytes() = 0;
    virtual uint32_t GetMaxWriteBlockBytes() = 0;

    virtual void WriteQuadlet(uint32_t address, uint32_t value) = 0;
    // A null source or 0 bytes returns at once: no lock, no transaction.
    virtual void WriteBlock(uint32_t address, const uint8_t* source, size_t bytes) = 0;
    virtual uint32_t ReadQuadlet(uint32_t address) = 0;
    // A null destination or 0 bytes returns at once.
    virtual void ReadBlock(uint8_t* destination, uint32_t address, size_t bytes) = 0;

    // The raw block write with the array's bytes (count x element size).
    template <RegisterBlockElement T>
    void WriteBlock(uint32_t address, const Array<T>& values)
    {
        WriteBlock(address, reinterpret_cast<const uint8_t*>(values.Data()), values.Count() * sizeof(T));
    }

    // A new array of `count` elements filled by the raw block read; a count
    // of 0 raises InvalidOperationException "Array bound exceeded.".
    template <RegisterBlockElement T>
    Array<T> ReadBlock(uint32_t address, size_t count)
    {
        if (count == 0)
            throw InvalidOperationException(L"Array bound exceeded.");
        Array<T> values(count);
        ReadBlock(reinterpret_cast<uint8_t*>(values.Data()), address, count * sizeof(T));
        return values;
    }
};

} // namespace CVynUSB3
