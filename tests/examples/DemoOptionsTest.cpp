#include "DemoOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VynDemo;

namespace {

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

    const DemoOptions given = Parse({"--output", "out dir", "--seconds", "3600", "-h"});
    EXPECT_EQ(given.seconds, 3600);
    EXPECT_EQ(given.outputFolder, "out dir");
    EXPECT_TRUE(given.help);
}

TEST(DemoOptions, RefusesWhatItCannotFollow)
{
    struct Row {
        std::vector<const char*> arguments;
        const char* message; // contained in the error's text
    };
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
        {{"--frames", "3"}, "unknown option '--frames'"},
        {{"3"}, "unknown option '3'"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        try {
            Parse(row.arguments);
            ADD_FAILURE() << "accepted";
        } catch (const UsageError& error) {
            EXPECT_NE(std::string(error.what()).find(row.message), std::string::npos) << error.what();
        }
    }
}
