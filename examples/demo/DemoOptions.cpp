#include "DemoOptions.h"

#include <charconv>
#include <string_view>

namespace VynDemo {

namespace {

int ParseSeconds(std::string_view text)
{
    int seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error != std::errc() || end != text.data() + text.size() || seconds < 1 ||
        seconds > DemoOptions::kMaxSeconds)
        throw UsageError("--seconds takes a whole number from 1 to " + std::to_string(DemoOptions::kMaxSeconds) +
                         ", not '" + std::string(text) + "'");
    return seconds;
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
        if (argument != "--seconds" && argument != "--output")
            throw UsageError("unknown option '" + std::string(argument) + "'");
        if (i + 1 == arguments.size())
            throw UsageError(std::string(argument) + " needs a value");
        const std::string_view value = arguments[++i];
        if (argument == "--seconds") {
            options.seconds = ParseSeconds(value);
        } else {
            if (value.empty())
                throw UsageError("--output needs a folder name");
            options.outputFolder = value;
        }
    }
    return options;
}

std::string DemoUsage()
{
    return "Usage: vynusb3-demo [--seconds N] [--output FOLDER]\n"
           "Opens the first camera (a simulated one when none is attached), acquires\n"
           "frames for N seconds (default " +
           std::to_string(DemoOptions::kDefaultSeconds) +
           "), printing the frame rate and the lost frames\n"
           "once a second, then saves one frame as BMP and TIFF and records a short AVI\n"
           "into FOLDER (default ./vynusb3-demo-output). Exits with 1 on an error or a lost frame.\n";
}

} // namespace VynDemo
