// User sets through the camera's command register: the transactions of
// save, load and erase, their refusals, and the user-configuration file.

#include "FlashRig.h"

#include "core/TempDirectory.h"
#include "core/XmlFile.h"
#include "sim/DeviceRegisters.h"
#include "support/ErrorMessage.h"

#include <gtest/gtest.h>

#include <string>

using namespace VynFlashTest;
using VynTestSupport::MessageOf;

namespace {

// The default full-open model with only its highest user-set index changed.
Sim::CameraModel WithMaxIndex(uint8_t maxIndex)
{
    Sim::CameraModel model = Sim::CameraModel::ForFullOpen(11);
    model.maxFlashIndex = maxIndex;
    return model;
}

// The kind and message an action raises.
template <class F>
std::pair<std::string, std::wstring> Refusal(F&& action)
{
    // The handlers are tried in order, so an exception matching several is reported by the first.
    // An action that returns gives "none" with an empty message.
    try {
        action();
    } catch (const InvalidOperationException& error) {
        return {"invalid operation", error.GetMessage()};
    } catch (const ArgumentOutOfRangeException& error) {
        return {"out of range", error.GetMessage()};
    } catch (const CVynUSB3::Exception& error) {
        return {"base", error.GetMessage()};
    }
    return {"none", L""};
}

} // namespace

TEST(UserConfig, SaveStoresTheRecordBeforeTheCommandAndRefusesAnIndexAboveTheHighest)
{
    FlashCamera rig(WithMaxIndex(3));
    UserConfig& config = rig.camera->GetUserConfig();
    EXPECT_TRUE(config.GetAvailable());
    EXPECT_EQ(config.GetMaxFlashIndex(), 3);

    uint64_t start = rig.LogPosition();
    config.Save(3);
    Entries entries = rig.LogSince(start);
    // RecordBlock() + 4 is where the record's first word lies, as PokeRecord uses it; the record
    // is written as one block.
    const size_t record = FirstOf(entries, AccessOf(Sim::TransactionKind::WriteBlock, rig.RecordBlock() + 4));
    const size_t command = FirstOf(entries, WriteOf(kCommandRegister, 0x20003000));
    // A missing transaction's index equals entries.size(), so these two checks together require
    // both the record and the command, with the record first.
    EXPECT_LT(record, command);
    EXPECT_LT(command, entries.size());
    EXPECT_TRUE(rig.sim.GetUserSets()->IsSlotFilled(3));

    start = rig.LogPosition();
    // Index 4 is one above the highest index of 3. It is refused with the argument-range exception
    // before any write reaches the camera.
    EXPECT_EQ(Refusal([&] { config.Save(4); }),
              std::make_pair(std::string("out of range"),
                             std::wstring(L"Invalid value for argument index: Argument index out of range.")));
    entries = rig.LogSince(start);
    EXPECT_EQ(FirstOf(entries, [](const Sim::Transaction& t) { return t.IsWrite(); }), entries.size())
        << "a refused save wrote to the camera";
}

TEST(UserConfig, LoadWaitsForTheCameraBeforeItRestoresAndThenRefreshes)
{
    FlashCamera rig;
    // The camera answers busy to the first three status reads after the load command.
    rig.sim.GetUserSets()->SetBusyAfterLoad(3, std::chrono::milliseconds(0));
    const uint64_t start = rig.LogPosition();
    rig.camera->GetUserConfig().Load(0);
    const Entries entries = rig.LogSince(start);

    // Each search starts at the previous hit, so the command, the record read and the refresh read
    // must appear in this order. A missing one yields entries.size() for the rest.
    const size_t command = FirstOf(entries, WriteOf(kCommandRegister, 0x40000000));
    const size_t record = FirstOf(entries, AccessOf(Sim::TransactionKind::ReadBlock, rig.RecordBlock() + 4), command);
    const size_t refresh = FirstOf(entries, AccessOf(Sim::TransactionKind::ReadQuadlet, 0xF0F00408), record);
    ASSERT_LT(command, entries.size());
    ASSERT_LT(record, entries.size()) << "the record was not read back";
    EXPECT_LT(refresh, entries.size()) << "the camera was not refreshed after the restore";
    // Between the command and the record: the camera busy, then ready.
    size_t busyReads = 0, lastStatus = entries.size();
    // Status is read from the command register itself. Reads with the top bit set count as busy,
    // and the last read before the record shows whether the wait ended on ready.
    for (size_t i = command + 1; i < record; ++i) {
        if (entries[i].kind == Sim::TransactionKind::ReadQuadlet && entries[i].address == kCommandRegister) {
            busyReads += (entries[i].value & 0x80000000u) != 0 ? 1 : 0;
            lastStatus = i;
        }
    }
    EXPECT_EQ(busyReads, 3u);
    ASSERT_LT(lastStatus, entries.size());
    EXPECT_EQ(entries[lastStatus].value & 0x80000000u, 0u) << "restored while the camera was still loading";
}

