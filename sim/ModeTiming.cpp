/*
 * Turns a mode's fixed figures and its applied settings into the limits the camera reports: the
 * packet-size range and the clamped packet size, the line-period range, the frame-rate range and
 * the frame period at the largest rate. One line count (rows × combiner size) feeds the readout
 * time, and one byte count feeds both the packet-size ceiling and the bandwidth limit on the rate.
 */
#include "sim/ModeTiming.h"

#include <algorithm>
#include <array>

namespace CVynUSB3::Sim {

uint32_t BitsPerPixel(uint8_t colorCoding)
{
    // Mono 8, YUV 4:1:1, YUV 4:2:2, YUV 4:4:4, RGB 24, Mono 16, RGB 48, signed
    // Mono 8, signed RGB 16, Raw 8, Raw 16, Mono 12, Raw 12, Float 32, BGR 24,
    // BGRA 32, ARGB 32, RGB 24 planar, and id 18.
    constexpr std::array<uint32_t, 19> bits{8, 12, 16, 24, 24, 16, 48, 8, 48, 8, 16, 12, 12, 32, 24, 32, 32, 24, 16};
    // Ids past the table's end get 16 bits, so an unknown coding still gives a nonzero frame size.
    return colorCoding < bits.size() ? bits[colorCoding] : 16;
}

ModeTimingLimits ComputeModeTiming(const VideoModeModel& figures, const ModeTimingInput& input)
{
    ModeTimingLimits limits;
    // A combiner size of 0 counts as 1; 64-bit products keep large sizes from overflowing.
    const uint64_t lines = uint64_t{input.sizeY} * std::max<uint32_t>(input.combinerSize, 1);
    const uint64_t frameBytes = uint64_t{input.sizeX} * lines * BitsPerPixel(input.colorCoding) / 8;

    limits.minimumPacketSize = figures.minimumPacketSize;
    // Rounds up: a 2000-byte frame needs 2 KiB.
    const uint64_t frameKiB = (frameBytes + 1023) / 1024;
    limits.maximumPacketSize = static_cast<uint16_t>(
        std::max<uint64_t>(figures.minimumPacketSize, std::min<uint64_t>(figures.maximumPacketSize, frameKiB)));
    limits.packetSize = std::clamp(input.packetSize, limits.minimumPacketSize, limits.maximumPacketSize);

    // Example: base 100 with 12 ADC bits gives 150; fewer than 8 bits count as 8.
    limits.minimumLinePeriod = figures.baseLinePeriod * std::max<uint32_t>(input.adcBits, 8) / 8;
    limits.maximumLinePeriod = std::max(figures.maximumLinePeriod, limits.minimumLinePeriod);

    const uint64_t overheadNs = uint64_t{figures.frameOverheadMicroseconds} * 1000 * (input.disableOverlap ? 2 : 1);
    // Line periods are in 10 ns units, hence ×10. Example: 480 lines × 150 × 10 = 720000 ns plus
    // 100 µs of overhead gives 820000 ns, about 1219.5 fps before the bandwidth limit and the cap.
    const uint64_t frameNs = lines * limits.minimumLinePeriod * 10 + overheadNs;
    // With no lines and no overhead there is no time limit, so the cap stands.
    double rate = frameNs == 0 ? figures.frameRateCap : 1e9 / static_cast<double>(frameNs);
    if (frameBytes != 0) {
        const double bytesPerSecond = double(limits.packetSize) * 1024.0 * figures.packetsPerSecond;
        rate = std::min(rate, bytesPerSecond / static_cast<double>(frameBytes));
    }
    limits.maximumFrameRate = static_cast<float>(std::min<double>(rate, figures.frameRateCap));
    limits.minimumFrameRate = std::min(figures.minimumFrameRate, limits.maximumFrameRate);
    // Truncates: 30 fps gives 33333 µs; a zero rate gives 0.
    limits.framePeriodMicroseconds =
        limits.maximumFrameRate > 0 ? static_cast<uint32_t>(1e6 / limits.maximumFrameRate) : 0;
    return limits;
}

} // namespace CVynUSB3::Sim
