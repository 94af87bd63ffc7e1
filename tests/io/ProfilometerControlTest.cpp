// The profilometer's thresholds, split column and precision through the
// simulated camera: the words each setter writes, refusals that write
// nothing, the settings element and the version check.

#include "PeripheralCamera.h"

#include "core/XmlNode.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace VynIoTest;
namespace R = CVynUSB3::Sim::ProfilometerRegister;

namespace {

// Adds a ProfilometerControl bound to the base's device and controller. The constructor refreshes
// the control and then clears the log, so a test's Mark sees only the transactions the test itself
// causes.
struct ProfilometerCamera : PeripheralCamera {
    explicit ProfilometerCamera(SimProfilometer config = {}) : PeripheralCamera(WithBoth(std::nullopt, config))
    {
        profilometer.Refresh();
        camera.GetLog().Clear();
    }
    // Turns the writes since mark into address and value pairs, so a test can compare the exact
    // sequence of register words with one vector equality.
    std::vector<std::pair<uint32_t, uint32_t>> WrittenWords(uint64_t mark)
    {
        std::vector<std::pair<uint32_t, uint32_t>> words;
        for (const Transaction& entry : Writes(mark))
            words.emplace_back(entry.address, entry.value);
        return words;
    }
    ProfilometerControl profilometer{&device, &controller};
};

// Builds a Profilometer element whose text children keep the given order, which is the order
// LoadXml meets them in.
Xml::XmlNode Element(std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> children)
{
    Xml::XmlNode element(L"Profilometer");
    for (const auto& child : children)
        Xml::XmlNode::AddTextChild(element.children, child.first, child.second);
    return element;
}

} // namespace

TEST(ProfilometerControl, SetThresholdsOpensTheRangeThenWritesInOrder)
{
    ProfilometerCamera rig;
    EXPECT_EQ(rig.profilometer.GetMinThreshold(), 16u);
    EXPECT_EQ(rig.profilometer.GetMaxThreshold(), 4095u);
    const uint64_t mark = rig.Mark();
    rig.profilometer.SetThresholds(100, 200, 300);
    const uint32_t thresholds = rig.ProfilometerRegister(R::Thresholds);
    const uint32_t split = rig.ProfilometerRegister(R::Split);
    // The expected writes show the order. First the threshold word is opened to upper 4095 and
    // left lower 16 (0x0FFF0010, the limits read above). Then upper 300 (0x012C) goes in while
    // left lower is still 16. Next right lower 200 (0xC8) goes to the split word. Last, left lower
    // 100 (0x64) joins upper 300.
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {thresholds, 0x0FFF0010}, {thresholds, 0x012C0010}, {split, 0x000000C8}, {thresholds, 0x012C0064}};
    EXPECT_EQ(rig.WrittenWords(mark), expected);
    EXPECT_EQ(rig.profilometer.GetUpperThreshold(), 300u);
    EXPECT_EQ(rig.profilometer.GetLeftLowerThreshold(), 100u);
    EXPECT_EQ(rig.profilometer.GetRightLowerThreshold(), 200u);

    // Setting values the control already holds must cause no bus writes, so each setter compares
    // with the current value first.
    const uint64_t again = rig.Mark();
    rig.profilometer.SetUpperThreshold(300);
    rig.profilometer.SetLeftLowerThreshold(100);
    EXPECT_TRUE(rig.Writes(again).empty()) << "an unchanged threshold was written";
}

TEST(ProfilometerControl, RefusedCallsWriteNothing)
{
    struct Case {
        std::function<void(ProfilometerControl&)> call;
        const wchar_t* message;
    };
    // Each case breaks one rule. Right lower 400 or left lower 400 is above upper 300. Upper 5000
    // is above the maximum 4095, and 15 is below the minimum 16. Left lower 51 is above the
    // default upper of 50 (seen in SettingsElement). Split column 640 is past the last column 639.
    // Precision 1 is not offered by the default precision word.
    const Case cases[] = {
        {[](ProfilometerControl& p) { p.SetThresholds(100, 400, 300); },
         L"Invalid value for argument rightLower: Argument rightLower out of range: must be in [GetMaxThreshold(), "
         L"GetMinThreshold()] range and lower than or equal to UpperThreshold"},
        {[](ProfilometerControl& p) { p.SetThresholds(400, 200, 300); },
         L"Invalid value for argument leftLower: Argument leftLower out of range: must be in [GetMaxThreshold(), "
         L"GetMinThreshold()] range and lower than or equal to UpperThreshold"},
        {[](ProfilometerControl& p) { p.SetThresholds(100, 200, 5000); },
         L"Invalid value for argument upper: Argument upper out of range: must be in [GetMaxThreshold(), "
         L"GetMinThreshold()] range"},
        {[](ProfilometerControl& p) { p.SetUpperThreshold(15); },
         L"Invalid value for argument UpperThreshold: Argument UpperThreshold out of range."},
        {[](ProfilometerControl& p) { p.SetLeftLowerThreshold(51); },
         L"Invalid value for argument LeftLowerThreshold: Argument LeftLowerThreshold out of range."},
        {[](ProfilometerControl& p) { p.SetRightLowerThreshold(15); },
         L"Invalid value for argument RightLowerThreshold: Argument RightLowerThreshold out of range."},
        {[](ProfilometerControl& p) { p.SetLowerThresholdSplitColumn(640); },
         L"Invalid value for argument LowerThresholdSplitColumn: Argument LowerThresholdSplitColumn out of range."},
        {[](ProfilometerControl& p) { p.SetPrecision(1); }, L"Invalid value for argument Precision."},
    };
    ProfilometerCamera rig;
    // One rig serves every case, which holds only because no refused call changes the camera;
    // SCOPED_TRACE names the failing case's index.
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const uint64_t mark = rig.Mark();
        EXPECT_EQ(MessageOf([&] { cases[i].call(rig.profilometer); }), cases[i].message);
        EXPECT_TRUE(rig.Writes(mark).empty());
    }
}

