#pragma once

#include <span>
#include <stdexcept>
#include <string>

namespace VynDemo {

// What the demo is asked to do on its command line.
struct DemoOptions {
    static constexpr int kDefaultSeconds = 3;
    static constexpr int kMaxSeconds = 3600;

    int seconds = kDefaultSeconds;
    std::string outputFolder = "vynusb3-demo-output";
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
