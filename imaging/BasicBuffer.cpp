/*
 * Holds one page-locked block laid out as header bytes then payload, and tracks two separate
 * things about the payload: a cursor used by Append and FillRemaining, and a running count of
 * bytes written that every write path adds to, including WriteAt and FillAt, which leave the
 * cursor alone. IsFull compares that count with the payload size, so repeated writes can fill a
 * part early. Reset rewinds both and marks every packet counter unseen. The destructor frees
 * exactly headerSize_ + payloadSize_ bytes, so those two fields must always describe the current
 * block.
 */
#include "imaging/BasicBuffer.h"

#include "core/SystemError.h"
#include "imaging/LockedMemory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace CVynUSB3 {

namespace {

uint8_t* AllocateParts(size_t headerSize, size_t payloadSize)
{
    // Rejects a sum that would wrap before it reaches the allocator, e.g. a 54-byte header with a
    // payload of SIZE_MAX - 10.
    if (payloadSize > SIZE_MAX - headerSize)
        ThrowOutOfMemory();
    return static_cast<uint8_t*>(LockedMemory::Allocate(headerSize + payloadSize));
}

struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

} // namespace

// payload_ and cursor_ are derived from base_, which works because the class declares base_ before
// them; if the allocation throws, no object exists and the destructor never runs.
BasicBuffer::BasicBuffer(size_t payloadSize, size_t headerSize)
    : headerSize_(headerSize), payloadSize_(payloadSize), base_(AllocateParts(headerSize, payloadSize)),
      payload_(base_ + headerSize), cursor_(payload_)
{
}

BasicBuffer::BasicBuffer(size_t payloadSize, const Array<uint8_t>& headerBytes)
    : BasicBuffer(payloadSize, headerBytes.Count())
{
    if (headerBytes.Count() != 0)
        std::memcpy(base_, headerBytes.Data(), headerBytes.Count());
}

// Without deep, the delegated constructor's cursor at the payload start and zero bytes written
// stand, so the copy is an empty frame behind the source's header.
BasicBuffer::BasicBuffer(const BasicBuffer& source, bool deep)
    : BasicBuffer(source.payloadSize_, source.headerSize_)
{
    if (headerSize_ != 0)
        std::memcpy(base_, source.base_, headerSize_);
    if (!deep)
        return;
    if (payloadSize_ != 0)
        std::memcpy(payload_, source.payload_, payloadSize_);
    // The cursor is rebuilt from its offset, since the source's pointer points into the other
    // block.
    cursor_ = payload_ + (source.cursor_ - source.payload_);
    bytesWritten_ = source.bytesWritten_;
}

BasicBuffer::~BasicBuffer()
{
    LockedMemory::Free(base_, headerSize_ + payloadSize_);
}

void BasicBuffer::CopyFrom(const BasicBuffer& source)
{
    if (&source == this)
        return;
    if (GetSize() != source.GetSize()) {
        // Built before anything here changes, so an allocation that throws leaves this buffer
        // intact.
        BasicBuffer fresh(source, true);
        // Sizes are swapped along with base_, not just assigned, so fresh's destructor frees the
        // old block with the old block's size.
        std::swap(headerSize_, fresh.headerSize_);
        std::swap(payloadSize_, fresh.payloadSize_);
        std::swap(base_, fresh.base_);
        payload_ = base_ + headerSize_;
        cursor_ = payload_ + (source.cursor_ - source.payload_);
        bytesWritten_ = source.bytesWritten_;
        return; // the old allocation goes with `fresh`
    }
    // Equal totals need not mean an equal split: a 10 + 90 buffer copying a 20 + 80 one keeps its
    // block but moves payload_ to offset 20.
    headerSize_ = source.headerSize_;
    payloadSize_ = source.payloadSize_;
    payload_ = base_ + headerSize_;
    if (GetSize() != 0)
        std::memcpy(base_, source.base_, GetSize());
    cursor_ = payload_ + (source.cursor_ - source.payload_);
    bytesWritten_ = source.bytesWritten_;
}

size_t BasicBuffer::Append(const void* bytes, size_t n)
{
    // The count may pass the size when packets repeat; the room then is 0,
    // and it never exceeds what lies between the cursor and the payload end.
    const size_t end = static_cast<size_t>(cursor_ - payload_);
    // With 90 bytes counted on a 100-byte payload and the cursor at offset 40, the limits are n,
    // 10 and 60, so at most 10 bytes go in.
    const uint64_t room = bytesWritten_ >= payloadSize_ ? 0 : payloadSize_ - bytesWritten_;
    const size_t count = static_cast<size_t>(std::min<uint64_t>({n, room, payloadSize_ - end}));
    if (count != 0)
        std::memcpy(cursor_, bytes, count);
    cursor_ += count;
    bytesWritten_ += count;
    return count;
}