// The split column replaces only its half of the word: 639 is the last
// column of a 640-pixel image.
TEST(ProfilometerControl, SplitColumnKeepsTheRightLowerThreshold)
{
    ProfilometerCamera rig;
    const uint64_t mark = rig.Mark();
    rig.profilometer.SetLowerThresholdSplitColumn(639);
    // 0x027F is 639 in the upper half; the low half keeps the right lower threshold 16 (0x0010)
    // that the camera already held.
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{rig.ProfilometerRegister(R::Split), 0x027F0010}};
    EXPECT_EQ(rig.WrittenWords(mark), expected);
    EXPECT_EQ(rig.profilometer.GetLowerThresholdSplitColumn(), 639u);
}

TEST(ProfilometerControl, PrecisionsFromThePrecisionWord)
{
    struct Case {
        uint32_t word;
        std::vector<uint8_t> offered;
    };
    // The cases pair precision words with the precisions offered: top bits 0xFC offer 0 to 5, 0xA4
    // offers only 0, 2 and 5, and a word with none of them offers nothing. The low byte is the
    // precision held, as the GetPrecision check shows.
    const Case cases[] = {{0xA4000003, {0, 2, 5}}, {0xFC000000, {0, 1, 2, 3, 4, 5}}, {0x00000001, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        SimProfilometer config;
        config.precision = c.word;
        ProfilometerCamera rig(config);
        const Array<uint8_t> offered = rig.profilometer.GetAvailablePrecisions();
        EXPECT_EQ(std::vector<uint8_t>(offered.Data(), offered.Data() + offered.Count()), c.offered);
        EXPECT_EQ(rig.profilometer.GetPrecision(), c.word & 0xFF);
    }
    ProfilometerCamera rig;
    const uint64_t mark = rig.Mark();
    // The expected word keeps the default camera's offer byte 0xA4 and replaces only the low byte
    // with 5.
    rig.profilometer.SetPrecision(5);
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{rig.ProfilometerRegister(R::Precision), 0xA4000005}};
    EXPECT_EQ(rig.WrittenWords(mark), expected);
}

// The precision the camera holds without offering it (3, offering 0, 2 and
// 5) is taken and writes nothing, so the saved element loads back into the
// camera and into a fresh one, the split column after it included; other
// unoffered precisions are refused.
TEST(ProfilometerControl, ThePrecisionItHoldsLoadBackOtherUnofferedOnesAreRefused)
{
    SimProfilometer config;
    config.precision = 0xA4000003;
    ProfilometerCamera rig(config);
    const uint64_t mark = rig.Mark();
    // Precision 3 is held though not offered (0xA4 offers 0, 2 and 5), so it is accepted without a
    // write, while 1 and 4 are neither offered nor held and are refused.
    rig.profilometer.SetPrecision(3);
    EXPECT_TRUE(rig.Writes(mark).empty());
    for (uint8_t precision : {1, 4})
        EXPECT_EQ(MessageOf([&] { rig.profilometer.SetPrecision(precision); }),
                  L"Invalid value for argument Precision.")
            << int{precision};
    EXPECT_TRUE(rig.Writes(mark).empty());

    // The split column is saved as 320 and then changed to 10, so only a load can bring 320 back.
    // Since the split column loads after Precision, finding it restored shows that loading the
    // held precision 3 did not stop the load.
    rig.profilometer.SetLowerThresholdSplitColumn(320);
    Xml::XmlNode saved(ProfilometerControl::kXmlElementName);
    rig.profilometer.SaveXml(saved.children);
    rig.profilometer.SetLowerThresholdSplitColumn(10);
    ProfilometerCamera fresh(config);
    // Both the camera that saved the element and a fresh one with the same precision word must
    // accept it.
    for (ProfilometerCamera* camera : {&rig, &fresh}) {
        SCOPED_TRACE(camera == &rig ? "the same camera" : "a fresh camera");
        camera->profilometer.LoadXml(&saved);
        EXPECT_EQ(camera->profilometer.GetPrecision(), 3u);
        EXPECT_EQ(camera->profilometer.GetLowerThresholdSplitColumn(), 320u);
    }
}

