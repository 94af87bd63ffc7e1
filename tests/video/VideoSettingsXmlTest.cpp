// The video controller's element of the camera settings file, through the
// simulated camera.

#include "ModeCamera.h"
#include "core/TempDirectory.h"
#include "core/XmlDescribe.h"

#include "core/Exception.h"
#include "core/XmlFile.h"
#include "core/XmlNode.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace VynVideoTest;
using CVynUSB3::Xml::XmlDocument;
using CVynUSB3::Xml::XmlNode;

// Modes 0 and 1 as the rich mode (mode 1 a smaller sensor), with every
// video peripheral that has an element of its own.
SimVideo TwoRichModes()
{
    SimVideo video;
    VideoModeModel first = RichMode();
    VideoModeModel second = RichMode();
    first.mode = 0;
    second.mode = 1;
    // Only mode 1 gets the smaller sensor, so the two modes are not identical and a load that put
    // one mode's values into the other would change the saved description.
    second.sensorWidth = 1280;
    second.sensorHeight = 1024;
    video.modes = {first, second};
    return video;
}

SimVideoPeripherals AllPeripherals()
{
    SimVideoPeripherals peripherals = RichPeripherals();
    // emplace() turns line delay and subsampling on with their default state, so their elements
    // appear in the saved file.
    peripherals.lineDelay.emplace();
    peripherals.subsampling.emplace();
    // chunkData is dereferenced without a check, so RichPeripherals must already have filled it.
    peripherals.chunkData->offeredExponents = 0x0050; // -3 and -5
    return peripherals;
}

// The controller's element parsed from its file text.
XmlNode Parsed(const std::string& text)
{
    XmlDocument document;
    // The XML declaration is put in front of the text, and the document's first node is taken as
    // the element; every caller passes a single root element.
    CVynUSB3::Xml::ReadText(document, "<?xml version=\"1.0\"?>\r\n" + text);
    return *document.nodes.begin();
}

// Loads an element with these children.
void Load(VideoController& controller, const std::string& children)
{
    // The element is a local, so FromXml gets its address only for the length of the call.
    const XmlNode element = Parsed("<VideoController>" + children + "</VideoController>");
    controller.FromXml(&element);
}

// A "VideoModeSettings" element for a mode number as written.
std::string ModeSettings(const std::string& mode, const std::string& children)
{
    // The mode number goes in as raw text, so tests can write numbers that no mode id can hold,
    // such as 258, or leave the attribute out entirely.
    return "<VideoModeSettings Mode=\"" + mode + "\">" + children + "</VideoModeSettings>";
}

XmlNode Saved(VideoController& controller)
{
    // ToXml appends the controller's children to this element; if it throws, nothing is returned.
    XmlNode element(L"VideoController");
    controller.ToXml(element.children);
    return element;
}

bool HaveXmllint()
{
    // A nonzero status from the shell, whether xmllint is absent or the shell failed, makes the
    // file check below be skipped rather than fail.
    return std::system("command -v xmllint >/dev/null 2>&1") == 0;
}

// Distinct values for everything the file carries, so that a round trip
// that dropped one shows.
void ChangeEverySetting(ModeCamera& camera)
{
    VideoController& c = camera.controller;
    // Everything up to the switch to mode 1 lands in mode 0, so the two modes end up with
    // different codings, rates and sizes.
    c.SetVideoMode(0);
    c.SetColorCoding(ColorCoding::Raw8);
    c.SetPolarizedOutput(PolarizedOutput::Pixel90);
    c.SetADCResolution(10);
    c.SetImageSize({1024, 512});
    c.SetImageStartX(64);
    c.SetImageStartY(32);
    c.SetFrameCombinerSize(4);
    c.SetFrameCombinerExternalFlushEnabled(true);
    c.SetFrameCombinerInvertExternalFlushInput(true);
    c.SetEnabledChunkDataFields(Array<ChunkDataField>{ChunkDataField::FrameNumber, ChunkDataField::LineNumber});
    c.SetShutterFloor(15);
    c.SetDisableOverlap(true);
    c.SetExposureMode(ExposureMode::RollingShutter);
    c.SetPreserveRates(true);
    c.SetPacketSize(16);
    c.SetFrameRate(20.5f);
    c.SetLinePeriod(2000);
    camera.Current().SetLightMeterROI({16, 8}, {256, 128});
    camera.Current().SetDualVideoOutputEnable(true);
    camera.Current().SetDualPolarizedOutput(PolarizedOutput::Pixel45);

    // From here the per-mode setters act on mode 1, giving it Mono16, 2x2 binning, chunk data off
    // and its own frame rate.
    c.SetVideoMode(1);
    c.SetColorCoding(ColorCoding::Mono16);
    c.SetHorizontalBinning(2);
    c.SetVerticalBinning(2);
    c.SetEnabledBinningProperties(Array<BinningProperty>{BinningProperty::Centered});
    c.SetEnableChunkData(false);
    c.SetFrameRate(12.25f);

    // These settings are not per mode; in the saved element they come after the mode settings as
    // LineDelay, SubsamplingMode, FrameCombiner and ChunkData.
    c.GetLineDelay().SetEnabled(true);
    c.GetLineDelay().SetDirection(LineDelayDirection::Reverse);
    c.GetSubsamplingControl().SetMode(SubsamplingMode::Average);
    c.SetFrameCombinerTimeout(250);
    c.SetTimeStampExponent(-5);
}

