#pragma once

#include "platform/paint/Geometry.h"

#include <cstdint>
#include <vector>

namespace CVynUSB3::Platform {

// Which source column (or row) each destination column (or row) of a
// nearest-neighbour scale takes: source start + floor(offset x source
// length / destination length), the rule cv::INTER_NEAREST follows too.
class NearestAxis {
public:
    NearestAxis(int32_t destinationStart, int32_t destinationLength, int32_t sourceStart,
                int32_t sourceLength) noexcept
        : destinationStart_(destinationStart), destinationLength_(destinationLength), sourceStart_(sourceStart),
          sourceLength_(sourceLength)
    {
    }

    int32_t SourceOf(int32_t destination) const noexcept
    {
        const int64_t offset = static_cast<int64_t>(destination) - destinationStart_;
        return sourceStart_ + static_cast<int32_t>(offset * sourceLength_ / destinationLength_);
    }

    // The source index of every destination index in [first, last), times
    // `scale`; stepped without a division per entry.
    std::vector<uint32_t> Table(int32_t first, int32_t last, uint32_t scale) const
    {
        std::vector<uint32_t> table(static_cast<size_t>(last - first));
        if (table.empty())
            return table;
        const int64_t length = destinationLength_;
        const int64_t step = sourceLength_ / length;
        const int64_t stepRest = sourceLength_ % length;
        const int64_t offset = static_cast<int64_t>(first) - destinationStart_;
        int64_t source = sourceStart_ + offset * sourceLength_ / length;
        int64_t rest = offset * sourceLength_ % length;
        for (uint32_t& entry : table) {
            entry = static_cast<uint32_t>(source) * scale;
            source += step;
            rest += stepRest;
            if (rest >= length) {
                rest -= length;
                ++source;
            }
        }
        return table;
    }

private:
    int32_t destinationStart_;
    int32_t destinationLength_;
    int32_t sourceStart_;
    int32_t sourceLength_;
};

// True when r lies wholly inside (0, 0, width, height).
inline bool Inside(const Rect& r, int32_t width, int32_t height) noexcept
{
    return Intersect(r, Rect{0, 0, width, height}) == r;
}

} // namespace CVynUSB3::Platform
