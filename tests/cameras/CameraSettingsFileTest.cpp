// The camera settings file on simulated cameras whose sequencer keeps a
// register bank per page: the layout, the page reduction, a second camera
// restoring every page, the refusals of a malformed file, and acquisition
// around a save and a load.

#include "CameraRig.h"

#include "core/TempDirectory.h"
#include "core/XmlDescribe.h"

#include "core/Exception.h"
#include "core/XmlFile.h"
#include "core/XmlNode.h"
#include "sim/ModeBlockModel.h"
#include "sim/RegisterPages.h"
#include "sim/SequencedRegisters.h"
#include "sim/TransactionLog.h"
#include "sim/TriggerModel.h"
#include "sim/VideoRegisterMap.h"
#include "support/ErrorMessage.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

using namespace VynCamerasTest;
using CVynUSB3::Xml::XmlDocument;
using CVynUSB3::Xml::XmlNode;

namespace {

constexpr uint32_t kFamily = 11;

bool HaveXmllint()
{
    return std::system("command -v xmllint >/dev/null 2>&1") == 0;
}

void ExpectXmllintAccepts(const std::filesystem::path& file)
{
    if (HaveXmllint()) {
        EXPECT_EQ(std::system(("xmllint --noout '" + file.string() + "'").c_str()), 0) << file;
    }
}

// A full camera with the calibration.
Sim::CameraModel FullModel(const std::wstring& serial)
{
    Sim::CameraModel model = Sim::CameraModel::ForFullOpen(kFamily, serial);
    model.calibration = Sim::SimCalibration{};
    return model;
}

std::unique_ptr<GenericCamera> Open(SimulatedCameras& rig, int32_t index)
{
    auto camera = rig.Make();
    camera->GetDevice().SetCamera(index);
    return camera;
}

XmlDocument Read(const TempDirectory& directory, const std::string& name)
{
    XmlDocument document;
    Xml::ReadFile(document, directory.WidePath(name).c_str());
    return document;
}

const XmlNode& Child(const XmlNode& node, const wchar_t* name)
{
    const XmlNode* child = XmlNode::FindChild(node.children, name);
    if (child == nullptr)
        throw std::runtime_error("missing element " + Utf8::Encode(name) + " in " + Describe(node));
    return *child;
}

std::vector<std::wstring> NamesOf(const XmlNode& node)
{
    std::vector<std::wstring> names;
    for (const XmlNode& child : node.children)
        names.push_back(child.name);
    return names;
}

// The settings of `page` as the library reads them back.
struct PageValues {
    uint32_t shutter;
    uint32_t gain;
    bool operator==(const PageValues&) const = default;
};

PageValues ValuesOf(GenericCamera& camera, int page)
{
    camera.GetSequencerControl().SetPage(page);
    return {camera.GetFeatureController().GetShutter(), camera.GetFeatureController().GetGain()};
}

void SetPage(GenericCamera& camera, int page, uint32_t shutter, uint32_t gain)
{
    camera.GetSequencerControl().SetPage(page);
    camera.GetFeatureController().SetShutter(shutter);
    camera.GetFeatureController().SetGain(gain);
}

class CameraSettingsFile : public ::testing::Test {
protected:
    CameraSettingsFile()
    {
        rig.Add(FullModel(L"FIRST"));
        rig.Add(FullModel(L"SECOND"));
        first = Open(rig, 0);
        second = Open(rig, 1);
    }

    std::wstring Path(const std::string& name) const { return directory.WidePath(name); }
    void Write(const std::string& name, const std::string& body) const
    {
        directory.Write(name, "<?xml version=\"1.0\"?>\r\n" + body);
    }

