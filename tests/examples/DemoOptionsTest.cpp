/*
 * Tests ParseDemoOptions on argument lists. Empty input gives the defaults. Options are accepted
 * in any order and up to their upper bounds. Every refused list throws a UsageError whose text
 * contains a given message. Each refusal row holds one faulty option, so each message pins the
 * check for that case.
 */
#include "DemoOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VynDemo;

namespace {

// Takes the arguments without a program name, as the empty list and the lists of bare options
// below show.
DemoOptions Parse(std::vector<const char*> arguments)
{
    return ParseDemoOptions(arguments);
}

} // namespace

TEST(DemoOptions, DefaultsAndValuesInAnyOrder)
{
    const DemoOptions defaults = Parse({});
    EXPECT_EQ(defaults.seconds, 3);
    EXPECT_EQ(defaults.outputFolder, "vynusb3-demo-output");
    EXPECT_FALSE(defaults.help);
    EXPECT_FALSE(defaults.live);
    // Mode, size and rate stay unset when not given, leaving the choice to the demo.
    EXPECT_FALSE(defaults.mode || defaults.size || defaults.framesPerSecond) << "the demo's own choice";

    // The options come in shuffled order, with the short form -h for help. Seconds, width and mode
    // sit at their upper limits (3600, 65535, 255), so the bounds themselves are accepted.
    const DemoOptions given = Parse({"--output", "out dir", "--fps", "7.5", "--seconds", "3600", "--live", "-h",
                                     "--size", "65535x2", "--mode", "255"});
    EXPECT_EQ(given.seconds, 3600);
    EXPECT_EQ(given.outputFolder, "out dir");
    EXPECT_TRUE(given.help);
    EXPECT_TRUE(given.live);
    EXPECT_EQ(given.mode, 255u);
    ASSERT_TRUE(given.size);
    EXPECT_EQ(given.size->width, 65535);
    EXPECT_EQ(given.size->height, 2);
    EXPECT_EQ(given.framesPerSecond, 7.5f);
}

TEST(DemoOptions, RefusesWhatItCannotFollow)
{
    struct Row {
        std::vector<const char*> arguments;
        const char* message; // contained in the error's text
    };
    // Each bound is probed one past either side, along with trailing text, empty values and
    // numbers too large for their type. For example, 4294967936 is 2^32 + 640, which a 32-bit
    // reader that wrapped would take as 640. 1e39 exceeds the largest float.
    const Row rows[] = {
        {{"--seconds", "0"}, "from 1 to 3600, not '0'"},
        {{"--seconds", "3601"}, "not '3601'"},
        {{"--seconds", "-2"}, "not '-2'"},
        {{"--seconds", "3s"}, "not '3s'"},
        {{"--seconds", ""}, "not ''"},
        {{"--seconds", "99999999999"}, "not '99999999999'"},
        {{"--seconds"}, "--seconds needs a value"},
        {{"--output"}, "--output needs a value"},
        {{"--output", ""}, "--output needs a folder name"},
        {{"--mode", "256"}, "--mode takes a mode number from 0 to 255, not '256'"},
        {{"--mode", "-1"}, "not '-1'"},
        {{"--mode", "1.5"}, "not '1.5'"},
        {{"--mode"}, "--mode needs a value"},
        {{"--size", "640"}, "--size takes WIDTHxHEIGHT in pixels, each from 1 to 65535 (e.g. 640x480), not '640'"},
        {{"--size", "0x480"}, "not '0x480'"},
        {{"--size", "640x0"}, "not '640x0'"},
        {{"--size", "65536x480"}, "not '65536x480'"},
        {{"--size", "4294967936x480"}, "not '4294967936x480'"},
        {{"--size", "640x480x3"}, "not '640x480x3'"},
        {{"--size", "640X480"}, "not '640X480'"},
        {{"--size", "x480"}, "not 'x480'"},
        {{"--fps", "0"}, "--fps takes a number of frames per second above 0 (e.g. 30 or 7.5), not '0'"},
        {{"--fps", "-30"}, "not '-30'"},
        {{"--fps", "inf"}, "not 'inf'"},
        {{"--fps", "nan"}, "not 'nan'"},
        {{"--fps", "1e39"}, "not '1e39'"},
        {{"--fps", "30fps"}, "not '30fps'"},
        {{"--fps"}, "--fps needs a value"},
        {{"--live", "1"}, "unknown option '1'"},
        {{"--frames", "3"}, "unknown option '--frames'"},
        {{"3"}, "unknown option '3'"},
    };
    for (const Row& row : rows) {
        // The rows carry no name, so the expected message identifies a failing row.
        SCOPED_TRACE(row.message);
        try {
            Parse(row.arguments);
            ADD_FAILURE() << "accepted";
        } catch (const UsageError& error) {
            EXPECT_NE(std::string(error.what()).find(row.message), std::string::npos) << error.what();
        }
    }
}
