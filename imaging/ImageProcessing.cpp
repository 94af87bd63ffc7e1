/*
 * Spreads the conversion of a raw frame over a MultithreadProcessing worker pool through two
 * overrides. PartsWorthFor chooses how many parts the source's height is worth. ProcessPart
 * converts one part's slice of lines from the source into the destination's payload.
 */
#include "imaging/ImageProcessing.h"

#include "core/GlobalOptions.h"

#include <algorithm>
#include <span>

namespace CVynUSB3 {

ImageProcessing::ImageProcessing(const String& name)
    : ImageProcessing(name, WorkerCountForCores(GlobalOptions::GetNumberOfCores()))
{
}

ImageProcessing::ImageProcessing(const String& name, uint64_t workerCount)
    : MultithreadProcessing(name, workerCount)
{
}

uint64_t ImageProcessing::WorkerCountForCores(uint64_t cores) noexcept
{
    // Six cores, for example, give 3 workers, and 20 cores give 8.
    return cores >= 4 ? std::min<uint64_t>(cores - 3, 8) : 1;
}

ImageProcessing::Lines ImageProcessing::PartLines(uint64_t height, uint64_t parts, uint64_t index) noexcept
{
    // Height 1000 in 3 parts gives 333 per part; part 2 starts at 666 and takes 334.
    const uint64_t perPart = height / parts;
    const uint64_t first = perPart * index;
    return Lines{first, index + 1 == parts ? height - first : perPart};
}

uint64_t ImageProcessing::PartsForLines(uint64_t height, uint64_t workers) noexcept
{
    // 1500 lines with 4 workers gives 2 parts. A worker count of 0 still allows 1 part.
    return std::clamp<uint64_t>(height / kMinLinesPerPart, 1, std::max<uint64_t>(workers, 1));
}

uint64_t ImageProcessing::PartsWorthFor(const Buffer& source, uint64_t workers) const noexcept
{
    return PartsForLines(source.GetDescriptor().Height, workers);
}

void ImageProcessing::ProcessPart(uint64_t index)
{
    const Buffer& source = GetSource();
    Buffer& destination = GetDestination();
    const Lines lines = PartLines(source.GetDescriptor().Height, GetPartCount(), index);
    // A part ends up empty when the height is below the part count, since perPart is then 0.
    if (lines.Count == 0)
        return;
    // Every part gets the whole payload span but writes only its own lines.
    source.ConvertLines(std::span<uint8_t>(destination.GetPayload(), destination.GetPayloadSize()),
                        destination.GetDescriptor(), lines.First, lines.Count);
}

} // namespace CVynUSB3
