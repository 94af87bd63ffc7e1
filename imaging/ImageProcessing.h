#pragma once

#include "imaging/MultithreadProcessing.h"

#include <cstdint>

namespace CVynUSB3 {

// The conversion of a raw frame into its processed frame on a worker pool:
// each part converts a slice of whole source lines, with the raw frame's own
// flip and rotation, into the processed frame's body as its descriptor lays
// it out.
class ImageProcessing final : public MultithreadProcessing {
public:
    // A pool sized by WorkerCountForCores of this computer's cores.
    explicit ImageProcessing(const String& name);
    ImageProcessing(const String& name, uint64_t workerCount);

    // Three cores are left to the streaming, image and display threads, and
    // the pool never passes eight workers: 1 to 4 cores give 1, 5 give 2,
    // 8 give 5, 11 and more give 8.
    static uint64_t WorkerCountForCores(uint64_t cores) noexcept;

    struct Lines {
        uint64_t First;
        uint64_t Count;
        friend bool operator==(const Lines&, const Lines&) = default;
    };
    // Part i of `parts` takes height / parts lines from line i x that; the
    // last part also takes what the division leaves.
    static Lines PartLines(uint64_t height, uint64_t parts, uint64_t index) noexcept;

    // Fewer lines than this per part are not worth a worker's wake-up (a
    // 640 x 480 frame converts on the image thread alone).
    static constexpr uint64_t kMinLinesPerPart = 512;
    // As many parts as the source's lines give at kMinLinesPerPart each,
    // at least 1, at most `workers`.
    static uint64_t PartsForLines(uint64_t height, uint64_t workers) noexcept;

protected:
    void ProcessPart(uint64_t index) override;
    uint64_t PartsWorthFor(const Buffer& source, uint64_t workers) const noexcept override;
};

} // namespace CVynUSB3
