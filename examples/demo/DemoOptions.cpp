/*
 * Turns the arguments after the program name into DemoOptions and builds the help text. Each
 * option that takes a value consumes the next argument, parses all of it with std::from_chars
 * through WholeText, and checks its range. Any failure raises UsageError naming the option, the
 * accepted form and the text given. An option given twice keeps its last value; --help, -h and
 * --live take no value.
 */
#include "DemoOptions.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

namespace VynDemo {

namespace {

// The whole text as a number, or nothing.
template <typename Number>
std::optional<Number> WholeText(std::string_view text)
{
    // from_chars rejects empty text, leading whitespace, a leading '+' and values out of the
    // type's range; the end check also rejects trailing text, so "12abc" gives nothing.
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

[[noreturn]] void Refuse(std::string_view option, std::string_view expected, std::string_view value)
{
    // For example "--seconds takes a whole number from 1 to 3600, not 'abc'".
    throw UsageError(std::string(option) + " takes " + std::string(expected) + ", not '" + std::string(value) + "'");
}

int ParseSeconds(std::string_view text)
{
    const std::optional<int> seconds = WholeText<int>(text);
    // "0", "-5" and "3601" are all refused.
    if (!seconds || *seconds < 1 || *seconds > DemoOptions::kMaxSeconds)
        Refuse("--seconds", "a whole number from 1 to " + std::to_string(DemoOptions::kMaxSeconds), text);
    return *seconds;
}

uint32_t ParseMode(std::string_view text)
{
    // Parsed unsigned, so "-1" fails from_chars outright; values above 255 are refused next.
    const std::optional<uint32_t> mode = WholeText<uint32_t>(text);
    if (!mode || *mode > std::numeric_limits<uint8_t>::max())
        Refuse("--mode", "a mode number from 0 to 255", text);
    return *mode;
}

ImageSizeOption ParseSize(std::string_view text)
{
    // The text splits at its first 'x': "640x480" gives 640 and 480, while "640x480x2" fails
    // because "480x2" is not whole; an uppercase 'X' or a missing 'x' gives no width or height.
    const size_t x = text.find('x');
    const std::optional<uint32_t> width = x == std::string_view::npos ? std::nullopt : WholeText<uint32_t>(text.substr(0, x));
    const std::optional<uint32_t> height =
        x == std::string_view::npos ? std::nullopt : WholeText<uint32_t>(text.substr(x + 1));
    constexpr uint32_t kLargest = std::numeric_limits<uint16_t>::max();
    // Each side must fit uint16_t, so the casts below keep the parsed values.
    if (!width || !height || *width == 0 || *height == 0 || *width > kLargest || *height > kLargest)
        Refuse("--size", "WIDTHxHEIGHT in pixels, each from 1 to 65535 (e.g. 640x480)", text);
    return {static_cast<uint16_t>(*width), static_cast<uint16_t>(*height)};
}

float ParseFramesPerSecond(std::string_view text)
{
    const std::optional<float> rate = WholeText<float>(text);
    // from_chars for float accepts "inf" and "nan", which the finiteness check refuses; "0" and
    // negatives are refused as well.
    if (!rate || !std::isfinite(*rate) || *rate <= 0.0f)
        Refuse("--fps", "a number of frames per second above 0 (e.g. 30 or 7.5)", text);
    return *rate;
}

} // namespace

DemoOptions ParseDemoOptions(std::span<const char* const> arguments)
{
    DemoOptions options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            options.help = true;
            continue;
        }
        if (argument == "--live") {
            options.live = true;
            continue;
        }
        // Unknown options are named before any value is looked for.
        if (argument != "--seconds" && argument != "--output" && argument != "--mode" && argument != "--size" &&
            argument != "--fps")
            throw UsageError("unknown option '" + std::string(argument) + "'");
        // A value-taking option at the end of the list has nothing to consume.
        if (i + 1 == arguments.size())
            throw UsageError(std::string(argument) + " needs a value");
        // The pre-increment consumes the value so the loop does not read it as an option; a value
        // that looks like an option, as in "--output --live", is taken as the value.
        const std::string_view value = arguments[++i];
        if (argument == "--seconds") {
            options.seconds = ParseSeconds(value);
        } else if (argument == "--mode") {
            options.mode = ParseMode(value);
        } else if (argument == "--size") {
            options.size = ParseSize(value);
        } else if (argument == "--fps") {
            options.framesPerSecond = ParseFramesPerSecond(value);
        } else {
            // Only --output reaches this branch, since the check above admits no other option.
            if (value.empty())
                throw UsageError("--output needs a folder name");
            options.outputFolder = value;
        }
    }
    return options;
}

std::string DemoUsage()
{
    // The default seconds shown come from kDefaultSeconds, so the text follows that constant.
    return "Usage: vynusb3-demo [--live] [--mode N] [--size WxH] [--fps F] [--seconds N] [--output FOLDER]\n"
           "Opens the first camera (a simulated one when none is attached), acquires\n"
           "frames for N seconds (default " +
           std::to_string(DemoOptions::kDefaultSeconds) +
           "), printing the frame rate and the lost frames\n"
           "once a second, then saves one frame as BMP and TIFF and records a short AVI\n"
           "into FOLDER (default ./vynusb3-demo-output). Exits with 1 on an error or a lost\n"
           "frame, 2 on a usage error.\n"
           "  --live      shows the stream in a window (needs an X display) with the\n"
           "              measured frame rate drawn over it\n"
           "  --mode N    the camera's video mode N (default: its first mode)\n"
           "  --size WxH  the image size in pixels (default: about 640x480)\n"
           "  --fps F     the camera's frame rate (default: about 30)\n"
           "The camera refuses a mode, size or rate it does not offer, and says why.\n";
}

} // namespace VynDemo
