// The camera's flash as one: the user set first, then the calibration, each
// only where it can; and a user set that brings every setting back.

#include "FlashRig.h"

#include "calibration/IFlashCalibrationStep.h"
#include "controls/Feature.h"
#include "support/ErrorMessage.h"

#include <gtest/gtest.h>

#include <string>

using namespace VynFlashTest;
using VynTestSupport::MessageOf;

namespace {

// A calibration step that notes its calls and where the camera's log stood
// at each.
class NotingCalibration : public IFlashCalibrationStep {
public:
    // The availability answers are fixed at construction; sim is kept only to read the camera's
    // log count at each call.
    NotingCalibration(Sim::Camera& sim, bool present, bool loadSave, bool erase)
        : sim_(sim), present_(present), loadSave_(loadSave), erase_(erase)
    {
    }
    bool GetAvailable() override { return present_; }
    bool GetLoadSaveAvailable() override { return loadSave_; }
    bool GetEraseAvailable() override { return erase_; }
    void Save(uint16_t index) override { Note("Save", index); }
    void Load(uint16_t index) override { Note("Load", index); }
    void Erase(uint16_t index) override { Note("Erase", index); }

    // Calls in order, written as "Save 2" and the like, and compared whole against the expected
    // list.
    std::vector<std::string> calls;
    // Log count at the most recent call; a value above an earlier log position shows the call came
    // after the transactions logged since that position.
    uint64_t logAtLastCall = 0;

private:
    void Note(const char* what, uint16_t index)
    {
        calls.push_back(std::string(what) + " " + std::to_string(index));
        logAtLastCall = sim_.GetLog().GetCount();
    }

    Sim::Camera& sim_;
    bool present_, loadSave_, erase_;
};

// Counts the writes to the command register among entries; the tests take this as the number of
// user-set commands sent.
size_t CommandWrites(const Entries& entries)
{
    size_t count = 0;
    for (const Sim::Transaction& t : entries)
        count += t.IsWrite() && t.address == kCommandRegister ? 1 : 0;
    return count;
}

} // namespace

TEST(FlashCapable, EachPartRunsOnlyWhereItCanAndTheUserSetFirst)
{
    struct Case {
        const char* name;
        bool userSets, calibrationPresent, calibrationLoadSave, calibrationErase;
        const wchar_t* saveError; // null: no error
        // saveError null means Save must succeed; when Save fails, Load must fail with the
        // matching Load message.
        size_t userCommands;      // of Save, then of Load
        std::vector<std::string> calibrationCalls;
    };
    // The calibration is called only where it is present and offers load and save; its erase flag
    // plays no part here. With neither part able, both Save and Load fail.
    const std::vector<Case> cases = {
        {"user sets only", true, false, true, true, nullptr, 1, {}},
        {"user sets, calibration without load and save", true, true, false, true, nullptr, 1, {}},
        {"calibration only", false, true, true, false, nullptr, 0, {"Save 2", "Load 2"}},
        {"both", true, true, true, true, nullptr, 1, {"Save 2", "Load 2"}},
        {"neither", false, true, false, true, L"Save operation unavailable.", 0, {}},
    };
    for (const Case& c : cases) {
        Sim::CameraModel model = Sim::CameraModel::ForFullOpen(11);
        if (!c.userSets)
            model.userSets.reset();
        FlashCamera rig(model);
        NotingCalibration calibration(rig.sim, c.calibrationPresent, c.calibrationLoadSave, c.calibrationErase);
        // FlashCapable gets the device, user config and calibration step by pointer; the rig and
        // step are declared first in the loop body, so they outlive it.
        FlashCapable flash(&rig.camera->GetDevice(), &rig.camera->GetUserConfig(), &calibration);

        uint64_t start = rig.LogPosition();
        EXPECT_EQ(MessageOf([&] { flash.Save(2); }), c.saveError ? c.saveError : L"(no error)") << c.name;
        EXPECT_EQ(CommandWrites(rig.LogSince(start)), c.userCommands) << c.name;
        // Order is checked only when both parts ran: the calibration's call must come after
        // entries logged since start, that is, after the user set's command.
        if (c.userCommands > 0 && !calibration.calls.empty()) {
            EXPECT_GT(calibration.logAtLastCall, start) << c.name << ": the calibration came before the user set";
        }
        start = rig.LogPosition();
        EXPECT_EQ(MessageOf([&] { flash.Load(2); }),
                  c.saveError ? L"Load operation unavailable." : L"(no error)")
            << c.name;
        EXPECT_EQ(CommandWrites(rig.LogSince(start)), c.userCommands) << c.name;
        // calls builds up across Save and Load, so it is compared once, after both.
        EXPECT_EQ(calibration.calls, c.calibrationCalls) << c.name;
    }
}