TEST(UserConfig, LoadOfACameraThatStaysBusyTimesOutBeforeRestoring)
{
    FlashCamera rig;
    // NeverReady keeps the camera busy for good. The rig's sleep hook advances the wait clock by
    // each whole pause while sleeping only 2 ms, so the timeout is reached quickly.
    rig.sim.GetUserSets()->SetBusyAfterLoad(Sim::CameraModel::NeverReady, std::chrono::milliseconds(0));
    const uint64_t start = rig.LogPosition();
    EXPECT_EQ(MessageOf([&] { rig.camera->GetUserConfig().Load(1); }), L"Timeout waiting for camera initialisation.");
    const Entries entries = rig.LogSince(start);
    // The record block is never read, so nothing is restored after the timeout.
    EXPECT_EQ(FirstOf(entries, AccessOf(Sim::TransactionKind::ReadBlock, rig.RecordBlock() + 4)), entries.size());
    rig.sim.GetDeviceRegisters().StartInitialising(0);
}

TEST(UserConfig, FaultsOfTheCommandReachTheCallerAndLeaveTheSetAsItWas)
{
    {
        FlashCamera rig;
        // The conflict error fails the save's command and leaves slot 2 empty. The retry right
        // after succeeds, so the fault struck once.
        rig.sim.GetFaults().Add(Sim::ControlFault::ErrorCode(Sim::ResponseCode::ConflictError).At(kCommandRegister));
        EXPECT_NE(MessageOf([&] { rig.camera->GetUserConfig().Save(2); }), L"(no error)");
        EXPECT_FALSE(rig.sim.GetUserSets()->IsSlotFilled(2));
        rig.camera->GetUserConfig().Save(2);
        EXPECT_TRUE(rig.sim.GetUserSets()->IsSlotFilled(2));
    }
    {
        // Unplugged after the load command, before the camera-ready wait.
        FlashCamera rig;
        // OnNth(2) unplugs on the second access to the command register; the first access, the
        // load command, was still counted by the camera.
        rig.sim.GetFaults().Add(Sim::ControlFault::Unplug().At(kCommandRegister).OnNth(2));
        EXPECT_NE(MessageOf([&] { rig.camera->GetUserConfig().Load(0); }), L"(no error)");
        EXPECT_EQ(rig.sim.GetUserSets()->GetLoads(), 1u);
    }
}

