// The reduced camera object: its family, the order in which opening
// refreshes its parts, its basic I/O and trigger reached through it, and
// its missing settings file.

#include "CameraRig.h"

#include "cameras/TamoCamera.h"
#include "controls/FeatureRegisters.h"
#include "core/Exception.h"
#include "io/BasicIORegisters.h"
#include "io/LegacyTriggerRegisters.h"
#include "io/PIORegisters.h"
#include "io/TriggerRegisters.h"
#include "sim/BasicIOModel.h"
#include "sim/TransactionLog.h"
#include "support/ErrorMessage.h"
#include "video/VideoModeRegisters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace VynCamerasTest;

namespace {

using Entries = std::vector<Sim::Transaction>;

// Returns the index of the first read, from `from` on, whose address lies in the closed range
// [first, last], or entries.size() when there is none. A missing step therefore sorts after every
// real one, so an EXPECT_LT that names it fails. Passing the previous step's index as `from` finds
// a step's read only after the step before it.
size_t FirstRead(const Entries& entries, uint32_t first, uint32_t last, size_t from = 0)
{
    for (size_t i = from; i < entries.size(); ++i)
        if (entries[i].IsRead() && entries[i].address >= first && entries[i].address <= last)
            return i;
    return entries.size();
}

// Turns each entry of the camera list into UTF-8, so the list can be compared with std::string
// literals in the order the list gives them.
std::vector<std::string> ListOf(TamoCamera& camera)
{
    std::vector<std::string> names;
    for (const String& entry : camera.GetDevice().GetCameraList())
        names.push_back(entry.ToUtf8());
    return names;
}

} // namespace

// Four simulated cameras of families 11, 5, 22 and 7 are added. The reduced object lists only the
// family 5 and 22 ones, in the order they were added.
TEST(TamoCamera, IsOfFamilyFiveAndListsOnlyItsCameras)
{
    SimulatedCameras rig;
    rig.Add(Sim::CameraModel::ForFullOpen(11, L"SN11"));
    rig.Add(Sim::CameraModel::ForReducedCamera(L"SN5"));
    rig.Add(Sim::CameraModel::ForFamily(22, L"SN22"));
    rig.Add(Sim::CameraModel::ForFamily(7, L"SN7"));
    auto camera = rig.Make<TamoCamera>();
    EXPECT_EQ(camera->GetFamilyCode(), CameraFamilyCode::Tamo);
    EXPECT_EQ(ListOf(*camera), (std::vector<std::string>{"SIM-F5 s/n SN5", "SIM-F22 s/n SN22"}));
    ITamoCamera* object = camera.get();
    // A null result shows that the reduced object does not derive from the generic camera
    // interface. Its trigger is the same object as its basic trigger manager.
    EXPECT_EQ(dynamic_cast<IGenericCamera*>(object), nullptr);
    EXPECT_EQ(&object->GetTrigger(), &camera->GetBasicTriggerManager());
    // No camera register was read by building it.
    EXPECT_EQ(rig.cameras[1]->GetLog().GetCount(), 0u);
}

// The access log shows each part's refresh in the camera's order: the
// connection's identity, the video controller, the streaming set-up, the
// feature inquiry, the feature controller, the basic I/O block, the trigger
// and then its delay; nothing of the vendor triggers or I/O ports.
TEST(TamoCamera, OpeningRefreshesThePartsInOrder)
{
    SimulatedCameras rig;
    Sim::Camera& sim = rig.Add(Sim::CameraModel::ForReducedCamera());
    auto camera = rig.Make<TamoCamera>();
    camera->GetDevice().SetCamera(0);
    const Entries entries = sim.GetLog().GetEntries();

    namespace LT = LegacyTriggerRegisters;
    const uint32_t triggerInquiry = FeatureRegisters::InquiryAddress(LT::kTriggerIndex);
    const uint32_t delayInquiry = FeatureRegisters::InquiryAddress(LT::kTriggerDelayIndex);
    // The identity and video reads are searched from the log's start. Each later search starts at
    // the step before it, so every index must exceed the previous one for the order checks to
    // pass.
    const size_t revision = FirstRead(entries, Device::kRevisionRegister, Device::kRevisionRegister);
    const size_t video = FirstRead(entries, VideoModeRegister::CurrentFormat, VideoModeRegister::CurrentFormat);
    const size_t ports = FirstRead(entries, Device::kInitializeRegister, Device::kInitializeRegister, video);
    const size_t inquiry =
        FirstRead(entries, FeatureRegisters::kInquiryBase, FeatureRegisters::kInquiryBase + 0xFF, ports);
    const size_t control =
        FirstRead(entries, FeatureRegisters::kControlBase, FeatureRegisters::kControlBase + 0xFF, inquiry);
    // Any read between the strobe capability and strobe control addresses counts as the basic I/O
    // block's refresh.
    const size_t strobe =
        FirstRead(entries, BasicIORegisters::kStrobeCapability, BasicIORegisters::kStrobeControl, control);
    const size_t trigger = FirstRead(entries, triggerInquiry, triggerInquiry, strobe);
    const size_t delay = FirstRead(entries, delayInquiry, delayInquiry, trigger);
    EXPECT_LT(revision, video);
    EXPECT_LT(video, ports);
    EXPECT_LT(ports, inquiry);
    EXPECT_LT(inquiry, control);
    EXPECT_LT(control, strobe);
    EXPECT_LT(strobe, trigger);
    EXPECT_LT(trigger, delay);
    EXPECT_LT(delay, entries.size());
    // These two searches cover the whole log from 0. A single read of the vendor trigger presence
    // or the PIO port count anywhere at open fails the test.
    EXPECT_EQ(FirstRead(entries, TriggerRegisters::kTriggerPresence, TriggerRegisters::kTriggerPresence),
              entries.size());
    EXPECT_EQ(FirstRead(entries, PIORegisters::kPortCount, PIORegisters::kPortCount), entries.size());

    EXPECT_TRUE(camera->GetStrobeAvailable());
    EXPECT_TRUE(camera->GetTrigger().GetAvailable());
    EXPECT_TRUE(camera->GetTrigger().GetDelayAvailable());
}

