/*
 * Maps each public feature id to its settings-file name and its inquiry index, and the two need
 * not match: Luma, id 11, reads inquiry index 32.
 */
#include "controls/FeatureTable.h"

#include "core/Exception.h"

#include <array>

namespace CVynUSB3::FeatureTable {

namespace {

constexpr std::array<Entry, kFeatureCount> kEntries = {{
    {L"Brightness", 0},
    {L"Contrast", 1},
    {L"Sharpness", 2},
    {L"WhiteBalance", 3},
    {L"Hue", 4},
    {L"Saturation", 5},
    {L"Gamma", 6},
    {L"Shutter", 7},
    {L"Gain", 8},
    {L"AutoExposureLimit", 9},
    {L"AutoExposureRef", 10},
    {L"Luma", 32},
    {L"LutIndex", 29},
    {L"DigitalGain", 15},
    {L"CDSGain", 17},
    {L"Temperature", 11},
    {L"HighResShutter", 33},
    {L"ShutterResolution", 34},
    {L"HighResFramePeriod", 35},
    {L"HighResLinePeriod", 36},
    {L"MaxFullWellCapacity", 19},
    {L"EdgeDetectionThreshold", 20},
    {L"WhiteBalanceRed", 21},
    {L"WhiteBalanceGreen", 22},
    {L"WhiteBalanceBlue", 23},
    {L"VirtualAngle", 16},
    {L"PolarizedSaturationThresholds", 24},
}};

} // namespace

// Never throws: an id past the table yields an empty name with kNoInquiryIndex, where Get throws
// "Invalid Feature id." instead.
Entry Find(uint32_t featureId) noexcept
{
    if (featureId >= kFeatureCount)
        return {L"", kNoInquiryIndex};
    return kEntries[featureId];
}

Feature FromId(uint32_t featureId)
{
    // Only the low byte is kept, so 0x105 names feature 5 and the higher bits are ignored before
    // the range check.
    const uint32_t id = featureId & 0xFFu;
    if (id >= kFeatureCount)
        throw ArgumentException::FromSentence(L"Invalid Feature id.");
    return static_cast<Feature>(id);
}

Entry Get(uint32_t featureId)
{
    if (featureId >= kFeatureCount)
        throw ArgumentException::FromSentence(L"Invalid Feature id.");
    return kEntries[featureId];
}

} // namespace CVynUSB3::FeatureTable
