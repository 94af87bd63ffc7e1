/*
 * Sets up an open camera through the video-controller interface in a fixed order: mode, colour
 * coding, image start, size, then frame rate, since the size and rate limits are read from the
 * camera after the mode is applied. A setting the user gave is passed on as given inside AsAsked,
 * so a refusal names the option and what the camera offers. A setting left empty falls back to the
 * first mode, a size near 640 x 480 snapped to the camera's steps, and a rate near 30 clamped to
 * the mode's range.
 */
#include "CameraSettings.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace VynDemo {

using VynUSB3::ColorCoding;
using VynUSB3::VideoModeDescriptor;
using Video = VynUSB3::Interfaces::IVideoController;

namespace {

constexpr uint16_t kWantedWidth = 640;
constexpr uint16_t kWantedHeight = 480;
constexpr float kWantedFrameRate = 30.0f;

// Clamps the wanted size into smallest..largest (std::clamp expects smallest <= largest), then
// rounds down to a multiple of unit, never below one unit; a unit of 0 keeps the clamped size.
// Example: wanted 640, range 8 to 1280, unit 48 gives 640 / 48 = 13, 13 * 48 = 624.
uint16_t WholeUnits(uint16_t wanted, uint16_t smallest, uint16_t largest, uint16_t unit)
{
    const uint16_t size = std::clamp(wanted, smallest, largest);
    return unit == 0 ? size : static_cast<uint16_t>(std::max<uint32_t>(size / unit * unit, unit));
}

// Runs a setting the user asked for; the camera's refusal goes on with the
// option in front and what the camera offers after it.
template <typename Setting>
void AsAsked(const std::string& option, Setting&& setting, const std::function<std::string()>& offered)
{
    // Only std::exception and its subclasses are rewrapped; any other thrown type passes through
    // unchanged.
    try {
        setting();
    } catch (const std::exception& error) {
        // offered() runs only on a refusal, so it reads the camera's state after the failed
        // setting.
        throw std::runtime_error(option + ": " + error.what() + " (" + offered() + ")");
    }
}

// %g drops trailing zeros, so 30 prints as "30" and 7.5 as "7.5".
std::string FormatRate(float rate)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", rate);
    return text;
}

// Modes 0 and 3 give "this camera has modes 0, 3"; a single mode drops the plural s.
std::string ModesOffered(const std::vector<VideoModeDescriptor>& modes)
{
    std::string text = "this camera has mode";
    text += modes.size() == 1 ? " " : "s ";
    for (size_t i = 0; i < modes.size(); ++i)
        text += (i == 0 ? "" : ", ") + std::to_string(modes[i].VideoMode);
    return text;
}

// Reads the limits of the mode that is currently set, which the mode step has already applied.
std::string SizesOffered(Video& video)
{
    return "mode " + std::to_string(video.GetVideoMode()) + " takes " + std::to_string(video.GetMinImageSizeX()) +
           "x" + std::to_string(video.GetMinImageSizeY()) + " to " + std::to_string(video.GetMaxImageSizeX()) + "x" +
           std::to_string(video.GetMaxImageSizeY()) + " in steps of " + std::to_string(video.GetUnitImageSizeX()) +
           "x" + std::to_string(video.GetUnitImageSizeY());
}

std::string RatesOffered(Video& video)
{
    // snprintf truncates anything past 127 characters rather than overrunning the buffer.
    char text[128];
    std::snprintf(text, sizeof text, "mode %d at %d x %d runs at %.3g to %.3g frames per second", video.GetVideoMode(),
                  video.GetImageSizeX(), video.GetImageSizeY(), video.GetMinFrameRate(), video.GetMaxFrameRate());
    return text;
}

} // namespace

void ConfigureCamera(Video& video, const DemoOptions& options)
{
    const std::vector<VideoModeDescriptor> modes = video.GetAvailableVideoModes();
    // Checked before modes[0] is read for the default mode.
    if (modes.size() == 0)
        throw std::runtime_error("the camera offers no video mode");
    // ParseMode keeps the value within 0 to 255, so the cast to uint8_t does not change it.
    if (options.mode)
        AsAsked(
            "--mode " + std::to_string(*options.mode),
            [&] { video.SetVideoMode(static_cast<uint8_t>(*options.mode)); }, [&] { return ModesOffered(modes); });
    else
        video.SetVideoMode(modes[0].VideoMode);
    // RGB24 is set only when offered; otherwise the coding the mode already has stays.
    const std::vector<ColorCoding> codings = video.GetAvailableColorCoding();
    if (std::find(codings.begin(), codings.end(), ColorCoding::RGB24) != codings.end())
        video.SetColorCoding(ColorCoding::RGB24);
    // The origin is set before the size, so the size is applied from the top left.
    video.SetImageStartX(0);
    video.SetImageStartY(0);
    if (options.size)
        AsAsked(
            "--size " + std::to_string(options.size->width) + "x" + std::to_string(options.size->height),
            [&] { video.SetImageSize({options.size->width, options.size->height}); },
            [&] { return SizesOffered(video); });
    else
        video.SetImageSize({WholeUnits(kWantedWidth, video.GetMinImageSizeX(), video.GetMaxImageSizeX(),
                                       video.GetUnitImageSizeX()),
                            WholeUnits(kWantedHeight, video.GetMinImageSizeY(), video.GetMaxImageSizeY(),
                                       video.GetUnitImageSizeY())});
    // Checked here so an asked rate on a mode without the setting gets this message instead of
    // reaching SetFrameRate.
    if (options.framesPerSecond && !video.GetFrameRateAvailable())
        throw std::runtime_error("--fps: mode " + std::to_string(video.GetVideoMode()) +
                                 " of this camera has no frame-rate setting");
    // The default path clamps 30 into the mode's range: a range of 1 to 15 gives 15.
    if (options.framesPerSecond)
        AsAsked(
            "--fps " + FormatRate(*options.framesPerSecond), [&] { video.SetFrameRate(*options.framesPerSecond); },
            [&] { return RatesOffered(video); });
    else if (video.GetFrameRateAvailable())
        video.SetFrameRate(std::clamp(kWantedFrameRate, video.GetMinFrameRate(), video.GetMaxFrameRate()));
}

} // namespace VynDemo
