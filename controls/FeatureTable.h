#pragma once

#include "controls/Feature.h"

#include <cstdint>

namespace CVynUSB3::FeatureTable {

// The public feature ids with the names used in messages and XML, and the
// inquiry index that places each feature's registers.
struct Entry {
    const wchar_t* name;
    uint8_t inquiryIndex;

    // The feature's bit in the 64-bit presence mask: bit (63 - index); 0
    // for the index of no feature.
    constexpr uint64_t PresenceBit() const noexcept
    {
        return inquiryIndex < 64 ? 1ull << (63 - inquiryIndex) : 0;
    }
};

inline constexpr uint32_t kFeatureCount = 27;
inline constexpr uint8_t kNoInquiryIndex = 0xFF;

// An id outside the table gives the empty name and index 0xFF.
Entry Find(uint32_t featureId) noexcept;

// A feature id as a caller hands it: only its low 8 bits count; raises the
// argument error "Invalid Feature id." (the whole message) when they name
// no feature.
Feature FromId(uint32_t featureId);

// The same for an id that must name a feature: one outside the table raises
// ArgumentException "Invalid Feature id.".
Entry Get(uint32_t featureId);

} // namespace CVynUSB3::FeatureTable
