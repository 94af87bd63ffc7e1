#pragma once

#include <cstdint>
#include <mutex>

namespace CVynUSB3 {

// A process-wide set-up shared by counted references: the first reference
// does the work, the last release undoes it. It is built at compile time, so
// any code may take a reference whatever the order in which the library's
// static objects are built.
class CountedSetUp {
public:
    using Start = void (*)();
    using Stop = void (*)() noexcept;

    constexpr CountedSetUp(Start start, Stop stop) noexcept : start_(start), stop_(stop) {}
    CountedSetUp(const CountedSetUp&) = delete;
    CountedSetUp& operator=(const CountedSetUp&) = delete;

    // The first reference runs the start; when it raises, nothing is counted
    // and the error passes on, so the next reference tries again.
    void AddReference();
    // The last release runs the stop. A release without a reference is ignored.
    void Release() noexcept;
    uint32_t GetCount() const noexcept;

private:
    Start start_;
    Stop stop_;
    mutable std::mutex mutex_;
    uint32_t count_ = 0;
};

// One reference, held from construction to destruction.
class SetUpReference {
public:
    explicit SetUpReference(CountedSetUp& setUp) : setUp_(setUp) { setUp_.AddReference(); }
    ~SetUpReference() { setUp_.Release(); }
    SetUpReference(const SetUpReference&) = delete;
    SetUpReference& operator=(const SetUpReference&) = delete;

private:
    CountedSetUp& setUp_;
};

} // namespace CVynUSB3