TEST(UserConfig, RefusalsComeInTheirOrderAndTheGettersStillAnswerWhileAcquiring)
{
    const std::pair<std::string, std::wstring> unavailable{"base", L"User configuration unavailable."};
    const std::pair<std::string, std::wstring> eraseUnavailable{"base", L"User configuration erase unavailable."};
    const std::pair<std::string, std::wstring> acquiring{"invalid operation",
                                                         L"Cannot access user configuration during acquisition."};
    TempDirectory directory;
    const std::wstring path = directory.WidePath("settings.xml");
    directory.Write("settings.xml", "<?xml version=\"1.0\"?>\r\n<UserConfig/>\r\n");

    struct Case {
        const char* name;
        std::function<void(UserConfig&)> action;
        std::pair<std::string, std::wstring> withoutSets, withoutErase, whileAcquiring;
    };
    // Without user sets every action is unavailable, even while acquiring. Without erase, only
    // Erase reports that; the rest report the acquisition. So availability is checked before
    // acquisition.
    const std::vector<Case> cases = {
        {"Save", [](UserConfig& c) { c.Save(99); }, unavailable, acquiring, acquiring},
        {"Load", [](UserConfig& c) { c.Load(99); }, unavailable, acquiring, acquiring},
        {"Erase", [](UserConfig& c) { c.Erase(99); }, unavailable, eraseUnavailable, acquiring},
        {"SaveToFile", [&](UserConfig& c) { c.SaveToFile(path.c_str()); }, unavailable, acquiring, acquiring},
        {"LoadFromFile", [&](UserConfig& c) { c.LoadFromFile(path.c_str()); }, unavailable, acquiring, acquiring},
    };

    Sim::CameraModel noSets = Sim::CameraModel::ForFullOpen(11, L"SIM00001");
    noSets.userSets.reset();
    Sim::CameraModel noErase = Sim::CameraModel::ForFullOpen(11, L"SIM00002");
    noErase.userSets->eraseSupported = false;
    // All three cameras are acquiring. Only acquiringCamera has sets and erase as in the default
    // model, so its refusals come from acquisition alone.
    FlashCamera withoutSets(noSets), withoutErase(noErase), acquiringCamera;
    for (FlashCamera* rig : {&withoutSets, &withoutErase, &acquiringCamera})
        rig->SetAcquiring(true);

    for (const Case& c : cases) {
        for (const auto& run : {std::pair{&withoutSets, c.withoutSets}, std::pair{&withoutErase, c.withoutErase},
                                std::pair{&acquiringCamera, c.whileAcquiring}}) {
            FlashCamera* rig = run.first;
            const std::pair<std::string, std::wstring>& expected = run.second;
            const uint64_t start = rig->LogPosition();
            EXPECT_EQ(Refusal([&] { c.action(rig->camera->GetUserConfig()); }), expected) << c.name;
            const Entries entries = rig->LogSince(start);
            // Every refusal comes before any write to the camera.
            EXPECT_EQ(FirstOf(entries, [](const Sim::Transaction& t) { return t.IsWrite(); }), entries.size())
                << c.name << " wrote to the camera";
        }
    }

    // The getters still answer on the acquiring camera; 15 is the default model's highest index.
    UserConfig& config = acquiringCamera.camera->GetUserConfig();
    EXPECT_TRUE(config.GetAvailable());
    EXPECT_TRUE(config.GetEraseAvailable());
    EXPECT_EQ(config.GetMaxFlashIndex(), 15);
    UserConfig& absent = withoutSets.camera->GetUserConfig();
    EXPECT_FALSE(absent.GetAvailable());
    EXPECT_FALSE(absent.GetEraseAvailable());
    // Without sets the availability getters return false, but the highest index cannot be given
    // and raises the unavailable refusal.
    EXPECT_EQ(Refusal([&] { absent.GetMaxFlashIndex(); }), unavailable);
    for (FlashCamera* rig : {&withoutSets, &withoutErase, &acquiringCamera})
        rig->SetAcquiring(false);
}

TEST(UserConfig, EraseWritesItsCommandAndEmptiesTheSlot)
{
    FlashCamera rig;
    UserConfig& config = rig.camera->GetUserConfig();
    config.Save(5);
    ASSERT_TRUE(rig.sim.GetUserSets()->IsSlotFilled(5));
    const uint64_t start = rig.LogPosition();
    config.Erase(5);
    const Entries entries = rig.LogSince(start);
    ASSERT_FALSE(entries.empty());
    // The erase command is the last entry and, by the next check, the only write: unlike Save, no
    // record block is written first.
    EXPECT_TRUE(WriteOf(kCommandRegister, 0x04005000)(entries.back())) << "the command, last";
    EXPECT_EQ(FirstOf(entries, [](const Sim::Transaction& t) { return t.IsWrite(); }), entries.size() - 1);
    EXPECT_FALSE(rig.sim.GetUserSets()->IsSlotFilled(5));
}

TEST(UserConfig, AClosedCameraRefusesEveryOperation)
{
    FlashCamera rig;
    rig.camera->GetDevice().Close();
    UserConfig& config = rig.camera->GetUserConfig();
    for (const std::function<void()>& action :
         std::vector<std::function<void()>>{[&] { config.Save(0); }, [&] { config.Load(0); },
                                            [&] { config.Erase(0); }, [&] { config.GetAvailable(); }}) {
        // Once the camera is closed, GetAvailable also raises the not-connected refusal rather
        // than returning false.
        EXPECT_EQ(Refusal(action), std::make_pair(std::string("invalid operation"), std::wstring(L"Camera not connected.")));
    }
}

