/*
 * Tests the XML side of FeatureController. SaveXml writes a feature tree, LoadXml applies one, and
 * a file written with WriteFile and read back with ReadFile must carry every setting to a second
 * camera. Small helpers build XmlNode trees by hand, so loading can be tested on crafted input:
 * old Gamma indices, the matrix's byte and decimal forms, and the texts raised for refused input.
 * A refused load must leave no transaction in the camera's log.
 */
#include "FullCamera.h"
#include "SimulatedCamera.h"
#include "core/TempDirectory.h"

#include "controls/FeatureController.h"
#include "controls/FeatureInquireable.h"
#include "core/Exception.h"
#include "core/XmlFile.h"
#include "core/XmlNode.h"
#include "sim/SimFeatureSet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace VynControlsTest;
using CVynUSB3::Xml::XmlDocument;
using CVynUSB3::Xml::XmlNode;
namespace Reg = CVynUSB3::Sim::FeatureRegister;
namespace Index = CVynUSB3::Sim::FeatureIndex;

namespace {

// Readable and writable, the flags of a plain manual feature.
constexpr uint32_t kManual = Reg::Readable | Reg::Writable;

// Children are added in the order listed, so the built tree keeps that order.
XmlNode WithChild(const wchar_t* name, std::vector<XmlNode> children)
{
    XmlNode node(name);
    for (const XmlNode& child : children)
        XmlNode::AddChildNode(node.children, child);
    return node;
}

XmlNode Text(const wchar_t* name, const wchar_t* text)
{
    XmlNode node(name);
    node.text = text;
    return node;
}

// Returns null when the child is absent, which the tests below compare against.
const XmlNode* Find(const XmlNode& node, const wchar_t* name)
{
    return XmlNode::FindChild(node.children, name);
}

// Exit status 0 from the shell means the tool was found. The round trip skips validation
// otherwise.
bool HaveXmllint()
{
    return std::system("command -v xmllint >/dev/null 2>&1") == 0;
}

// What a round trip must carry, read through the controller. (The file
// keeps one value per feature: of the polarised thresholds the maximum.)
std::vector<uint32_t> Settings(FeatureController& f)
{
    std::vector<uint32_t> values{f.GetBrightness(), f.GetContrast(), f.GetSharpness(), f.GetHue(),
                                 f.GetSaturation(), f.GetGamma(), f.GetLutIndex(), f.GetShutter(),
                                 f.GetGain(), f.GetAutoExposureRef(), f.GetAutoExposureLimit(),
                                 f.GetWhiteBalanceUB(), f.GetWhiteBalanceVR(),
                                 f.GetPolarizedSaturationThresholdMax(),
                                 f.GetEdgeDetectionThreshold(), f.GetFeatureOn(Feature::EdgeDetectionThreshold),
                                 f.GetGammaEnabled(), f.GetColorCorrectionMatrixEnabled()};
    for (float coefficient : f.GetColorCorrectionMatrix())
        values.push_back(std::bit_cast<uint32_t>(coefficient));
    for (float offset : f.GetColorCorrectionOffset())
        values.push_back(std::bit_cast<uint32_t>(offset));
    return values;
}

} // namespace

TEST(FeatureControllerXml, ARoundTripThroughAFileCarriesEverySettingToASecondCamera)
{
    for (uint16_t revision : {0, 1, 2}) {
        SCOPED_TRACE(revision);
        FullCamera first(revision), second(revision);
        FeatureController& f = first.controller;
        f.SetBrightness(300);
        f.SetGamma(60);
        f.SetLutIndex(3);
        f.SetShutter(20000);
        f.SetGain(777);
        f.SetWhiteBalanceUB(700);
        f.SetWhiteBalanceVR(500);
        f.SetPolarizedSaturationThresholdMax(3000);
        f.SetFeatureOn(Feature::EdgeDetectionThreshold, true);
        f.SetColorCorrectionMatrix({1.5f, -0.25f, 0, 0, 1, 0, -8.0f, 0, 7.999755859375f});
        f.SetColorCorrectionOffset({0.5f, 0, -0.125f});

        XmlDocument document;
        f.SaveXml(XmlNode::AddChild(document.nodes, L"FeatureController"));
        TempDirectory directory;
        const std::string path = directory.Path("features.xml").string();
        // The path is widened char by char, each byte becoming one wide character.
        CVynUSB3::Xml::WriteFile(document, std::wstring(path.begin(), path.end()).c_str());
        if (HaveXmllint()) {
            EXPECT_EQ(std::system(("xmllint --noout '" + path + "'").c_str()), 0);
        }

        XmlDocument read;
        CVynUSB3::Xml::ReadFile(read, std::wstring(path.begin(), path.end()).c_str());
        ASSERT_EQ(read.nodes.Count(), 1u);
        const XmlNode& saved = *read.nodes.begin();
        const XmlNode* colour = Find(saved, L"ColorCorrection");
        ASSERT_NE(colour, nullptr);
        // Size counts bytes: nine floats of 4 bytes make 36, and three make 12.
        EXPECT_EQ(XmlNode::FindAttribute(*Find(*colour, L"Matrix"), L"Size")->value, L"36");
        EXPECT_EQ(XmlNode::FindAttribute(*Find(*colour, L"Offset"), L"Size")->value, L"12");
        EXPECT_EQ(Find(*colour, L"Offset")->text, L"00 00 00 3f 00 00 00 00 00 00 00 be");
        // Temperature is saved only where it can be set, which here is revision 0 alone.
        EXPECT_EQ(Find(saved, L"Temperature") != nullptr, revision == 0) << "read-only but for revision 0";

        // The two cameras must differ first, or a successful load would prove nothing.
        EXPECT_NE(Settings(second.controller), Settings(f));
        second.controller.LoadXml(&saved);
        EXPECT_EQ(Settings(second.controller), Settings(f));
    }
}