    TempDirectory directory;
    SimulatedCameras rig;
    std::unique_ptr<GenericCamera> first;
    std::unique_ptr<GenericCamera> second;
};

TEST_F(CameraSettingsFile, KeepsTheFirstPageWholeAndOfEveryOtherOnlyWhatDiffers)
{
    const uint32_t shutter = first->GetFeatureController().GetShutter() / 2;
    const uint32_t gain = first->GetFeatureController().GetGain();
    SetPage(*first, 2, shutter, gain);
    first->GetSequencerControl().SetPage(1);

    first->SaveToFile(Path("pages.xml").c_str());
    EXPECT_EQ(first->GetSequencerControl().GetPage(), 1) << "the page selected before";
    ExpectXmllintAccepts(directory.Path("pages.xml"));

    XmlDocument document = Read(directory, "pages.xml");
    ASSERT_EQ(document.nodes.Count(), 1u);
    const XmlNode& device = document.nodes.Front();
    EXPECT_EQ(device.name, L"Device");
    EXPECT_EQ(NamesOf(device), (std::vector<std::wstring>{L"Info", L"UserConfig", L"Calibration"}));
    EXPECT_EQ(Utf8::Encode(Child(Child(device, L"Info"), L"SerialNumber").text), "FIRST");

    const XmlNode& settings = Child(device, L"UserConfig");
    EXPECT_EQ(NamesOf(settings), (std::vector<std::wstring>{L"Page", L"Page", L"Sequencer"}));
    const XmlNode& page0 = *settings.children.begin();
    EXPECT_EQ(Describe(page0).substr(0, 13), "Page[Index=0]");
    EXPECT_EQ(NamesOf(page0), (std::vector<std::wstring>{L"ISOController", L"VideoController", L"VideoSource",
                                                          L"FeatureController", L"TriggerManager",
                                                          L"PIOController", L"UART", L"Profilometer"}));
    const XmlNode& page2 = *++settings.children.begin();
    EXPECT_EQ(Describe(page2), "Page[Index=2]{ FeatureController{ Shutter{ Value{\"" + std::to_string(shutter) +
                                   "\"}}}}");
}

TEST_F(CameraSettingsFile, ASecondCameraRestoresEveryPage)
{
    const PageValues start = ValuesOf(*first, 0);
    SetPage(*first, 1, start.shutter / 2, start.gain);
    SetPage(*first, 3, start.shutter, start.gain + 7);
    SetPage(*first, 0, start.shutter / 3, start.gain + 3);
    first->SaveToFile(Path("pages.xml").c_str());

    second->GetSequencerControl().SetPage(2);
    second->LoadFromFile(Path("pages.xml").c_str());
    EXPECT_EQ(second->GetSequencerControl().GetPage(), 2) << "the page selected before";
    for (int page = 0; page <= 3; ++page) {
        SCOPED_TRACE(page);
        const PageValues saved = ValuesOf(*first, page);
        EXPECT_EQ(ValuesOf(*second, page), saved);
    }
    EXPECT_NE(ValuesOf(*second, 1), ValuesOf(*second, 0));
}

// The first page reaches every page of the receiving camera, also those
// that held other values than its own first page before the load.
TEST_F(CameraSettingsFile, TheFirstPageReplacesEveryPageOfTheReceivingCamera)
{
    const PageValues start = ValuesOf(*first, 0);
    first->SaveToFile(Path("equal.xml").c_str());
    SetPage(*second, 2, start.shutter / 2, start.gain + 5);
    SetPage(*second, 0, start.shutter, start.gain);

    second->LoadFromFile(Path("equal.xml").c_str());
    for (int page = 0; page <= 3; ++page) {
        SCOPED_TRACE(page);
        EXPECT_EQ(ValuesOf(*second, page), start);
    }
}

// Everything a full camera saves reads back equal from a second camera:
// the second camera's own file after the load is the first one's, but for
// the serial number.
TEST_F(CameraSettingsFile, AFullCameraRoundTripReadsBackEqual)
{
    GenericCamera& camera = *first;
    camera.GetVideoController().SetVideoMode(1);
    camera.GetFeatureController().SetShutter(1234);
    camera.GetFeatureController().SetBrightness(77);
    camera.GetFeatureController().SetWhiteBalanceUB(600);
    camera.GetTriggerManager().GetTrigger(0).SetEnabled(true);
    camera.GetTriggerManager().GetTrigger(1).SetInvertExternalInput(true);
    camera.GetPIOController().GetPIOPort(0)->SetInvert(true);
    camera.GetPIOController().GetPIOPort(2)->SetDebounceTime(100);
    camera.GetUARTControl().SetBaudRate(19200);
    camera.GetUARTControl().SetInputPort(1);
    camera.GetProfilometerControl().SetThresholds(100, 200, 300);
    camera.GetProfilometerControl().SetPrecision(5);
    std::vector<uint16_t> dsnu(camera.GetCalibrationControl().GetDSNU().Count());
    std::iota(dsnu.begin(), dsnu.end(), uint16_t{3});
    camera.GetCalibrationControl().SetDSNU(dsnu.data(), dsnu.size());

    camera.SaveToFile(Path("saved.xml").c_str());
    second->SaveToFile(Path("before.xml").c_str());
    second->LoadFromFile(Path("saved.xml").c_str());
    second->SaveToFile(Path("after.xml").c_str());
    for (const char* name : {"saved.xml", "before.xml", "after.xml"})
        ExpectXmllintAccepts(directory.Path(name));

    const auto settingsOf = [&](const char* name) {
        XmlDocument document = Read(directory, name);
        XmlNode& device = document.nodes.Front();
        XmlNode::Remove(device.children, Child(device, L"Info"));
        return Describe(device);
    };
    EXPECT_NE(settingsOf("before.xml"), settingsOf("saved.xml")) << "the changes are in the file";
    EXPECT_EQ(settingsOf("after.xml"), settingsOf("saved.xml"));
    const Array<uint16_t> loaded = second->GetCalibrationControl().GetDSNU();
    EXPECT_EQ(std::vector<uint16_t>(loaded.begin(), loaded.end()), dsnu);
    XmlDocument saved = Read(directory, "saved.xml");
    const XmlNode& calibration = Child(saved.nodes.Front(), L"Calibration");
    EXPECT_NE(XmlNode::FindAttribute(Child(calibration, L"DSNU"), L"Binary"), nullptr) << Describe(calibration);
}

// A user-configuration file (root "UserConfig") loads as well.
TEST_F(CameraSettingsFile, LoadsAFileWhoseRootIsTheUserConfiguration)
{
    SetPage(*first, 0, 2222, 333);
    first->GetUserConfig().SaveToFile(Path("user.xml").c_str());
    EXPECT_EQ(NamesOf(Read(directory, "user.xml").nodes.Front()).back(), L"Sequencer");
    second->LoadFromFile(Path("user.xml").c_str());
    EXPECT_EQ(ValuesOf(*second, 0), (PageValues{2222, 333}));
}

// A file of neither section applies nothing: not a register is written.
TEST_F(CameraSettingsFile, AFileWithoutSettingsAppliesNothing)
{
    Write("none.xml", "<Device>\r\n  <Info>\r\n    <Name>X</Name>\r\n  </Info>\r\n  <Other/>\r\n</Device>\r\n");
    Sim::Camera& sim = *rig.cameras[1];
    const uint64_t mark = sim.GetLog().GetCount();
    second->LoadFromFile(Path("none.xml").c_str());
    for (const Sim::Transaction& entry : sim.GetLog().GetEntriesSince(mark))
        EXPECT_TRUE(entry.IsRead()) << std::hex << entry.address;
}

// A refused page leaves the page selected before the load; a part's refusal
// names its element and page, and what was applied before it stays.
TEST_F(CameraSettingsFile, RefusedFilesLeaveTheRememberedPage)
{
    const std::string sequencer = "    <Sequencer>\r\n      <Enabled>false</Enabled>\r\n    </Sequencer>\r\n";
    const auto page = [](const std::string& attributes, uint32_t shutter) {
        return "    <Page" + attributes + ">\r\n      <FeatureController>\r\n        <Shutter>\r\n          <Value>" +
               std::to_string(shutter) + "</Value>\r\n        </Shutter>\r\n      </FeatureController>\r\n    </Page>\r\n";
    };
    const auto file = [&](const std::string& pages) {
        return "<Device>\r\n  <UserConfig>\r\n" + pages + sequencer + "  </UserConfig>\r\n</Device>\r\n";
    };
    struct Case {
        const char* name;
        std::string body;
        std::wstring message;
        bool firstPageApplied;
    };
    const Case cases[] = {
        {"no index", file(page(" Index=\"0\"", 3000) + page("", 4000)), L"Error parsing XML document.", true},
        {"text index", file(page(" Index=\"two\"", 3000)), L"Error parsing XML element.", false},
        {"refused value", file(page(" Index=\"0\"", 3000) + page(" Index=\"2\"", 1)),
         L"Invalid value for argument Shutter: Invalid value 1: Shutter cannot be lower than 10."
         L" (element \"FeatureController\") (page 2)",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetPage(*second, -1, 2000, 100);
        second->GetSequencerControl().SetPage(1);
        Write("bad.xml", c.body);
        const std::wstring message = VynTestSupport::MessageOf([&] { second->LoadFromFile(Path("bad.xml").c_str()); });
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(second->GetSequencerControl().GetPage(), 1);
        EXPECT_EQ(ValuesOf(*second, 3).shutter, c.firstPageApplied ? 3000u : 2000u);
    }
}

TEST_F(CameraSettingsFile, ASaveKeepsAcquisitionRunningAndALoadLeavesItOff)
{
    first->GetVideoController().SetAcquire(true);
    first->SaveToFile(Path("running.xml").c_str());
    EXPECT_TRUE(first->GetVideoController().GetAcquire());
    first->LoadFromFile(Path("running.xml").c_str());
    EXPECT_FALSE(first->GetVideoController().GetAcquire());
}

TEST_F(CameraSettingsFile, AnUnwritablePathIsRefusedAndAcquisitionRunsOn)
{
    first->GetVideoController().SetAcquire(true);
    const std::wstring path = Path("missing/dir/file.xml");
    const std::wstring message = L"Cannot open file " + path + L" for writing.";
    VynTestSupport::ExpectError<Xml::XmlException>([&] { first->SaveToFile(path.c_str()); }, message.c_str());
    EXPECT_TRUE(first->GetVideoController().GetAcquire());
}

// A full camera that holds values it does not offer: the time-stamp
// exponent of a chunk-data block offering none, the frame-start trigger's
// source and line, the PLL's power-on source External, the encoder's inputs
// and reset source, a port's source and another port's direction, the
// sequencer's reset source, the serial input port and the profilometer's
// precision.
Sim::CameraModel HoldingUnofferedValues(const std::wstring& serial)
{
    Sim::CameraModel model = FullModel(serial);
    model.videoPeripherals->chunkData->offeredExponents = 0;
    model.videoPeripherals->chunkData->exponentCode = 4; // -5
    Sim::SimTriggers& triggers = *model.triggers;
    triggers.triggers[1]->capabilities = 0xC000000F; // External and Software; lines 12 to 15
    triggers.triggers[1]->control = 0x0025000Fu;     // source PLL, line 5
    triggers.pll->capabilities = 0x40000001;         // EncoderTick, line 15
    triggers.pll->source = 0;
    triggers.pll->input = 3;
    triggers.encoder->inputCapabilities = 0x80008000; // line 0 for each phase
    triggers.encoder->resetCapabilities = 0x40000001; // Software, line 15
    triggers.encoder->control = 0x00230004u;          // lines 2 and 3, reset by External line 4
    // Port 0: an output driven by Strobe, offering Manual and Exposure.
    // Port 1: an output offering only the input direction.
    model.pio->ports[0].capabilities = 0xC0408800u;
    model.pio->ports[0].configuration = 0x80000005u;
    model.pio->ports[1].capabilities = 0x80408000u;
    model.pio->ports[1].configuration = 0x80000000u;
    model.sequencer->resetCapabilities = 0xA000FFFF; // External and FrameStart; Software held
    model.uart->inputPort = 3;                       // ports 0 and 1 offered
    model.profilometer->precision = 0xA4000003;      // 0, 2 and 5 offered
    return model;
}

// What such a camera saved loads back into it and into a fresh camera of the
// same model, with every part applied: also the settings that follow a held
// value in the file, each changed here between the save and the load.
TEST(CameraSettingsFileHeldValues, LoadIntoTheSameCameraAndAFreshOneApplyingEveryPart)
{
    SimulatedCameras rig;
    rig.Add(HoldingUnofferedValues(L"FIRST"));
    rig.Add(HoldingUnofferedValues(L"SECOND"));
    auto first = Open(rig, 0);
    auto fresh = Open(rig, 1);
    const auto setLaterValues = [&](bool changed) {
        const uint16_t value = changed ? 9 : 2;
        first->GetSequencerControl().SetIncrementSource(changed ? SequencerSource::FrameStart
                                                                : SequencerSource::Software);
        first->GetTriggerManager().GetFrameStartTrigger().SetDelay(value);
        first->GetTriggerManager().GetPLL().SetMultiplier(value);
        first->GetTriggerManager().GetStrobe().SetEndDelay(value);
        first->GetPIOController().GetPIOPort(0)->SetSlowMode(changed);
        first->GetPIOController().GetPIOPort(1)->SetSlowMode(changed);
        first->GetProfilometerControl().SetLowerThresholdSplitColumn(value);
    };
    setLaterValues(true);
    TempDirectory directory;
    const auto path = [&](const char* name) { return directory.WidePath(name); };
    first->SaveToFile(path("saved.xml").c_str());
    setLaterValues(false);
    fresh->SaveToFile(path("fresh-before.xml").c_str());

    first->LoadFromFile(path("saved.xml").c_str());
    first->SaveToFile(path("same-after.xml").c_str());
    fresh->LoadFromFile(path("saved.xml").c_str());
    fresh->SaveToFile(path("fresh-after.xml").c_str());

    const auto settingsOf = [&](const char* name) {
        XmlDocument document = Read(directory, name);
        XmlNode& device = document.nodes.Front();
        XmlNode::Remove(device.children, Child(device, L"Info"));
        return Describe(device);
    };
    const std::string saved = settingsOf("saved.xml");
    for (const char* held : {"<TimeStampExponent>-5<", "<Precision>3<", "<InputPort>3<", "<ResetSource>Software<"})
        EXPECT_NE(directory.Read("saved.xml").find(held), std::string::npos) << held;
    EXPECT_NE(settingsOf("fresh-before.xml"), saved) << "the changes are in the file";
    EXPECT_EQ(settingsOf("same-after.xml"), saved);
    EXPECT_EQ(settingsOf("fresh-after.xml"), saved);
    EXPECT_EQ(rig.cameras[0]->GetTriggers()->GetRefusedWrites(), 0u);
    EXPECT_EQ(rig.cameras[1]->GetTriggers()->GetRefusedWrites(), 0u);
}

// A full camera whose two modes each keep their rates per sequencer page.
Sim::CameraModel PagedRatesModel(const std::wstring& serial)
{
    Sim::CameraModel model = FullModel(serial);
    Sim::VideoModeModel second;
    second.mode = 1;
    model.video->modes = {Sim::VideoModeModel{}, second};
    for (Sim::VideoModeModel& mode : model.video->modes) {
        mode.features |= Sim::ModeBlock::HasSequencerWord;
        mode.sequencerWord = Sim::SequencedField::FrameRate | Sim::SequencedField::LinePeriod;
    }
    return model;
}

// A later page that differs only in a mode other than the current one holds
// that mode's settings and not the current mode: the load still ends in the
// saved mode, at its saved rates on every page.
TEST(CameraSettingsFilePages, APageDifferingInAnotherModeLeavesTheSavedModeAtItsRates)
{
    namespace B = Sim::ModeBlock;
    SimulatedCameras rig;
    rig.Add(PagedRatesModel(L"FIRST"));
    rig.Add(PagedRatesModel(L"SECOND"));
    auto first = Open(rig, 0);
    auto second = Open(rig, 1);
    VideoController& video = first->GetVideoController();
    SequencerControl& pages = first->GetSequencerControl();
    video.SetVideoMode(1);
    video.SetPreserveRates(true);
    pages.SetPage(2);
    video.SetFrameRate(30.0f);
    video.SetVideoMode(0);
    pages.SetPage(-1);
    video.SetFrameRate(20.5f);
    video.SetLinePeriod(2000);
    pages.SetPage(0);
    TempDirectory directory;
    first->SaveToFile(directory.WidePath("paged.xml").c_str());
    XmlDocument saved = Read(directory, "paged.xml");
    const XmlNode& settings = Child(saved.nodes.Front(), L"UserConfig");
    const XmlNode& page2 = *++settings.children.begin();
    ASSERT_EQ(Describe(page2), "Page[Index=2]{ VideoController{ VideoModeSettings[Mode=1]{ FrameRate{\"30\"}}}}");

    second->LoadFromFile(directory.WidePath("paged.xml").c_str());
    VideoController& loaded = second->GetVideoController();
    EXPECT_EQ(loaded.GetVideoMode(), 0);
    Sim::Camera& camera = *rig.cameras[1];
    const auto bank = [&](int page, uint8_t mode, uint32_t offset) {
        return camera.GetRegisterPages()->GetBankValue(page, camera.GetVideo()->GetModeBlock(mode)->AddressOf(offset));
    };
    for (int page = 0; page <= 3; ++page) {
        SCOPED_TRACE(page);
        EXPECT_EQ(std::bit_cast<float>(bank(page, 0, B::FrameRate)), 20.5f);
        EXPECT_EQ(bank(page, 0, B::LinePeriod), 2000u);
        second->GetSequencerControl().SetPage(page);
        EXPECT_EQ(loaded.GetFrameRate(), 20.5f);
        EXPECT_EQ(loaded.GetLinePeriod(), 2000u);
    }
    EXPECT_EQ(std::bit_cast<float>(bank(2, 1, B::FrameRate)), 30.0f) << "the page's own difference";
}

} // namespace