TEST(VideoSettingsXml, ARoundTripThroughAFileCarriesEveryModeToASecondCameraAndEndsInTheStartingMode)
{
    ModeCamera first(TwoRichModes(), AllPeripherals());
    ChangeEverySetting(first);
    // The save is made from mode 1, and the expectation after it requires the controller to be
    // back in mode 1 once every mode has been written.
    first.controller.SetVideoMode(1);
    const XmlNode element = Saved(first.controller);
    EXPECT_EQ(first.controller.GetVideoMode(), 1);

    // The children's order is fixed: the current mode first, one VideoModeSettings per mode, then
    // the controller-wide peripherals.
    std::vector<std::wstring> names;
    for (const XmlNode& child : element.children)
        names.push_back(child.name);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"VideoMode", L"VideoModeSettings", L"VideoModeSettings", L"LineDelay",
                                                L"SubsamplingMode", L"FrameCombiner", L"ChunkData"}));
    // Mode attributes are written as plain decimal text, in ascending mode order.
    std::vector<std::wstring> modes;
    List<const XmlNode*> settings;
    XmlNode::FindChildren(element.children, settings, L"VideoModeSettings");
    for (const XmlNode* mode : settings)
        modes.push_back(XmlNode::FindAttribute(*mode, L"Mode")->value);
    EXPECT_EQ(modes, (std::vector<std::wstring>{L"0", L"1"}));

    // The element goes through a real file and back, so the file writer and reader are exercised
    // and not only the tree in memory.
    TempDirectory directory;
    XmlDocument document;
    XmlNode::AddChildNode(document.nodes, element);
    CVynUSB3::Xml::WriteFile(document, directory.WidePath("video.xml").c_str());
    if (HaveXmllint()) {
        // xmllint with --noout and no schema checks only that the file is well-formed XML.
        EXPECT_EQ(std::system(("xmllint --noout '" + directory.Path("video.xml").string() + "'").c_str()), 0);
    }
    XmlDocument read;
    CVynUSB3::Xml::ReadFile(read, directory.WidePath("video.xml").c_str());

    // A fresh camera with the same modes must end in mode 1 and save to the same description as
    // the first, so every setting in the file survived the trip.
    ModeCamera second(TwoRichModes(), AllPeripherals());
    second.controller.FromXml(&*read.nodes.begin());
    EXPECT_EQ(second.controller.GetVideoMode(), 1);
    EXPECT_EQ(Describe(Saved(second.controller)), Describe(element));
    // Mono16 was set only in mode 1 and mode 0 has Raw8, so this confirms the current mode carries
    // mode 1's values.
    EXPECT_EQ(second.controller.GetCurrentVideoMode().GetColorCoding().GetId(), ColorCoding::Mono16);
}

TEST(VideoSettingsXml, ASaveThatFailsPartWayLeavesTheCameraInItsMode)
{
    SimVideo video;
    // Mode 1 claims an exposure mode whose id matches none, so the save fails only when it reaches
    // mode 1, after mode 0 was written.
    VideoModeModel broken = ModeNumbered(1);
    broken.features |= CVynUSB3::Sim::ModeBlock::HasExposureMode;
    broken.exposureMode = 7; // no exposure mode has this id
    video.modes = {ModeNumbered(0), broken};
    SimVideoPeripherals peripherals;
    peripherals.exposureMode = SimExposureMode{};
    ModeCamera camera(video, peripherals);
    // The camera started in mode 0; after the failure partway through, the controller must report
    // mode 0 again.
    ExpectError<ArgumentException>([&] { Saved(camera.controller); }, L"Invalid ExposureMode id.");
    EXPECT_EQ(camera.controller.GetVideoMode(), 0);
}