TEST(FeatureControllerXml, AnOldGammaIndexBecomesItsCurveUnlessTheCameraCountsInIndices)
{
    struct Case {
        uint32_t minimum, maximum;
        const wchar_t* loaded;
        uint32_t expected;
    };
    const Case cases[] = {
        {40, 100, L"3", 55}, {40, 100, L"0", 40}, {40, 100, L"7", 100}, {40, 100, L"45", 45},
        {0, 7, L"3", 3},     {2, 100, L"1", 45},  {2, 100, L"2", 2},
    };
    for (const Case& c : cases) {
        SmallCamera camera({SimFeature::Integer(Index::Gamma, c.minimum, c.maximum, c.maximum, kManual)});
        const XmlNode loaded = WithChild(L"FeatureController", {WithChild(L"Gamma", {Text(L"Value", c.loaded)})});
        camera.controller.LoadXml(&loaded);
        EXPECT_EQ(camera.controller.GetGamma(), c.expected) << c.minimum << ".." << c.maximum << " loading "
                                                            << std::wstring(c.loaded).size();
    }
    // An index that is no old curve goes to the range check.
    SmallCamera camera({SimFeature::Integer(Index::Gamma, 40, 100, 45, kManual)});
    const XmlNode node = WithChild(L"FeatureController", {WithChild(L"Gamma", {Text(L"Value", L"20")})});
    // 20 is below the minimum of 40 but greater than 7, so it is rejected, and Gamma keeps its
    // starting 45.
    EXPECT_THROW(camera.controller.LoadXml(&node), ArgumentException);
    EXPECT_EQ(camera.controller.GetGamma(), 45u);
}

