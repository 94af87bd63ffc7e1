#pragma once

// What a converted frame must show, worked out from the simulated camera's
// test pattern alone: the sensor image (before any flip of the camera),
// mirrored by the flip the host asked for, turned counter-clockwise by the
// rotation, in the bitmap coding, rows top first.

#include "imaging/BufferPtr.h"
#include "imaging/ColorCoding.h"
#include "imaging/Orientation.h"
#include "sim/StreamSettings.h"
#include "sim/TestPattern.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace VynEndToEnd {

using namespace CVynUSB3;

// The sensor image of the camera's stream: its size and coding, no flip.
inline Sim::StreamSettings SensorImage(uint32_t width, uint32_t height, ColorCoding coding)
{
    Sim::StreamSettings sensor;
    sensor.width = width;
    sensor.height = height;
    sensor.colorCoding = static_cast<uint8_t>(coding.GetId());
    sensor.flip = 0;
    return sensor;
}

struct Orientation {
    FlipMode flip = FlipMode::None;
    RotateMode rotate = RotateMode::None;
};

// The pixels of a bitmap of Mono 8 or BGR 24 bit, without row padding.
inline std::vector<uint8_t> ExpectedBitmap(const Sim::StreamSettings& sensor, uint32_t frame, Orientation turn,
                                           ColorCoding output)
{
    const std::vector<uint8_t> raw = Sim::TestPattern::RenderImage(sensor, 0, frame);
    const size_t rowBytes = Sim::RowBytes(sensor);
    const uint32_t w = sensor.width;
    const uint32_t h = sensor.height;
    const bool swaps = SwapsAxes(turn.rotate);
    const uint32_t outWidth = swaps ? h : w;
    const uint32_t outHeight = swaps ? w : h;
    const auto flip = static_cast<uint32_t>(turn.flip);
    std::vector<uint8_t> pixels;
    pixels.reserve(size_t{outWidth} * outHeight * 3);
    for (uint32_t oy = 0; oy < outHeight; ++oy) {
        for (uint32_t ox = 0; ox < outWidth; ++ox) {
            // Undo the quarter turns, then the mirroring.
            uint32_t fx = ox, fy = oy;
            switch (turn.rotate) {
            case RotateMode::None: break;
            case RotateMode::R90: fx = w - 1 - oy; fy = ox; break;
            case RotateMode::R180: fx = w - 1 - ox; fy = h - 1 - oy; break;
            case RotateMode::R270: fx = oy; fy = h - 1 - ox; break;
            }
            const uint32_t sx = (flip & 1) != 0 ? w - 1 - fx : fx;
            const uint32_t sy = (flip & 2) != 0 ? h - 1 - fy : fy;
            const uint8_t* row = raw.data() + sy * rowBytes;
            uint8_t r = 0, g = 0, b = 0;
            switch (sensor.colorCoding) {
            case Sim::StreamCoding::Mono16: r = g = b = row[2 * sx + 1]; break; // the high byte
            case Sim::StreamCoding::RGB24: r = row[3 * sx]; g = row[3 * sx + 1]; b = row[3 * sx + 2]; break;
            default: r = g = b = row[sx]; break; // Mono 8, and Raw 8 read as grey
            }
            if (output == ColorCoding::Mono8) {
                pixels.push_back(g);
            } else {
                pixels.push_back(b);
                pixels.push_back(g);
                pixels.push_back(r);
            }
        }
    }
    return pixels;
}

// A frame's pixels without row padding.
inline std::vector<uint8_t> PixelsOf(const BufferPtr& frame)
{
    const size_t pixelBytes = frame.GetColorCoding() == ColorCoding::Mono8 ? 1 : 3;
    const size_t rowBytes = frame.GetWidth() * pixelBytes;
    std::vector<uint8_t> pixels;
    pixels.reserve(rowBytes * frame.GetHeight());
    for (uint64_t y = 0; y < frame.GetHeight(); ++y) {
        const uint8_t* row = frame.Body() + y * frame.Stride();
        pixels.insert(pixels.end(), row, row + rowBytes);
    }
    return pixels;
}

// The frame number, among the `window` frames up to `newest`, whose
// expected bitmap the frame holds byte for byte; nothing when none.
inline std::optional<uint32_t> MatchFrame(const BufferPtr& frame, const Sim::StreamSettings& sensor,
                                          Orientation turn, uint32_t newest, uint32_t window)
{
    const std::vector<uint8_t> pixels = PixelsOf(frame);
    const ColorCoding output = frame.GetColorCoding();
    for (uint32_t back = 0; back < window && back <= newest; ++back)
        if (ExpectedBitmap(sensor, newest - back, turn, output) == pixels)
            return newest - back;
    return std::nullopt;
}

} // namespace VynEndToEnd
