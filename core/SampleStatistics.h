#pragma once

#include "core/Array.h"
#include "core/Mutex.h"

#include <cstddef>

namespace CVynUSB3 {

// A ring of the last capacity samples. Its mean is taken over the middle
// window values (sorted) when the window is smaller than the ring, else over
// all of them.
class SampleStatistics {
public:
    SampleStatistics(size_t capacity, size_t window);

    // Fills the ring with value and starts over at its first slot.
    void Reset(double value);
    void Add(double value);
    // 0.0 for an empty ring or window.
    double GetMean();

private:
    Mutex lock_;
    Array<double> samples_;
    size_t capacity_;
    size_t window_;
    size_t next_ = 0;
};

} // namespace CVynUSB3