TEST(FeatureControllerXml, MatrixArraysReadAsBytesBoundedByTheMatrixOrAsDecimals)
{
    const std::wstring identityBytes =
        L"00 00 80 3f 00 00 00 00 00 00 00 00 00 00 00 00 00 00 80 3f 00 00 00 00 00 00 00 00 00 00 00 00 "
        L"00 00 80 3f";
    const Array<float> identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
    const Array<float> half{0.5f, 0, 0, 0, 0, 0, 0, 0, 0};
    struct Case {
        const char* what;
        std::vector<std::pair<const wchar_t*, std::wstring>> attributes;
        std::wstring text;
        Array<float> expected;
    };
    // Tokens past the matrix are ignored, and a Size larger than the matrix is cut to its 36
    // bytes. Short input leaves the rest at 0, and Binary is read without regard to case. Without
    // Binary true, the text is read as whitespace-separated decimals whatever Size says.
    const Case cases[] = {
        {"bytes with extra tokens", {{L"Binary", L"true"}, {L"Size", L"36"}}, identityBytes + L" 11 22", identity},
        {"a Size beyond the matrix", {{L"Binary", L"TRUE"}, {L"Size", L"4000000000"}}, identityBytes, identity},
        {"missing bytes are 0", {{L"Binary", L"true"}, {L"Size", L"36"}}, L"00 00 00 3f", half},
        {"decimals", {}, L" 1 0 0\n0 1 0 0 0 1 ", identity},
        {"Binary false reads decimals", {{L"Binary", L"false"}, {L"Size", L"36"}}, L"0.5 0 0 0 0 0 0 0 0", half},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FullCamera camera(2);
        // Every coefficient starts at 2, so any 0 in the result proves the load wrote that
        // coefficient.
        camera.controller.SetColorCorrectionMatrix({2, 2, 2, 2, 2, 2, 2, 2, 2});
        XmlNode matrix(L"Matrix");
        matrix.text = c.text;
        for (const auto& [name, value] : c.attributes)
            XmlNode::AddAttribute(matrix, name).value = value;
        const XmlNode loaded = WithChild(L"FeatureController", {WithChild(L"ColorCorrection", {matrix})});
        camera.controller.LoadXml(&loaded);
        EXPECT_EQ(camera.controller.GetColorCorrectionMatrix(), c.expected);
    }

    struct Refusal {
        std::vector<std::pair<const wchar_t*, std::wstring>> attributes;
        std::wstring text;
        const wchar_t* message;
    };
    // Binary without a Size, and a signed Size, are array errors. A bad decimal or hex token,
    // including a signed one, is an element error.
    const Refusal refusals[] = {
        {{{L"Binary", L"true"}}, identityBytes, L"Error parsing XML array."},
        {{}, L"1 0 zero", L"Error parsing XML element."},
        {{{L"Binary", L"true"}, {L"Size", L"36"}}, L"00 zz", L"Error parsing XML element."},
        // Unsigned fields take no sign.
        {{{L"Binary", L"true"}, {L"Size", L"-18446744073709551580"}}, identityBytes, L"Error parsing XML array."},
        {{{L"Binary", L"true"}, {L"Size", L"36"}}, L"00 -0", L"Error parsing XML element."},
    };
    for (const Refusal& r : refusals) {
        FullCamera camera(2);
        XmlNode matrix(L"Matrix");
        matrix.text = r.text;
        for (const auto& [name, value] : r.attributes)
            XmlNode::AddAttribute(matrix, name).value = value;
        const XmlNode node = WithChild(L"FeatureController", {WithChild(L"ColorCorrection", {matrix})});
        const size_t mark = camera.Mark();
        ExpectError<CVynUSB3::Xml::XmlException>([&] { camera.controller.LoadXml(&node); }, r.message);
        // A refused load must not reach the camera at all.
        EXPECT_TRUE(camera.Since(mark).empty());
    }
}

// Brightness is saved, but Temperature, being read-only, is not. White balance is writable only in
// auto, so it is saved with its Auto flag but without the values it cannot read.
TEST(FeatureControllerXml, OnlyFeaturesThatCanBeSetAreSavedAndAnUnreadableWhiteBalanceKeepsItsValuesOut)
{
    // White balance in auto alone (it cannot be read), a read-only
    // Temperature, a Brightness; no matrix.
    SmallCamera camera({SimFeature::Integer(Index::WhiteBalance, 0, 1023, 0, Reg::AutoCapable | Reg::Writable),
                        SimFeature::Float(Index::Temperature, 0, 100, 40, Reg::Readable),
                        SimFeature::Integer(Index::Brightness, 0, 255, 10, kManual)});
    XmlNode saved(L"FeatureController");
    camera.controller.SaveXml(saved);
    std::vector<std::wstring> names;
    for (const XmlNode& child : saved.children)
        names.push_back(child.name);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Brightness", L"WhiteBalance"}));
    const XmlNode& whiteBalance = *Find(saved, L"WhiteBalance");
    EXPECT_EQ(Find(whiteBalance, L"ValueUB"), nullptr);
    ASSERT_NE(Find(whiteBalance, L"Auto"), nullptr);
    EXPECT_EQ(Find(whiteBalance, L"Auto")->text, L"false");

    // Loading a file without the colour correction leaves the matrix alone,
    // and a missing node changes nothing.
    FullCamera full(2);
    // A matrix that differs from the starting identity, so an unwanted reset would show.
    full.controller.SetColorCorrectionMatrix({2, 0, 0, 0, 2, 0, 0, 0, 2});
    const size_t mark = full.Mark();
    const XmlNode brightnessOnly =
        WithChild(L"FeatureController", {WithChild(L"Brightness", {Text(L"Value", L"80")})});
    full.controller.LoadXml(&brightnessOnly);
    full.controller.LoadXml(nullptr);
    // Neither load may cause a transaction here.
    EXPECT_TRUE(full.Since(mark).empty());
    EXPECT_EQ(full.controller.GetColorCorrectionMatrix(), (Array<float>{2, 0, 0, 0, 2, 0, 0, 0, 2}));
}
