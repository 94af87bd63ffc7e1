#pragma once

#include "device/IMessenger.h"

#include <cstddef>
#include <cstdint>

namespace CVynUSB3 {

// Register access to a block whose base address is only known at run time:
// every address is taken relative to the offset (32-bit wrap-around) and
// passed to the inner messenger, which does the work with its own locks and
// messages. The forms with `absolute` pass an address through unchanged on
// request. The offset is a plain field: set it before other threads use the
// messenger.
class OffsetMessenger : public IMessenger {
public:
    // The inner messenger is not owned and must outlive this one.
    OffsetMessenger(IMessenger& inner, uint32_t offset) noexcept : inner_(&inner), offset_(offset) {}

    [[nodiscard]] CVynUSB3::Lock Lock(bool throwIfClosed) override { return inner_->Lock(throwIfClosed); }
    [[nodiscard]] CVynUSB3::Lock LockTransactions(bool throwIfClosed) override
    {
        return inner_->LockTransactions(throwIfClosed);
    }
    bool IsOpen() override { return inner_->IsOpen(); }
    bool HoldsBusyMarker() override { return inner_->HoldsBusyMarker(); }
    void NoteStreamingLeftOn() noexcept override { inner_->NoteStreamingLeftOn(); }
    bool HasStreamingLeftOn() override { return inner_->HasStreamingLeftOn(); }
    void DropStreamingLeftOn() noexcept override { inner_->DropStreamingLeftOn(); }
    bool OwnsStreamingBit() override { return inner_->OwnsStreamingBit(); }
    bool ClaimStreaming() override { return inner_->ClaimStreaming(); }
    void ReleaseStreaming() noexcept override { inner_->ReleaseStreaming(); }
    uint64_t GetBootStatus() override { return inner_->GetBootStatus(); }
    String GetVersion() override { return inner_->GetVersion(); }
    uint16_t GetRevision() override { return inner_->GetRevision(); }
    uint32_t GetMaxReadBlockBytes() override { return inner_->GetMaxReadBlockBytes(); }
    uint32_t GetMaxWriteBlockBytes() override { return inner_->GetMaxWriteBlockBytes(); }

    void WriteQuadlet(uint32_t address, uint32_t value) override { WriteQuadlet(address, value, false); }
    void WriteBlock(uint32_t address, const uint8_t* source, size_t bytes) override
    {
        WriteBlock(address, source, bytes, false);
    }
    uint32_t ReadQuadlet(uint32_t address) override { return ReadQuadlet(address, false); }
    void ReadBlock(uint8_t* destination, uint32_t address, size_t bytes) override
    {
        ReadBlock(destination, address, bytes, false);
    }
    using IMessenger::ReadBlock;
    using IMessenger::WriteBlock;

    void SetOffset(uint32_t offset) noexcept { offset_ = offset; }
    uint32_t GetOffset() const noexcept { return offset_; }

    void WriteQuadlet(uint32_t address, uint32_t value, bool absolute);
    void WriteBlock(uint32_t address, const uint8_t* source, size_t bytes, bool absolute);
    uint32_t ReadQuadlet(uint32_t address, bool absolute);
    void ReadBlock(uint8_t* destination, uint32_t address, size_t bytes, bool absolute);

    template <RegisterBlockElement T>
    void WriteBlock(uint32_t address, const Array<T>& values, bool absolute)
    {
        WriteBlock(address, reinterpret_cast<const uint8_t*>(values.Data()), values.Count() * sizeof(T), absolute);
    }

    template <RegisterBlockElement T>
    Array<T> ReadBlock(uint32_t address, size_t count, bool absolute)
    {
        if (count == 0)
            throw InvalidOperationException(L"Array bound exceeded.");
        Array<T> values(count);
        ReadBlock(reinterpret_cast<uint8_t*>(values.Data()), address, count * sizeof(T), absolute);
        return values;
    }

private:
    uint32_t Resolve(uint32_t address, bool absolute) const noexcept
    {
        return absolute ? address : address + offset_;
    }

    IMessenger* inner_;
    uint32_t offset_;
};

} // namespace CVynUSB3
