/*
 * Finds how a sensor's coefficient array lies in one calibration region. The name selects a layout
 * from a fixed table, and the count is checked against what that layout holds. The result is a
 * list of runs that tells the caller which sensor words go to which byte offsets.
 */
#include "calibration/CalibrationLayout.h"

#include "core/Exception.h"

#include <array>
#include <string_view>

namespace CVynUSB3 {

namespace {

enum class CalibrationLayoutKind { OneRun, TwoHalves, EvenOddBlocks };

struct CalibrationSensor {
    std::wstring_view name;
    CalibrationLayoutKind layout;
};

constexpr std::array<CalibrationSensor, 10> kCalibrationSensors{{
    {L"QX2K7", CalibrationLayoutKind::OneRun},
    {L"QX4K7", CalibrationLayoutKind::OneRun},
    {L"QX2x4K7", CalibrationLayoutKind::OneRun},
    {L"QX2x4K7C", CalibrationLayoutKind::OneRun},
    {L"G14714-1024", CalibrationLayoutKind::OneRun},
    {L"G14714-512", CalibrationLayoutKind::OneRun},
    {L"QX2x2K7", CalibrationLayoutKind::TwoHalves},
    {L"QX2x2K7C", CalibrationLayoutKind::TwoHalves},
    {L"QX4K35", CalibrationLayoutKind::EvenOddBlocks},
    {L"QX8K35", CalibrationLayoutKind::EvenOddBlocks},
}};

constexpr size_t kCalRegionWords = kCalibrationRegionBytes / 2;
constexpr size_t kCalHalfBytes = kCalibrationRegionBytes / 2;
constexpr size_t kCalBlockWords = 4096;
constexpr size_t kCalBlockBytes = 4096;

[[noreturn]] void RefuseCalibrationSensor()
{
    throw InvalidOperationException(L"Unsupported sensor.");
}

} // namespace

std::vector<CalibrationRun> CalibrationLayoutRuns(const String& sensorName, size_t count)
{
    if (sensorName.IsEmpty())
        throw InvalidOperationException(L"Sensor name information unavailable.");
    const std::wstring_view name(sensorName.CStr());
    const CalibrationSensor* sensor = nullptr;
    // The names in the table are distinct, so the loop finds at most one match.
    for (const CalibrationSensor& known : kCalibrationSensors)
        if (known.name == name)
            sensor = &known;
    if (sensor == nullptr)
        RefuseCalibrationSensor();

    std::vector<CalibrationRun> runs;
    switch (sensor->layout) {
    case CalibrationLayoutKind::OneRun:
        // The region holds 8192 words.
        if (count > kCalRegionWords)
            RefuseCalibrationSensor();
        runs.push_back({0, 1, count, 0});
        break;
    case CalibrationLayoutKind::TwoHalves: {
        // With an odd count the second half takes the extra word: 4097 words give runs of 2048 and
        // 2049, the second from byte 8192. Each half holds at most 4096 words.
        const size_t first = count / 2;
        if (count - first > kCalHalfBytes / 2)
            RefuseCalibrationSensor();
        runs.push_back({0, 1, first, 0});
        runs.push_back({first, 1, count - first, static_cast<uint32_t>(kCalHalfBytes)});
        break;
    }
    case CalibrationLayoutKind::EvenOddBlocks: {
        // Block b's odd words share the place of block b + 2's even words:
        // two blocks fill the region.
        const size_t blocks = count / kCalBlockWords;
        if (blocks > 2)
            RefuseCalibrationSensor();
        for (size_t b = 0; b < blocks; ++b) {
            // Block 1 puts words 4096, 4098, … at byte 4096 and words 4097, 4099, … at byte 12288,
            // with 2048 words in each run.
            runs.push_back({kCalBlockWords * b, 2, kCalBlockWords / 2, static_cast<uint32_t>(kCalBlockBytes * b)});
            runs.push_back({kCalBlockWords * b + 1, 2, kCalBlockWords / 2, static_cast<uint32_t>(kCalBlockBytes * (b + 2))});
        }
        break;
    }
    }
    return runs;
}

} // namespace CVynUSB3
