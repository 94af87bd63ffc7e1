#pragma once

#include <cstdint>

namespace CVynUSB3 {

// How a feature keeps its value: the two presence bits (31..30) of its
// inquiry word.
class ControlPresence {
public:
    enum Id : uint32_t {
        Absent = 0,
        // Only a float in the absolute-value block: a float control.
        AbsoluteOnly = 1,
        // An integer in bits 11..0 of the control word.
        Integer = 2,
        // An integer held as a whole quadlet in the absolute-value block.
        IntegerAndAbsolute = 3,
    };
    static constexpr uint32_t kIdCount = 4;

    constexpr ControlPresence() noexcept = default;
    constexpr ControlPresence(Id id) : id_(Checked(id)) {}
    // Ids of 4 or more raise the argument error "Invalid ControlPresence id.".
    explicit constexpr ControlPresence(uint32_t id) : id_(Checked(id)) {}

    // The presence bits of an inquiry word.
    static constexpr ControlPresence FromInquiryWord(uint32_t word) noexcept
    {
        return ControlPresence(static_cast<Id>(word >> 30));
    }

    constexpr uint32_t GetId() const noexcept { return id_; }
    constexpr bool IsPresent() const noexcept { return id_ != Absent; }
    constexpr bool IsFloat() const noexcept { return id_ == AbsoluteOnly; }

    friend constexpr bool operator==(ControlPresence a, ControlPresence b) noexcept { return a.id_ == b.id_; }

private:
    static constexpr uint32_t Checked(uint32_t id)
    {
        if (id >= kIdCount)
            ThrowInvalidId();
        return id;
    }
    [[noreturn]] static void ThrowInvalidId();

    uint32_t id_ = Absent;
};

} // namespace CVynUSB3