size_t BasicBuffer::FillRemaining(uint8_t value)
{
    // Bounded by the cursor only; the count is not capped by the room, so bytesWritten_ can pass
    // the payload size here as well.
    const size_t count = static_cast<size_t>(payload_ + payloadSize_ - cursor_);
    if (count != 0)
        std::memset(cursor_, value, count);
    cursor_ += count;
    bytesWritten_ += count;
    return count;
}

size_t BasicBuffer::SlotOffset(size_t n, int64_t index) const noexcept
{
    uint64_t offset = 0;
    // The product is formed in 64 bits with an overflow check, so a huge index cannot wrap into a
    // valid offset; n 1024 and index 3 give 3072, which on a 3072-byte payload is out of range and
    // returns 3072.
    if (index < 0 || __builtin_mul_overflow(static_cast<uint64_t>(n), static_cast<uint64_t>(index), &offset) ||
        offset >= payloadSize_)
        return payloadSize_;
    return static_cast<size_t>(offset);
}

size_t BasicBuffer::WriteAt(const void* bytes, size_t n, int64_t index)
{
    const size_t offset = SlotOffset(n, index);
    // An offset equal to the payload size gives a count of 0, which is how an out-of-range slot
    // writes nothing; a last slot shorter than n is cut.
    const size_t count = std::min(n, payloadSize_ - offset);
    if (count != 0)
        std::memcpy(payload_ + offset, bytes, count);
    bytesWritten_ += count;
    return count;
}

size_t BasicBuffer::FillAt(uint8_t value, size_t n, int64_t index)
{
    const size_t offset = SlotOffset(n, index);
    // Only the slot's start depends on n; the fill always runs to the payload end.
    const size_t count = payloadSize_ - offset;
    if (count != 0)
        std::memset(payload_ + offset, value, count);
    bytesWritten_ += count;
    return count;
}

void BasicBuffer::Reset()
{
    cursor_ = payload_;
    bytesWritten_ = 0;
    // The table keeps its length; only its entries are marked unseen.
    std::fill(packetCounters_.begin(), packetCounters_.end(), kNoPacketCounter);
}

bool BasicBuffer::IsFull() const
{
    return bytesWritten_ >= payloadSize_;
}

void BasicBuffer::Save(const String& path) const
{
    const std::string name = path.ToUtf8();
    // A save that fails says so: the caller must not take a missing or
    // short file for a saved frame.
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(name.c_str(), "wbe"));
    if (!file)
        throw SystemErrorException(L"Cannot save the buffer");
    // A short write throws while file still owns the handle, so the unique_ptr closes it on the
    // way out.
    if (GetSize() != 0 && std::fwrite(base_, 1, GetSize(), file.get()) != GetSize())
        throw SystemErrorException(L"Cannot save the buffer");
    // Buffered bytes reach the file only now.
    if (std::fclose(file.release()) != 0)
        throw SystemErrorException(L"Cannot save the buffer");
}

void BasicBuffer::CopyTo(void* destination, bool withHeader) const
{
    const uint8_t* from = withHeader ? base_ : payload_;
    const size_t count = withHeader ? GetSize() : payloadSize_;
    if (count != 0)
        std::memcpy(destination, from, count);
}

Array<uint8_t> BasicBuffer::ToArray(bool withHeader) const
{
    // Sized by the same choice CopyTo makes, so CopyTo fills it exactly.
    Array<uint8_t> bytes(withHeader ? GetSize() : payloadSize_);
    CopyTo(bytes.Data(), withHeader);
    return bytes;
}

void BasicBuffer::GrowPacketCounters(uint8_t port)
{
    const size_t known = packetCounters_.Count();
    // size_t{port} + 1 keeps port 255 from wrapping to 0: the table grows to 256 entries.
    packetCounters_.Resize(size_t{port} + 1);
    // Only entries from the old count on are marked unseen; counters already tracked keep their
    // values.
    std::fill(packetCounters_.begin() + known, packetCounters_.end(), kNoPacketCounter);
}

} // namespace CVynUSB3