// A camera offering modes 0, 1 and 2, in mode 0.
SimVideo ThreeModes()
{
    SimVideo video;
    video.modes = {ModeNumbered(0), ModeNumbered(1), ModeNumbered(2)};
    return video;
}

TEST(VideoSettingsXml, ModesTheCameraDoesNotOfferAreSkippedWholeNumberedAsWritten)
{
    // 258 must not stand for mode 2, nor 5 for anything.
    for (const char* mode : {"5", "258"}) {
        SCOPED_TRACE(mode);
        // A fresh camera on each pass, so the first number's load cannot affect the second.
        ModeCamera camera(ThreeModes());
        // The element would change the coding and give a width no sensor offers; both must be
        // ignored because the whole element is skipped.
        Load(camera.controller,
             ModeSettings(mode, "<ColorCoding>Mono 16 bit</ColorCoding><ImageSizeX>99999</ImageSizeX>"));
        EXPECT_EQ(camera.controller.GetVideoMode(), 0);
        // Every offered mode keeps Mono8, so neither number was mapped onto an offered mode.
        for (uint8_t offered : {0, 1, 2})
            EXPECT_EQ(camera.controller.GetPartialScanDescriptor(offered)->GetCurrentColorCoding().GetId(),
                      ColorCoding::Mono8);
    }
}

TEST(VideoSettingsXml, ASavedCurrentModeIsCheckedAtItsFullWidth)
{
    ModeCamera camera(ThreeModes());
    // The refused number appears in full in the message, and the camera stays in mode 0; a valid 2
    // then loads.
    ExpectError<ArgumentException>(
        [&] { Load(camera.controller, "<VideoMode>258</VideoMode>"); },
        L"Invalid value for argument VideoMode: Unsupported video mode: 258.");
    EXPECT_EQ(camera.controller.GetVideoMode(), 0);
    Load(camera.controller, "<VideoMode>2</VideoMode>");
    EXPECT_EQ(camera.controller.GetVideoMode(), 2);
}

TEST(VideoSettingsXml, WithoutAVideoModeTheCameraStaysInTheLastModeLoadedAndAMissingModeStopsTheLoad)
{
    ModeCamera camera(ThreeModes());
    const std::string mono16 = "<ColorCoding>Mono 16 bit</ColorCoding>";
    // Modes load in document order, and with no VideoMode element the last one loaded, mode 1,
    // stays current.
    Load(camera.controller, ModeSettings("2", mono16) + ModeSettings("1", mono16));
    EXPECT_EQ(camera.controller.GetVideoMode(), 1);
    EXPECT_EQ(camera.controller.GetCurrentVideoMode().GetColorCoding().GetId(), ColorCoding::Mono16);

    ExpectError<CVynUSB3::Xml::XmlException>(
        [&] {
            // Mode 0 loads, then a VideoModeSettings without a Mode attribute throws before the
            // VideoMode element is reached.
            Load(camera.controller, ModeSettings("0", mono16) +
                                        "<VideoModeSettings><ColorCoding>Mono 8 bit</ColorCoding></VideoModeSettings>"
                                        "<VideoMode>2</VideoMode>");
        },
        L"Error parsing VideoModeSettings.");
    // What came before the failure stays applied; what came after is not.
    EXPECT_EQ(camera.controller.GetVideoMode(), 0);
    // Mode 0 got Mono16 before the failure, and that stays applied.
    EXPECT_EQ(camera.controller.GetCurrentVideoMode().GetColorCoding().GetId(), ColorCoding::Mono16);
}

TEST(VideoSettingsXml, AStoredWidthFitsBecauseTheStartGoesToZeroFirst)
{
    ModeCamera camera(OneMode(RichMode()));
    // With the start at 64, a width of 2048 would need 2112 columns; the load has to move the
    // start to 0 before the width is applied.
    camera.controller.SetImageSize({1024, 1088});
    camera.controller.SetImageStartX(64);
    Load(camera.controller, ModeSettings("0", "<ImageSizeX>2048</ImageSizeX>"));
    EXPECT_EQ(camera.controller.GetImageSizeX(), 2048);
    EXPECT_EQ(camera.controller.GetImageStartX(), 0);
}

