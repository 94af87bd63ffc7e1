#pragma once

#include <cstdint>

namespace CVynUSB3::Testing {

// Allocations made by the whole process so far (support/AllocationCounter.cpp
// must be linked into the test program).
uint64_t CountedAllocations() noexcept;

} // namespace CVynUSB3::Testing