namespace {

// A camera node that writes one element and notes what it was given.
class NotingNode : public IXmlNode {
public:
    // Writes a single Gain element of 7, which LoadXml below reads back.
    void SaveXml(List<Xml::XmlNode>& children) override { Xml::XmlNode::AddTextChild(children, L"Gain", L"7"); }
    void LoadXml(const Xml::XmlNode* element) override
    {
        ++loads;
        // A null element, or one without Gain, records an empty string but still counts as a load.
        const Xml::XmlNode* gain = element ? Xml::XmlNode::FindChild(element->children, L"Gain") : nullptr;
        loaded = gain ? gain->text : L"";
    }
    int loads = 0;
    std::wstring loaded;
};

} // namespace

TEST(UserConfig, TheFileHoldsOneUserConfigElementAndASettingsFileLoadsToo)
{
    FlashCamera rig;
    NotingNode node;
    int refreshes = 0;
    // Built directly with the test's node and a counting refresh callback, so saves and loads go
    // through NotingNode.
    UserConfig config(&rig.camera->GetDevice(), &node, [&] { ++refreshes; }, nullptr, nullptr);
    config.Refresh();
    TempDirectory directory;

    config.SaveToFile(directory.WidePath("user.xml").c_str());
    Xml::XmlDocument written;
    Xml::ReadFile(written, directory.WidePath("user.xml").c_str());
    // The file has exactly one top-level node, named UserConfig.
    ASSERT_EQ(written.nodes.Count(), 1u);
    EXPECT_EQ(written.nodes.begin()->name, L"UserConfig");
    config.LoadFromFile(directory.WidePath("user.xml").c_str());
    EXPECT_EQ(node.loaded, L"7");
    EXPECT_EQ(refreshes, 1) << "the camera is refreshed before the element is applied";

    directory.Write("device.xml", "<?xml version=\"1.0\"?>\r\n<Device><Info/><UserConfig><Gain>9</Gain></UserConfig>"
                                  "</Device>\r\n");
    // A settings file with UserConfig nested under Device, beside other elements, is found and
    // applied the same way.
    config.LoadFromFile(directory.WidePath("device.xml").c_str());
    EXPECT_EQ(node.loaded, L"9");

    directory.Write("empty.xml", "<?xml version=\"1.0\"?>\r\n<Device><Info/></Device>\r\n");
    config.LoadFromFile(directory.WidePath("empty.xml").c_str());
    // Loads and refreshes both stay at 2: a file without the element neither refreshes the camera
    // nor calls LoadXml.
    EXPECT_EQ(node.loads, 2) << "a settings file without the element applied something";
    EXPECT_EQ(refreshes, 2);
}

TEST(UserConfig, WithoutCallbacksSaveAndLoadWriteOnlyTheirCommands)
{
    FlashCamera rig;
    // With no node and no refresh callback, Save writes no record block and Load reads none; each
    // writes only its command.
    UserConfig config(&rig.camera->GetDevice(), nullptr, nullptr, nullptr, nullptr);
    config.Refresh();
    uint64_t start = rig.LogPosition();
    config.Save(1);
    Entries entries = rig.LogSince(start);
    EXPECT_EQ(FirstOf(entries, AccessOf(Sim::TransactionKind::WriteBlock, rig.RecordBlock() + 4)), entries.size());
    EXPECT_LT(FirstOf(entries, WriteOf(kCommandRegister, 0x20001000)), entries.size());
    start = rig.LogPosition();
    config.Load(1);
    entries = rig.LogSince(start);
    EXPECT_LT(FirstOf(entries, WriteOf(kCommandRegister, 0x40001000)), entries.size());
    EXPECT_EQ(FirstOf(entries, AccessOf(Sim::TransactionKind::ReadBlock, rig.RecordBlock() + 4)), entries.size());
    // Without a node, SaveToFile raises the base exception with this message.
    EXPECT_EQ(Refusal([&] { config.SaveToFile(L"/nonexistent/x.xml"); }),
              std::make_pair(std::string("base"), std::wstring(L"Not implemented...")));
}
