#pragma once

#include "core/Array.h"
#include "core/String.h"

#include <cstddef>
#include <cstdint>

namespace CVynUSB3 {

// One page-locked allocation: a header area followed by the payload, with a
// write cursor for sequential appends and slot writes for packets that name
// their own place. Bytes written are counted, not positions: a duplicated
// packet counts again, so a part is full once the count reaches its size.
class BasicBuffer {
public:
    // Marks a port whose counter has not seen a packet since the last Reset;
    // the first counter widens to slot 0 (or -1 for 65535).
    static constexpr uint32_t kNoPacketCounter = 0xFFFFFFFF;

    BasicBuffer(size_t payloadSize, size_t headerSize);
    // The header area is sized to hold the given bytes.
    BasicBuffer(size_t payloadSize, const Array<uint8_t>& headerBytes);
    // The same sizes and header bytes; deep also copies the payload, the bytes
    // written and the cursor, else the payload starts empty. Packet counters
    // are not copied.
    BasicBuffer(const BasicBuffer& source, bool deep);
    BasicBuffer(const BasicBuffer&) = delete;
    BasicBuffer& operator=(const BasicBuffer&) = delete;
    virtual ~BasicBuffer();

    // Becomes a deep copy of the source (sizes, header, payload, bytes
    // written, cursor). The allocation is kept when its size already fits the
    // source's, so a frame that takes another's part every time allocates
    // nothing; otherwise it is replaced, and a failed allocation leaves this
    // buffer as it was. Packet counters are kept.
    void CopyFrom(const BasicBuffer& source);

    // Copies at most the room left (payload size less bytes written) at the
    // cursor and advances it; returns the bytes copied.
    virtual size_t Append(const void* bytes, size_t n);
    // Fills from the cursor to the payload end; returns the bytes filled.
    virtual size_t FillRemaining(uint8_t value);
    // Copies n bytes to slot `index` (offset n x index), cut at the payload
    // end; a negative slot or one that starts at or past the end writes
    // nothing. The cursor does not move.
    virtual size_t WriteAt(const void* bytes, size_t n, int64_t index);
    // Fills from the start of slot `index` (offset n x index) to the payload
    // end; a negative slot or one past the end fills nothing.
    virtual size_t FillAt(uint8_t value, size_t n, int64_t index);
    // Cursor to the payload start, nothing written, every packet counter unseen.
    virtual void Reset();
    virtual bool IsFull() const;
    // Header and payload to a file, created or truncated. A file that cannot
    // be created or completely written raises a system error.
    virtual void Save(const String& path) const;

    // Header and payload (withHeader) or the payload alone, into caller memory.
    void CopyTo(void* destination, bool withHeader) const;
    Array<uint8_t> ToArray(bool withHeader) const;

    // Widens a port's 16-bit packet counter against the last one seen on that
    // port: a smaller value means the counter wrapped. The table grows to the
    // port on demand. Read as signed, the result is the packet's slot.
    // Inline: frame assembly calls it for every packet.
    uint32_t ExtendPacketCounter(uint8_t port, uint16_t counter)
    {
        if (port >= packetCounters_.Count())
            GrowPacketCounters(port);
        uint32_t& last = packetCounters_.Data()[port];
        uint32_t high = last >> 16;
        if (counter < (last & 0xFFFFu))
            high = (high + 1) & 0xFFFFu;
        last = (high << 16) | counter;
        return last;
    }
    const Array<uint32_t>& GetPacketCounters() const noexcept { return packetCounters_; }

    size_t GetHeaderSize() const noexcept { return headerSize_; }
    size_t GetPayloadSize() const noexcept { return payloadSize_; }
    size_t GetSize() const noexcept { return headerSize_ + payloadSize_; }
    uint8_t* GetBase() noexcept { return base_; }
    const uint8_t* GetBase() const noexcept { return base_; }
    uint8_t* GetPayload() noexcept { return payload_; }
    const uint8_t* GetPayload() const noexcept { return payload_; }
    const uint8_t* GetCursor() const noexcept { return cursor_; }
    uint64_t GetBytesWritten() const noexcept { return bytesWritten_; }

private:
    // The table grows to the port, new entries unseen.
    void GrowPacketCounters(uint8_t port);
    // The payload offset of slot `index` of n bytes, or the payload size when
    // the slot is negative or starts at or past the end.
    size_t SlotOffset(size_t n, int64_t index) const noexcept;

    Array<uint32_t> packetCounters_;
    size_t headerSize_;
    size_t payloadSize_;
    uint8_t* base_ = nullptr;
    uint8_t* payload_ = nullptr;
    uint8_t* cursor_ = nullptr;
    uint64_t bytesWritten_ = 0;
};

} // namespace CVynUSB3
