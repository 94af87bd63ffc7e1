/*
 * Tests how the calibration object writes and reads its XML form on a simulated camera whose
 * sensor is one line of 4096 pixels. A saved file is parsed with the XML reader to check its
 * element order, its binary arrays and their attributes, and is then loaded back. A settings file
 * with plain arrays sized to an image window shows how those arrays are widened to the sensor. A
 * table of malformed arrays must each raise its own message with no register write, and a null
 * element must leave the log untouched. Each test builds its own CalibrationCamera rig, and a
 * TempDirectory where it needs files.
 */
#include "CalibrationCamera.h"

#include "core/TempDirectory.h"

#include "core/Exception.h"
#include "core/XmlFile.h"
#include "core/XmlNode.h"

#include <cstdlib>
#include <numeric>
#include <string>

namespace VynCalibrationTest {
namespace {

using CVynUSB3::Xml::XmlDocument;
using CVynUSB3::Xml::XmlNode;


// Describes a sensor 4096 pixels wide with one line, so arrays for the full sensor hold 4096
// values, the length the error messages below name.
SimCalibration QX4K7()
{
    SimCalibration calibration;
    calibration.sensorWidth = 4096;
    calibration.sensorLines = 1;
    calibration.sensorName = std::string("QX4K7");
    calibration.info = kVersion1 | 0x3FF;
    return calibration;
}

// Gains repeat every 64 pixels, from 0.5 up to 0.5 + 63/32 = 2.46875. Each is a multiple of 1/32,
// so it is exact in a double and EXPECT_EQ can compare a round trip exactly.
std::vector<double> Gains(size_t count)
{
    std::vector<double> gains(count);
    for (size_t i = 0; i < count; ++i)
        gains[i] = 0.5 + static_cast<double>(i % 64) / 32.0;
    return gains;
}

// Asks the shell whether xmllint can be found; any other status counts as absent, and the
// well-formedness check is then skipped.
bool HaveXmllint()
{
    return std::system("command -v xmllint >/dev/null 2>&1") == 0;
}

// Collects the names of the direct children in document order, so comparing the result also checks
// their order.
std::vector<std::wstring> ChildNames(const XmlNode& node)
{
    std::vector<std::wstring> names;
    for (const XmlNode& child : node.children)
        names.push_back(child.name);
    return names;
}

TEST(CalibrationXml, AFileHoldsOneCalibrationElementAndLoadsBackInBinaryForm)
{
    CalibrationCamera rig{CalibrationSetup(QX4K7())};
    const std::vector<uint16_t> dsnu = Ramp(4096, 0x0A0B);
    const std::vector<double> prnu = Gains(4096);
    // Arrays for the whole sensor are written in binary form; black level and defect correction
    // get values opposite to the ones set before reloading below.
    rig.calibration.SetDSNU(dsnu.data(), dsnu.size());
    rig.calibration.SetPRNU(prnu.data(), prnu.size());
    rig.calibration.SetBlackLevelOffset(33);
    rig.calibration.SetDefectPixelCorrectionEnabled(true);

    TempDirectory directory;
    const std::wstring path = directory.WidePath("calibration.xml");
    rig.calibration.SaveToFile(path.c_str());
    if (HaveXmllint()) {
        // The path is single-quoted for the shell, and a status of zero means xmllint found the
        // file well formed.
        EXPECT_EQ(std::system(("xmllint --noout '" + directory.Path("calibration.xml").string() + "'").c_str()), 0);
    }
    XmlDocument document;
    CVynUSB3::Xml::ReadFile(document, path.c_str());
    // Exactly one top-level node: the file holds the Calibration element alone, with no wrapper
    // around it.
    ASSERT_EQ(document.nodes.Count(), 1u);
    const XmlNode& top = *document.nodes.begin();
    EXPECT_EQ(top.name, L"Calibration");
    EXPECT_EQ(ChildNames(top), (std::vector<std::wstring>{L"DefectPixelCorrectionEnabled", L"BlackLevelOffset",
                                                          L"AutoBlackLevelOffset", L"DSNU", L"PRNU"}));
    const XmlNode& dsnuNode = *XmlNode::FindChild(top.children, L"DSNU");
    EXPECT_EQ(XmlNode::FindAttribute(dsnuNode, L"Binary")->value, L"true");
    // Size counts bytes: 4096 words of 2 bytes make 8192, and below 4096 doubles of 8 bytes make
    // 32768.
    EXPECT_EQ(XmlNode::FindAttribute(dsnuNode, L"Size")->value, L"8192");
    // Bytes are listed low byte first, so the first word 0x0A0B appears as 0b 0a, followed by the
    // next word of the ramp.
    EXPECT_EQ(dsnuNode.text.substr(0, 11), L"0b 0a 0c 0a");
    EXPECT_EQ(XmlNode::FindAttribute(*XmlNode::FindChild(top.children, L"PRNU"), L"Size")->value, L"32768");
    EXPECT_EQ(XmlNode::FindChild(top.children, L"BlackLevelOffset")->text, L"33");
    EXPECT_EQ(XmlNode::FindChild(top.children, L"DefectPixelCorrectionEnabled")->text, L"true");

    // Reset and the values opposite to the saved ones make sure the load, and not leftover state,
    // supplies 33 and true.
    rig.calibration.Reset();
    rig.calibration.SetBlackLevelOffset(1);
    rig.calibration.SetDefectPixelCorrectionEnabled(false);
    rig.calibration.LoadFromFile(path.c_str());
    const Array<uint16_t> dsnuRead = rig.calibration.GetDSNU();
    EXPECT_EQ(std::vector<uint16_t>(dsnuRead.begin(), dsnuRead.end()), dsnu);
    const Array<double> prnuRead = rig.calibration.GetPRNU();
    EXPECT_EQ(std::vector<double>(prnuRead.begin(), prnuRead.end()), prnu);
    EXPECT_EQ(rig.calibration.GetBlackLevelOffset(), 33u);
    EXPECT_TRUE(rig.calibration.GetDefectPixelCorrectionEnabled());
}

TEST(CalibrationXml, ThePlainFormOfAnImageSizedArrayIsWidenedInASettingsFile)
{
    CalibrationSetup setup(QX4K7());
    // An image window of 1024 pixels that starts at pixel 512 of the 4096-pixel sensor.
    setup.startX = 512;
    setup.sizeX = 1024;
    CalibrationCamera rig(setup);
    std::string dsnu, prnu;
    // DSNU is plain text 2000 to 3023 with a newline after every 16 values; PRNU is 1.5 followed
    // by 0.25s separated by tabs. Both kinds of white space must therefore work as separators.
    for (int i = 0; i < 1024; ++i) {
        dsnu += std::to_string(2000 + i) + (i % 16 == 15 ? "\n" : " ");
        prnu += i == 0 ? "1.5 " : "0.25\t";
    }
    TempDirectory directory;
    // A settings file wraps Calibration in a Device element and has an XML declaration and CRLF
    // line ends. DSNU has no Binary attribute and PRNU says false, and both are read in the plain
    // form.
    directory.Write("settings.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Device><Calibration><DSNU>" + dsnu +
                                        "</DSNU><PRNU Binary=\"false\">" + prnu + "</PRNU></Calibration></Device>\r\n");
    rig.calibration.LoadFromFile(directory.WidePath("settings.xml").c_str());
    // The sensor-wide DSNU sent to the camera: the 1024 values land at 512 to 1535. The first
    // value fills the pixels before the window and the last fills those after it, so raw[0] equals
    // raw[512] and raw[4095] equals raw[1535] = 2000 + 1023.
    const std::vector<uint16_t> raw = rig.RawWords(CR::DsnuOffset, 4096);
    EXPECT_EQ(raw[0], 2000);
    EXPECT_EQ(raw[512], 2000);
    EXPECT_EQ(raw[1535], 3023);
    EXPECT_EQ(raw[4095], 3023);
    const Array<double> gains = rig.calibration.GetPRNU();
    EXPECT_EQ(gains[0], 1.5);
    EXPECT_EQ(gains[1023], 0.25);
}

TEST(CalibrationXml, ArraysThatFitNeitherTheSensorNorTheImageAreRefusedBeforeAnyWrite)
{
    // Each row builds one array element; an empty binary or size leaves that attribute out, and
    // element names which array is loaded.
    struct Case {
        const char* what;
        std::wstring binary; // attribute value; empty: plain form
        std::wstring size;
        std::wstring text;
        std::wstring message;
        std::wstring element = L"DSNU";
    };
    // Length errors name the sensor width even for an array that might have fit an image.
    const std::wstring length = L"Invalid value for argument DSNUCoeffs: Array length must be 4096.";
    const std::wstring gainsLength = L"Invalid value for argument PRNUCoeffs: Array length must be 4096.";
    std::wstring tooLong;
    for (int i = 0; i < 4097; ++i)
        tooLong += L"7 ";
    // Whole arrays but for a sign, which a reading modulo 2^64 would take.
    const std::wstring plusFirst = L"+" + tooLong.substr(2);
    const std::wstring parseError = L"Error parsing XML element.";
    // A size of 1 is less than one 2-byte word and 7 is less than one 8-byte gain.
    // -18446744073709543424 is 2^64 - 8192 negated, which is 8192 modulo 2^64. The texts 1ff and
    // -1 are not bytes.
    const Case cases[] = {
        {"size past the sensor", L"true", L"99999999999999999", L"01 02", length},
        {"a length between", L"true", L"100", L"01 02", length},
        {"plain, too long", L"", L"", tooLong, length},
        {"plain, between", L"", L"", L"1 2 3", length},
        {"binary, shorter than one word", L"true", L"1", L"00", length},
        {"binary, shorter than one gain", L"true", L"7", L"00 00 00 00 00 00 f0", gainsLength, L"PRNU"},
        {"binary without size", L"true", L"", L"01", L"Error parsing XML array."},
        {"plain, not a number", L"", L"", L"1 x 3", L"Error parsing XML element."},
        {"plain, past 16 bits", L"", L"", L"1 65536", L"Error parsing XML element."},
        {"plain, a signed value", L"", L"", plusFirst, parseError},
        {"binary, a signed size", L"true", L"-18446744073709543424", L"01 02", L"Error parsing XML array."},
        {"binary, a signed byte", L"true", L"8192", L"01 -1", parseError},
        {"binary, a byte past 8 bits", L"true", L"8192", L"01 1ff", parseError},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        CalibrationCamera rig{CalibrationSetup(QX4K7())};
        XmlNode element(L"Calibration");
        XmlNode& array = XmlNode::AddChild(element.children, row.element);
        if (!row.binary.empty())
            XmlNode::AddAttribute(array, L"Binary").value = row.binary;
        if (!row.size.empty())
            XmlNode::AddAttribute(array, L"Size").value = row.size;
        array.text = row.text;
        // No writes may follow the mark: every error must be raised before anything reaches the
        // camera.
        const uint64_t mark = rig.Mark();
        EXPECT_EQ(MessageOf([&] { rig.calibration.LoadXml(&element); }), row.message);
        EXPECT_TRUE(rig.Writes(mark).empty());
    }
}

TEST(CalibrationXml, NoElementChangesNothing)
{
    CalibrationCamera rig{CalibrationSetup(QX4K7())};
    const uint64_t mark = rig.Mark();
    // A null element counts as nothing to load; Since is checked here rather than Writes.
    rig.calibration.LoadXml(nullptr);
    EXPECT_TRUE(rig.Since(mark).empty());
}

} // namespace
} // namespace VynCalibrationTest