// The thresholds load only together; the split column loads last; the saved
// element holds the five values.
TEST(ProfilometerControl, SettingsElement)
{
    ProfilometerCamera rig;
    // Without RightLowerThreshold none of the three thresholds load, so upper stays at the default
    // 50, while Precision and the split column still load.
    const Xml::XmlNode partial = Element({{L"UpperThreshold", L"300"},
                                          {L"LeftLowerThreshold", L"100"},
                                          {L"Precision", L"2"},
                                          {L"LowerThresholdSplitColumn", L"320"}});
    rig.profilometer.LoadXml(&partial);
    EXPECT_EQ(rig.profilometer.GetUpperThreshold(), 50u);
    EXPECT_EQ(rig.profilometer.GetPrecision(), 2u);
    EXPECT_EQ(rig.profilometer.GetLowerThresholdSplitColumn(), 320u);

    const Xml::XmlNode whole = Element(
        {{L"UpperThreshold", L"300"}, {L"LeftLowerThreshold", L"100"}, {L"RightLowerThreshold", L"200"}});
    rig.profilometer.LoadXml(&whole);
    // The saved children come out in a fixed order, with split column 320 and precision 2 kept
    // from the partial load.
    List<Xml::XmlNode> saved;
    rig.profilometer.SaveXml(saved);
    const wchar_t* names[] = {L"UpperThreshold", L"LeftLowerThreshold", L"RightLowerThreshold",
                              L"LowerThresholdSplitColumn", L"Precision"};
    const wchar_t* texts[] = {L"300", L"100", L"200", L"320", L"2"};
    size_t i = 0;
    for (const Xml::XmlNode& child : saved) {
        // Stops before indexing past the arrays if extra children were saved; the count check
        // after the loop catches missing ones.
        ASSERT_LT(i, std::size(names));
        EXPECT_EQ(child.name, names[i]);
        EXPECT_EQ(child.text, texts[i]);
        ++i;
    }
    EXPECT_EQ(i, std::size(names));
}

TEST(ProfilometerControl, UnsupportedVersionFailsTheRefreshAndLeavesItUnavailable)
{
    SimProfilometer config;
    config.info = 0x01000000;
    PeripheralCamera rig(PeripheralCamera::WithBoth(std::nullopt, config));
    // Built directly rather than as a ProfilometerCamera, whose constructor calls Refresh and
    // would throw for this version.
    ProfilometerControl profilometer(&rig.device, &rig.controller);
    EXPECT_EQ(MessageOf([&] { profilometer.Refresh(); }), L"Profilometer version 1 not supported");
    EXPECT_FALSE(profilometer.GetAvailable());
    // After the failed refresh the control is unavailable, so even a plain getter throws rather
    // than reading the camera.
    EXPECT_EQ(MessageOf([&] { profilometer.GetPrecision(); }), L"Profilometer control not available.");
}

// Two threads that each change their own half of the threshold word never
// lose the other's change: each read, check and write is one step.
TEST(ProfilometerControl, ConcurrentSettersKeepEachOthersField)
{
    SimProfilometer config;
    config.thresholds = 0x0FFF0010; // upper 4095, left lower 16
    ProfilometerCamera rig(config);
    // Each thread takes 201 steps (0 to 200 inclusive): upper falls from 4095 to 3895 and left
    // lower rises from 16 to 216. Left lower therefore never exceeds upper, and no call is
    // refused.
    constexpr uint16_t kSteps = 200;
    std::thread upper([&] {
        for (uint16_t i = 0; i <= kSteps; ++i)
            rig.profilometer.SetUpperThreshold(static_cast<uint16_t>(4095 - i));
    });
    std::thread lower([&] {
        for (uint16_t i = 0; i <= kSteps; ++i)
            rig.profilometer.SetLeftLowerThreshold(static_cast<uint16_t>(16 + i));
    });
    upper.join();
    lower.join();
    // The expected word is 3895 << 16 | 216; a read-modify-write interleaved with the other
    // thread's would leave one half at an older value.
    EXPECT_EQ(rig.camera.GetRegisters().Peek(rig.ProfilometerRegister(R::Thresholds)),
              static_cast<uint32_t>(4095 - kSteps) << 16 | (16 + kSteps));
}
