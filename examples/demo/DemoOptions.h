#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

namespace VynDemo {

// Width and height of the image the camera is asked for.
struct ImageSizeOption {
    uint16_t width = 0;
    uint16_t height = 0;
};

// What the demo is asked to do on its command line. A camera setting left
// empty keeps the demo's choice; one given is passed to the camera as it
// is, so that the camera's own refusal reaches the user.
struct DemoOptions {
    static constexpr int kDefaultSeconds = 3;
    static constexpr int kMaxSeconds = 3600;

    int seconds = kDefaultSeconds;
    std::string outputFolder = "vynusb3-demo-output";
    bool live = false;
    std::optional<uint32_t> mode;
    std::optional<ImageSizeOption> size;
    std::optional<float> framesPerSecond;
    bool help = false;
};

// A command line the demo cannot follow; the text says what is wrong.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The options of the arguments after the program name.
DemoOptions ParseDemoOptions(std::span<const char* const> arguments);

// The help text.
std::string DemoUsage();

} // namespace VynDemo
