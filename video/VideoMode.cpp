/*
 * Builds a video mode from a format and mode number, taking the image size and, for formats 0 to
 * 2, the colour coding from a flat table of eight modes per format. Both constructors range-check
 * the numbers, fill the coding and size, and finish with Describe, which needs both already set to
 * build the description text. Partial scan, format 7, gets its coding only from the caller and its
 * size as 0x0.
 */
#include "video/VideoMode.h"

#include "core/Exception.h"
#include "core/StringUtils.h"

#include <array>

namespace CVynUSB3 {
namespace {

struct FixedMode {
    uint16_t width;
    uint16_t height;
    ColorCoding::Id coding;
};

constexpr uint8_t kModesPerFormat = 8;
constexpr uint8_t kFixedFormats = 3;

// Formats 0 to 2 of the IIDC camera standard; format 0 mode 7 is reserved.
// Every other format and mode is 0x0 with coding 0.
constexpr std::array<FixedMode, kFixedFormats * kModesPerFormat> kFixedModes{{
    {160, 120, ColorCoding::YUV444},
    {320, 240, ColorCoding::YUV422},
    {640, 480, ColorCoding::YUV411},
    {640, 480, ColorCoding::YUV422},
    {640, 480, ColorCoding::RGB24},
    {640, 480, ColorCoding::Mono8},
    {640, 480, ColorCoding::Mono16},
    {0, 0, ColorCoding::Mono8},
    {800, 600, ColorCoding::YUV422},
    {800, 600, ColorCoding::RGB24},
    {800, 600, ColorCoding::Mono8},
    {1024, 768, ColorCoding::YUV422},
    {1024, 768, ColorCoding::RGB24},
    {1024, 768, ColorCoding::Mono8},
    {800, 600, ColorCoding::Mono16},
    {1024, 768, ColorCoding::Mono16},
    {1280, 960, ColorCoding::YUV422},
    {1280, 960, ColorCoding::RGB24},
    {1280, 960, ColorCoding::Mono8},
    {1600, 1200, ColorCoding::YUV422},
    {1600, 1200, ColorCoding::RGB24},
    {1600, 1200, ColorCoding::Mono8},
    {1280, 960, ColorCoding::Mono16},
    {1600, 1200, ColorCoding::Mono16},
}};

// Indexes the table as format times 8 plus mode, so format 1 mode 3 is entry 11, 1024x768 YUV422;
// formats 3 to 6, which CheckRange lets through, get 0x0 Mono8.
FixedMode FixedModeOf(uint8_t format, uint8_t mode)
{
    if (format >= kFixedFormats)
        return {0, 0, ColorCoding::Mono8};
    return kFixedModes[format * kModesPerFormat + mode];
}

void CheckRange(uint8_t format, uint8_t mode)
{
    if (format > VideoMode::kPartialScanFormat)
        throw ArgumentOutOfRangeException(L"format");
    if (mode >= kModesPerFormat)
        throw ArgumentOutOfRangeException(L"mode");
}

} // namespace

VideoMode::VideoMode(uint8_t format, uint8_t mode) : format_(format), mode_(mode)
{
    // Tested before CheckRange, so format 7 with any mode raises this error rather than a range
    // error.
    if (format == kPartialScanFormat)
        throw VideoModeException(L"You must specify a color code.");
    CheckRange(format, mode);
    const FixedMode fixed = FixedModeOf(format, mode);
    coding_ = ColorCoding(fixed.coding);
    imageSize_ = Array<uint16_t>{fixed.width, fixed.height};
    Describe();
}

VideoMode::VideoMode(uint8_t format, uint8_t mode, ColorCoding coding) : format_(format), mode_(mode), coding_(coding)
{
    CheckRange(format, mode);
    const FixedMode fixed = FixedModeOf(format, mode);
    // Format 7 skips the coding check, since no coding is fixed for it and its size is 0x0.
    if (format != kPartialScanFormat && coding.GetId() != fixed.coding)
        throw VideoModeException(StringUtils::Format(L"Invalid color codeing for format %d mode %d.", format, mode));
    imageSize_ = Array<uint16_t>{fixed.width, fixed.height};
    Describe();
}

void VideoMode::Describe()
{
    const wchar_t* codingText = coding_.GetText();
    // Partial scan leaves out the size, which is always 0x0 here.
    if (format_ == kPartialScanFormat)
        description_ = StringUtils::Format(L"PartialScan Mode %d %s", mode_, codingText);
    else
        description_ = StringUtils::Format(L"Format %d Mode %d %dx%d %s", format_, mode_, imageSize_[0], imageSize_[1],
                                           codingText);
}

} // namespace CVynUSB3
