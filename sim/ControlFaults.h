#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

namespace CVynUSB3::Sim {

// One fault of the control channel, for the next matching request(s).
struct ControlFault {
    enum class Kind {
        NoAnswer,    // the request is carried out, the answer is lost
        LateAnswer,  // the answer waits for ReleaseLateAnswers or the delay
        WrongLabel,  // the answer carries the next label
        WrongTcode,  // the answer carries `tcode`
        WrongLength, // the answer grows (zero bytes) or shrinks by `lengthChange`
        ErrorCode,   // the camera refuses with `rcode`, changing nothing
        Unplug,      // the camera is unplugged before it answers
    };

    Kind kind = Kind::NoAnswer;
    std::optional<uint32_t> address; // any address when empty
    std::optional<uint32_t> port;    // any port when empty
    uint32_t times = 1;              // 0: every matching request from now on
    uint32_t skip = 0;               // matching requests that pass unharmed first
    std::chrono::milliseconds delay{10000};
    int32_t lengthChange = 0;
    uint8_t tcode = 0;
    uint8_t rcode = 0;

    static ControlFault Of(Kind kind)
    {
        ControlFault fault;
        fault.kind = kind;
        return fault;
    }
    static ControlFault NoAnswer() { return Of(Kind::NoAnswer); }
    static ControlFault LateAnswer(std::chrono::milliseconds delay = std::chrono::seconds(10));
    static ControlFault WrongLabel() { return Of(Kind::WrongLabel); }
    static ControlFault WrongTcode(uint8_t tcode);
    static ControlFault WrongLength(int32_t change);
    static ControlFault ErrorCode(uint8_t rcode);
    static ControlFault Unplug() { return Of(Kind::Unplug); }

    ControlFault& At(uint32_t registerAddress)
    {
        address = registerAddress;
        return *this;
    }
    ControlFault& OnPort(uint32_t portIndex)
    {
        port = portIndex;
        return *this;
    }
    ControlFault& Times(uint32_t count)
    {
        times = count;
        return *this;
    }
    ControlFault& Always() { return Times(0); }
    // Strikes the n-th matching request from now on (1: the next one).
    ControlFault& OnNth(uint32_t n)
    {
        skip = n > 0 ? n - 1 : 0;
        return *this;
    }
};

// The faults waiting to be applied, in the order they were added; a
// request takes the first that matches it.
class ControlFaults {
public:
    void Add(ControlFault fault);
    void Clear();
    size_t GetPendingCount() const;
    std::optional<ControlFault> Take(uint32_t address, uint32_t port);

    // Sends every answer that a LateAnswer fault holds back now.
    void ReleaseLateAnswers();
    // Waits for the next release, the delay or a stop; false on a stop.
    bool WaitToAnswer(std::chrono::milliseconds delay, std::stop_token stop);

private:
    mutable std::mutex mutex_;
    std::condition_variable_any released_;
    std::vector<ControlFault> faults_;
    uint64_t releases_ = 0;
};

} // namespace CVynUSB3::Sim