TEST(FlashCapable, AnErrorOfTheUserSetStopsBeforeTheCalibration)
{
    Sim::CameraModel model = Sim::CameraModel::ForFullOpen(11);
    // The highest index is 3, so index 4 is out of range.
    model.maxFlashIndex = 3;
    FlashCamera rig(model);
    NotingCalibration calibration(rig.sim, true, true, true);
    FlashCapable flash(&rig.camera->GetDevice(), &rig.camera->GetUserConfig(), &calibration);
    for (const std::function<void()>& action : std::vector<std::function<void()>>{
             [&] { flash.Save(4); }, [&] { flash.Load(4); }, [&] { flash.Erase(4); }}) {
        EXPECT_EQ(MessageOf(action), L"Invalid value for argument index: Argument index out of range.");
    }
    // No calibration call for any of the three actions: the user set's index check throws first.
    EXPECT_TRUE(calibration.calls.empty());
}

TEST(FlashCapable, EraseRunsWhereEraseIsOffered)
{
    struct Case {
        const char* name;
        bool userSets, userErase, calibrationErase;
        bool available;
        size_t userCommands;
        size_t calibrationCalls;
    };
    for (const Case& c : {Case{"user sets with erase", true, true, false, true, 1, 0},
                          Case{"user sets without erase", true, false, true, true, 0, 1},
                          Case{"both", true, true, true, true, 1, 1},
                          Case{"neither", true, false, false, false, 0, 0},
                          Case{"erase bit without user sets", false, true, false, false, 0, 0}}) {
        Sim::CameraModel model = Sim::CameraModel::ForFullOpen(11);
        // Set before the reset below, while userSets still exists.
        model.userSets->eraseSupported = c.userErase;
        if (!c.userSets) {
            // The camera offers erase but has no user sets.
            model.userSets.reset();
            model.capabilityInquiry |= 1u << 9;
        }
        FlashCamera rig(model);
        NotingCalibration calibration(rig.sim, true, true, c.calibrationErase);
        FlashCapable flash(&rig.camera->GetDevice(), &rig.camera->GetUserConfig(), &calibration);
        // Erase is offered when either part offers it; in the last case the capability bit alone,
        // without user sets, is not enough.
        EXPECT_EQ(flash.GetEraseAvailable(), c.available) << c.name;
        const uint64_t start = rig.LogPosition();
        EXPECT_EQ(MessageOf([&] { flash.Erase(1); }), c.available ? L"(no error)" : L"Erase operation unavailable.")
            << c.name;
        EXPECT_EQ(CommandWrites(rig.LogSince(start)), c.userCommands) << c.name;
        // The step's Erase runs even where the user set offers no erase, as in the second case.
        EXPECT_EQ(calibration.calls.size(), c.calibrationCalls) << c.name;
    }
}