TEST(TamoCamera, ItsBasicIOAndTriggerReachTheCamera)
{
    SimulatedCameras rig;
    Sim::Camera& sim = rig.Add(Sim::CameraModel::ForReducedCamera());
    auto camera = rig.Make<TamoCamera>();
    camera->GetDevice().SetCamera(0);
    ITamoCamera& object = *camera;
    sim.GetBasicIO()->DriveLine(4, true);
    EXPECT_TRUE(object.PIORaisingEventOccurred(4));
    EXPECT_TRUE(object.PIOStatusRead(4));
    // Driving pin 2 high sets bit 2 of the camera's outputs: 1 << 2 = 0x4.
    object.PIOStatusWrite(2, true);
    EXPECT_EQ(sim.GetBasicIO()->GetOutputs(), 0x4u);
    // Pins 2 and 4 are accepted; pin 6 is refused with an argument error whose full text is
    // checked.
    EXPECT_EQ(VynTestSupport::MessageOf([&] { object.PIOStatusRead(6); }),
              L"Invalid value for argument pinNumber: Argument pinNumber out of range.");
    object.GetTrigger().SetSource(TriggerSource::Software);
    EXPECT_EQ(object.GetTrigger().GetSource(), TriggerSource::Software);

    // Closed, the camera refuses; reopened, the parts are refreshed again.
    camera->GetDevice().Close();
    VynTestSupport::ExpectError<InvalidOperationException>([&] { object.GetTrigger().GetSource(); },
                                                           L"Camera not connected.");
    // The trigger source set before closing is read again after reopening, so the value comes from
    // the camera's registers, not from state the host kept.
    camera->GetDevice().SetCamera(0);
    EXPECT_EQ(object.GetTrigger().GetSource(), TriggerSource::Software);
    EXPECT_EQ(object.GetTrigger().GetExternalInput(), 0);
}

// The reduced camera has no settings file.
TEST(TamoCamera, ItsXmlSlotsAreNotImplemented)
{
    SimulatedCameras rig;
    rig.Add(Sim::CameraModel::ForReducedCamera());
    auto camera = rig.Make<TamoCamera>();
    camera->GetDevice().SetCamera(0);
    // Both slots are called through the IXmlNode interface. Each one must throw a plain Exception
    // with the "Not implemented..." text. The ADD_FAILURE catches a slot that returns normally.
    IXmlNode& node = *camera;
    List<Xml::XmlNode> children;
    const std::vector<std::function<void()>> slots = {[&] { node.SaveXml(children); },
                                                      [&] { node.LoadXml(nullptr); }};
    for (const auto& slot : slots) {
        try {
            slot();
            ADD_FAILURE() << "no error";
        } catch (const Exception& error) {
            EXPECT_STREQ(error.GetMessage(), L"Not implemented...");
            EXPECT_STREQ(error.GetTypeName(), L"Exception");
        }
    }
    // SaveXml must leave the list it was given empty.
    EXPECT_EQ(children.Count(), 0u);
}

// Its user configuration saves a set with the command alone: the reduced
// camera has no flash record to store first.
TEST(TamoCamera, ItsUserConfigurationSavesWithTheCommandAlone)
{
    SimulatedCameras rig;
    Sim::Camera& sim = rig.Add(Sim::CameraModel::ForReducedCamera());
    auto camera = rig.Make<TamoCamera>();
    camera->GetDevice().SetCamera(0);
    ASSERT_TRUE(camera->GetUserConfig().GetAvailable());
    // The log count marks where Save starts. Reads are then dropped, which leaves only the writes
    // that Save made.
    const uint64_t before = sim.GetLog().GetCount();
    camera->GetUserConfig().Save(2);
    std::vector<Sim::Transaction> writes;
    for (const Sim::Transaction& entry : sim.GetLog().GetEntriesSince(before))
        if (entry.IsWrite())
            writes.push_back(entry);
    // Exactly one write, the command itself, means no flash record was written before it. The
    // address and value are checked as they stand.
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].address, 0xF0F00000u);
    EXPECT_EQ(writes[0].value, 0x20002000u);
}
