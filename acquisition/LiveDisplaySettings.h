#pragma once

#include "imaging/ColorCoding.h"

#include <atomic>
#include <limits>

namespace CVynUSB3 {

// The settings of a video source that its image and display threads and its
// painter read. The video source owns them and changes them under its device
// lock; the threads read them without it, hence atomics. Which of them take
// effect at once and which at the next start is said where they are read.
struct LiveDisplaySettings {
    // Frames per second; the image thread reads it when it starts.
    std::atomic<float> MaxProcessedFPS{std::numeric_limits<float>::max()};
    // Frames per second; the display thread reads it after every frame.
    std::atomic<float> MaxDisplayedFPS{60.0f};
    // Off: the display thread takes and lets go of frames without painting.
    std::atomic<bool> Display{true};
    std::atomic<bool> Stretch{false};
    std::atomic<bool> MaintainAspectRatio{true};
    // On: frames are painted through the memory surface and the overlay is
    // blended in there.
    std::atomic<bool> Overlay{false};
    std::atomic<bool> AutoBitmapColorCoding{true};
    std::atomic<ColorCoding> BitmapColorCoding{ColorCoding::BGR24};

    // Whether processed frames come in a coding the painter draws: chosen
    // automatically (Mono 8 or BGR 24 bit), or Mono 8, BGR 24 or BGRA 32 bit.
    bool PaintsBitmaps() const noexcept
    {
        const ColorCoding coding = BitmapColorCoding.load();
        return AutoBitmapColorCoding.load() || coding == ColorCoding::Mono8 || coding == ColorCoding::BGR24 ||
               coding == ColorCoding::BGRA32;
    }
};

} // namespace CVynUSB3