TEST(VideoSettingsXml, AnEmptyPropertyTextClearsTheEnabledBinningProperties)
{
    ModeCamera camera(OneMode(RichMode()));
    camera.controller.SetEnabledBinningProperties(Array<BinningProperty>{BinningProperty::Centered});
    // Empty text means an empty list, not a missing element, so the Centered set beforehand is
    // cleared.
    Load(camera.controller, ModeSettings("0", "<EnabledBinningProperties></EnabledBinningProperties>"));
    EXPECT_EQ(camera.controller.GetEnabledBinningProperties().Count(), 0u);
}

// Returning to the saved current mode after the other modes makes the
// camera recompute its rates: the load must leave it at the saved ones, with
// PreserveRates off as with it on.
TEST(VideoSettingsXml, TheSavedCurrentModeRunsAtItsSavedRatesAfterTheOtherModesWereLoaded)
{
    namespace B = CVynUSB3::Sim::ModeBlock;
    // Both PreserveRates settings are tried, since the saved rates must come back either way.
    for (const bool preserveRates : {false, true}) {
        SCOPED_TRACE(preserveRates ? "PreserveRates on" : "PreserveRates off");
        ModeCamera first(ThreeModes());
        first.controller.SetPreserveRates(preserveRates);
        first.controller.SetFrameRate(20.5f);
        first.controller.SetLinePeriod(2000);
        const XmlNode element = Saved(first.controller);
        ASSERT_EQ(first.controller.GetFrameRate(), 20.5f) << "the save keeps the camera's own rates";

        ModeCamera second(ThreeModes());
        second.controller.FromXml(&element);
        EXPECT_EQ(second.controller.GetVideoMode(), 0);
        // Peek reads the simulated camera's stored value for mode 0, and the frame rate is kept as
        // float bits; checking storage as well as the getters shows the write itself was right.
        EXPECT_EQ(std::bit_cast<float>(second.Peek(0, B::FrameRate)), 20.5f);
        EXPECT_EQ(second.Peek(0, B::LinePeriod), 2000u);
        EXPECT_EQ(second.controller.GetFrameRate(), 20.5f);
        EXPECT_EQ(second.controller.GetLinePeriod(), 2000u);
    }
}

// One element text for mode 0's settings and the message its load must fail with.
struct TextCase {
    const char* element;
    const char* text;
    const wchar_t* message; // null: loads
};

TEST(VideoSettingsXml, TextsAreComparedExactlyAndNumbersMustParse)
{
    // Enumerated texts must match case and spelling exactly. Numbers take a leading numeric
    // prefix, so "1024 px" loads, but text with no number, or a value wider than its field, is
    // refused.
    const std::vector<TextCase> cases{
        {"ColorCoding", "Raw 8 bit", nullptr},
        {"ColorCoding", "raw 8 bit", L"Invalid ColorCoding id."},
        {"PolarizedOutput", "Pixel135", nullptr},
        {"PolarizedOutput", "pixel135", L"Invalid PolarizedOutput id."},
        {"ExposureMode", "RollingShutter", nullptr},
        {"ExposureMode", "Rollingshutter", L"Invalid ExposureMode id."},
        {"EnabledBinningProperties", "Centered", nullptr},
        {"EnabledBinningProperties", "Centred", L"Invalid BinningMode id."},
        {"EnabledChunkDataFields", "FrameNumber LineNumber", nullptr},
        {"EnabledChunkDataFields", "FrameNumber LineNo", L"Invalid ChunkDataField id."},
        {"ImageSizeX", "1024 px", nullptr},
        {"ImageSizeX", "wide", L"Error parsing XML element."},
        // Numbers wider than their field, whose low bits (1024, 10) the mode
        // would take.
        {"ImageSizeX", "66560", L"Error parsing XML element."},
        {"ADCResolution", "266", L"Error parsing XML element."},
        {"FrameRate", "fast", L"Error parsing XML element."},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(std::string(c.element) + " " + c.text);
        // A fresh camera for each case, so one case's writes cannot affect another.
        ModeCamera camera(OneMode(RichMode()), RichPeripherals());
        const std::string element = std::string("<") + c.element + ">" + c.text + "</" + c.element + ">";
        if (c.message == nullptr) {
            EXPECT_NO_THROW(Load(camera.controller, ModeSettings("0", element)));
            continue;
        }
        // Mark records the simulated camera's writes so far; a refused case must add none.
        const size_t mark = camera.Mark();
        try {
            Load(camera.controller, ModeSettings("0", element));
            ADD_FAILURE() << "no error";
        } catch (const CVynUSB3::Exception& error) {
            EXPECT_STREQ(error.GetMessage(), c.message);
        }
        EXPECT_EQ(camera.WriteCount(mark), 0u) << "a refused element applies nothing";
    }
}

