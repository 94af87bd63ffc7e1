// Built as a host is: only the public headers, linked to libvynusb3.so.
#include "VynUSB3/Events.h"
#include "VynUSB3/Exceptions.h"
#include "VynUSB3/Types.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

namespace {

using VynUSB3::ColorCoding;

// ColorCoding built from a byte accepts 0 through 17 and throws ArgumentOutOfRangeException, with
// parameter name "value", from 18 on; 17 gives RGB24Planar and casts back to the byte 17.
TEST(HostColorCoding, BytesUpTo17AreCodingsAnd18IsRefused)
{
    EXPECT_EQ(ColorCoding(17), ColorCoding::RGB24Planar);
    EXPECT_EQ(static_cast<uint8_t>(ColorCoding(17)), 17);
    try {
        ColorCoding refused(18);
        ADD_FAILURE() << "18 accepted";
    } catch (const VynUSB3::ArgumentOutOfRangeException& error) {
        EXPECT_STREQ(error.what(), "Value must be lower than 18.");
        EXPECT_EQ(error.ParamName(), "value");
    }
    // 255, the largest byte, is refused just as 18 is, so the bound covers the whole range above
    // 17.
    EXPECT_THROW(ColorCoding(255), VynUSB3::ArgumentOutOfRangeException);
    // No byte from 0 to 17 produces Undefined, so every accepted byte names a real coding.
    for (uint8_t id = 0; id < 18; ++id)
        EXPECT_NE(ColorCoding(id), ColorCoding::Undefined) << int(id);
}

TEST(HostColorCoding, AliasesAndTheLookedUpFacts)
{
    // Each alias pair compares equal, so RGB8 and RGB24 are one coding under two names.
    EXPECT_EQ(ColorCoding::RGB8, ColorCoding::RGB24);
    EXPECT_EQ(ColorCoding::BGR8, ColorCoding::BGR24);
    EXPECT_EQ(ColorCoding::BGRA8, ColorCoding::BGRA32);
    struct Case {
        ColorCoding coding;
        const char* text;
        const char* name;
        float bytesPerPixel;
        uint8_t channels;
        bool monochromatic;
        bool raw;
    };
    // YUV411 has 1.5 bytes per pixel yet 4 channels, so the two facts are looked up separately.
    // Undefined gives empty text, 0 bytes per pixel and one monochromatic channel.
    const Case cases[] = {
        {ColorCoding::Mono8, "Mono 8 bit", "Mono8", 1.0f, 1, true, false},
        {ColorCoding::YUV411, "YUV 4:1:1", "YUV411", 1.5f, 4, false, false},
        {ColorCoding::Raw16, "Raw 16 bit", "Raw16", 2.0f, 1, true, true},
        {ColorCoding::BGRA32, "BGRA 32 bit", "BGRA32", 4.0f, 4, false, false},
        {ColorCoding::Undefined, "", "Undefined", 0.0f, 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.coding.ToString(), c.text);
        EXPECT_EQ(c.coding.GetName(), c.name);
        EXPECT_EQ(c.coding.GetBytesPerPixel(), c.bytesPerPixel);
        EXPECT_EQ(c.coding.GetChannels(), c.channels);
        EXPECT_EQ(c.coding.GetMonochromatic(), c.monochromatic);
        EXPECT_EQ(c.coding.GetRaw(), c.raw);
    }
    // Three insertions leave two entries, because RGB8 and RGB24 are equal and must hash alike for
    // the set to merge them.
    const std::unordered_set<ColorCoding> set{ColorCoding::RGB8, ColorCoding::RGB24, ColorCoding::Mono8};
    EXPECT_EQ(set.size(), 2u);
}

// An empty type to pass as sender; the handlers check only its address.
struct Sender {};

// A host's events: a raise calls the handlers as they were when it
// started, whatever they add or remove meanwhile.
TEST(HostEvents, AddAndRemoveDuringARaiseChangeTheNextRaise)
{
    VynUSB3::Event<Sender> event;
    Sender sender;
    std::vector<std::string> calls;
    VynUSB3::EventToken second = 0;
    VynUSB3::EventToken added = 0;
    // Raise 1 runs its snapshot {first, second}: first removes second and adds "added", yet second
    // still runs. Raise 2 runs {first, added}. The added == 0 guard stops a further handler being
    // added on each later raise.
    event.Add([&](Sender& from, const VynUSB3::EventArgs&) {
        EXPECT_EQ(&from, &sender);
        calls.push_back("first");
        event.Remove(second);
        if (added == 0)
            added = event.Add([&](Sender&, const VynUSB3::EventArgs&) { calls.push_back("added"); });
    });
    second = event.Add([&](Sender&, const VynUSB3::EventArgs&) { calls.push_back("second"); });
    // A real handler gets a nonzero token; 0 is what Add returns for an empty one.
    EXPECT_NE(second, 0u);

    event.Raise(sender, VynUSB3::EventArgs{});
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
    calls.clear();
    event.Raise(sender, VynUSB3::EventArgs{});
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "added"}));

    calls.clear();
    event.Remove(added);
    event.Remove(added); // unknown by now: ignored
    // An empty std::function is not registered and gets token 0.
    EXPECT_EQ(event.Add({}), 0u);
    event.Raise(sender, VynUSB3::EventArgs{});
    EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
}

// Close from the first handler stops the second handler in this same raise, and in every later
// raise.
TEST(HostEvents, AClosedEventCallsNoHandlerNotEvenLaterOnesOfARunningRaise)
{
    VynUSB3::Event<Sender> event;
    Sender sender;
    int later = 0;
    event.Add([&](Sender&, const VynUSB3::EventArgs&) { event.Close(); });
    event.Add([&](Sender&, const VynUSB3::EventArgs&) { ++later; });
    event.Raise(sender, VynUSB3::EventArgs{});
    event.Raise(sender, VynUSB3::EventArgs{});
    EXPECT_EQ(later, 0);
}

} // namespace
