/*
 * Keeps the samples in a mutex-guarded ring that Add overwrites oldest first. Reset and GetMean
 * allocate, copy and sort outside the lock, so it is held only for a swap or a copy.
 */
#include "core/SampleStatistics.h"

#include "core/Lock.h"

#include <algorithm>

namespace CVynUSB3 {

SampleStatistics::SampleStatistics(size_t capacity, size_t window) : capacity_(capacity), window_(window)
{
    Reset(0.0);
}

void SampleStatistics::Reset(double value)
{
    Array<double> samples(capacity_);
    std::fill(samples.begin(), samples.end(), value);
    Lock lock(lock_);
    samples_ = std::move(samples);
    next_ = 0;
}

void SampleStatistics::Add(double value)
{
    Lock lock(lock_);
    samples_[next_] = value;
    next_ = (next_ + 1) % capacity_;
}

double SampleStatistics::GetMean()
{
    Array<double> copy;
    {
        Lock lock(lock_);
        copy = samples_;
    }
    const size_t n = copy.Count();
    if (window_ < capacity_)
        std::sort(copy.begin(), copy.end());
    // E.g. capacity 5, window 3, sorted {1, 2, 3, 4, 100}: first is 1, taken is 3, and the mean is
    // (2+3+4)/3 = 3, so the outlier drops out.
    const size_t first = n > window_ ? (n - window_) / 2 : 0;
    const size_t taken = std::min(n - first, window_);
    if (taken == 0)
        return 0.0;
    double sum = 0.0;
    for (size_t i = first; i < first + taken; ++i)
        sum += copy[i];
    return sum / static_cast<double>(taken);
}

} // namespace CVynUSB3