TEST(VideoSettingsXml, SettingsTheModeDoesNotOfferAreSkipped)
{
    // The peripherals are there, but this mode has no chunk data, exposure
    // mode, polarised or second output.
    ModeCamera camera(OneMode(ModeNumbered(0)), RichPeripherals());
    // Only the ColorCoding element applies to this mode; it must still take effect after the
    // skipped elements before it.
    EXPECT_NO_THROW(Load(camera.controller,
                         ModeSettings("0", "<PolarizedOutput>Pixel0</PolarizedOutput>"
                                           "<EnableChunkData>false</EnableChunkData>"
                                           "<EnabledChunkDataFields>FrameNumber</EnabledChunkDataFields>"
                                           "<ExposureMode>RollingShutter</ExposureMode>"
                                           "<DualVideoOutputEnable>true</DualVideoOutputEnable>"
                                           "<ColorCoding>Mono 16 bit</ColorCoding>")));
    EXPECT_EQ(camera.controller.GetColorCoding().GetId(), ColorCoding::Mono16);
}

TEST(VideoSettingsXml, TheCurrentModeReportsTheCodingLoadedAlsoWhenALaterValueIsRefused)
{
    ModeCamera camera(OneMode(RichMode()));
    ExpectError<CVynUSB3::Xml::XmlException>(
        [&] {
            Load(camera.controller,
                 ModeSettings("0", "<ColorCoding>Raw 8 bit</ColorCoding><ImageSizeX>wide</ImageSizeX>"));
        },
        L"Error parsing XML element.");
    // Raw 8 bit is applied before ImageSizeX fails to parse, and that coding stays and is what the
    // controller reports.
    EXPECT_EQ(camera.controller.GetColorCoding().GetId(), ColorCoding::Raw8);
}

TEST(VideoSettingsXml, ARateTheCameraRunsAtLoadsAgainThoughItsTextLiesAboveTheMaximum)
{
    VideoModeModel mode = ModeNumbered(0);
    // runsAtUnroundedRate makes the mode run at a rate above its reported maximum, as the
    // assertion below requires.
    mode.runsAtUnroundedRate = true;
    ModeCamera camera(OneMode(mode));
    const float running = camera.controller.GetFrameRate();
    const float maximum = camera.controller.GetMaxFrameRate();
    ASSERT_GT(running, maximum) << "the mode must run between two steps of its limits";

    const XmlNode element = Saved(camera.controller);
    // Moving to the minimum first makes the reload visible.
    camera.controller.SetFrameRate(camera.controller.GetMinFrameRate());
    camera.controller.FromXml(&element);
    // The saved text lies above the maximum only by rounding, so it loads and the camera ends at
    // the maximum.
    EXPECT_EQ(camera.controller.GetFrameRate(), maximum);

    // Only within that rounding: a rate well above the maximum is still refused.
    ExpectArgumentError<ArgumentOutOfRangeException>(
        [&] {
            // Adding one whole frame per second goes far beyond that rounding margin.
            Load(camera.controller,
                 ModeSettings("0", "<FrameRate>" + std::to_string(maximum + 1.0f) + "</FrameRate>"));
        },
        L"FrameRate", L"Invalid value for argument FrameRate: Argument FrameRate out of range.");
}

TEST(VideoSettingsXml, ATimeStampExponentDirectlyUnderTheElementIsAppliedAndAnUnofferedOneBecomesTheFirstOffered)
{
    ModeCamera camera(TwoRichModes(), AllPeripherals());
    // AllPeripherals offers two exponents; the second is used so that applying it can be told
    // apart from falling back to the first.
    const Array<int16_t> offered = camera.controller.GetAvailableTimeStampExponents();
    ASSERT_EQ(offered.Count(), 2u);
    const int16_t other = offered[1];
    Load(camera.controller, "<TimeStampExponent>" + std::to_string(other) + "</TimeStampExponent>");
    EXPECT_EQ(camera.controller.GetTimeStampExponent(), other);
    // -7 is not offered; both at the top level and inside ChunkData it falls back to the first
    // offered exponent.
    for (const char* element : {"<TimeStampExponent>-7</TimeStampExponent>",
                                "<ChunkData><TimeStampExponent>-7</TimeStampExponent></ChunkData>"}) {
        SCOPED_TRACE(element);
        // Reset to the second exponent before each pass, so the fallback can be seen.
        camera.controller.SetTimeStampExponent(other);
        Load(camera.controller, element);
        EXPECT_EQ(camera.controller.GetTimeStampExponent(), offered[0]);
    }
}

} // namespace