TEST(FlashCapable, TheCameraSavesAndLoadsItsUserSetAndAnswersItsHighestIndex)
{
    FlashCamera rig;
    // The default model answers 15 as its highest index.
    EXPECT_EQ(rig.camera->GetMaxFlashIndex(), 15);
    EXPECT_TRUE(rig.camera->GetEraseAvailable());
    rig.camera->Save(0);
    EXPECT_TRUE(rig.sim.GetUserSets()->IsSlotFilled(0));
    rig.camera->Load(0);
    EXPECT_EQ(rig.sim.GetUserSets()->GetLoads(), 1u);
    rig.camera->Erase(0);
    EXPECT_FALSE(rig.sim.GetUserSets()->IsSlotFilled(0));

    Sim::CameraModel model = Sim::CameraModel::ForFullOpen(11, L"SIM00002");
    model.userSets.reset();
    FlashCamera without(model);
    EXPECT_EQ(MessageOf([&] { without.camera->Save(0); }), L"Save operation unavailable.");
    // Without user sets, even the highest index is refused, with a message of its own.
    EXPECT_EQ(MessageOf([&] { without.camera->GetMaxFlashIndex(); }), L"User configuration unavailable.");
}

TEST(FlashCapable, AUserSetBringsEverySettingBackAsSaved)
{
    FlashCamera rig;
    GenericCamera& camera = *rig.camera;
    ISOController& streaming = camera.GetStreamingController();
    VideoSource& source = camera.GetVideoSource();
    FeatureController& features = camera.GetFeatureController();
    VideoController& video = camera.GetVideoController();

    // What set 1 holds.
    features.SetFeatureValue(Feature::Brightness, 21);
    features.SetFeatureValue(Feature::Gain, 5);
    video.SetVideoMode(1);
    // Toggling makes set 1 differ from the default, whatever that is; the value is read back
    // rather than assumed.
    streaming.SetUseBulkEndPoint(!streaming.GetUseBulkEndPoint());
    const bool bulk = streaming.GetUseBulkEndPoint();
    streaming.SetXferPeriods(4);
    streaming.SetXferRequests(16);
    source.SetAutoBitmapColorCoding(false);
    source.SetBitmapColorCoding(ColorCoding::RGB24Planar);
    source.SetFlip(FlipMode::Vertical);
    source.SetRotate(RotateMode::R270);
    source.SetImageTimeout(4321);
    // The assertions after Load(1) show that the set holds both camera features and host-side
    // settings: endpoint, transfers, coding, flip, rotate and timeout.
    camera.Save(1);

    // Everything changed again.
    features.SetFeatureValue(Feature::Brightness, 3);
    features.SetFeatureValue(Feature::Gain, 9);
    video.SetVideoMode(0);
    // The opposite of the saved value, so a load that skipped the endpoint would be caught.
    streaming.SetUseBulkEndPoint(!bulk);
    streaming.SetXferPeriods(2);
    streaming.SetXferRequests(8);
    source.SetAutoBitmapColorCoding(true);
    source.SetBitmapColorCoding(ColorCoding::Mono8);
    source.SetFlip(FlipMode::Horizontal);
    source.SetRotate(RotateMode::R90);
    source.SetImageTimeout(1000);

    camera.Load(1);
    EXPECT_EQ(features.GetFeatureValue(Feature::Brightness), 21u);
    EXPECT_EQ(features.GetFeatureValue(Feature::Gain), 5u);
    EXPECT_EQ(video.GetVideoMode(), 1);
    EXPECT_EQ(streaming.GetUseBulkEndPoint(), bulk);
    EXPECT_EQ(streaming.GetXferPeriods(), 4u);
    EXPECT_EQ(streaming.GetXferRequests(), 16u);
    EXPECT_FALSE(source.GetAutoBitmapColorCoding());
    EXPECT_EQ(source.GetBitmapColorCoding(), ColorCoding::RGB24Planar);
    EXPECT_EQ(source.GetFlip(), FlipMode::Vertical);
    EXPECT_EQ(source.GetRotate(), RotateMode::R270);
    EXPECT_EQ(source.GetImageTimeout(), 4321u);

    // An empty set loads the power-on settings with a record that is not
    // valid: the host-side settings stay.
    camera.Load(2);
    EXPECT_EQ(video.GetVideoMode(), 0);
    // 4321 is the value Load(1) restored; it stays because the empty set's record is not valid.
    EXPECT_EQ(source.GetImageTimeout(), 4321u);
}
