// Every member of the operation lists, run from the lists themselves: each
// reaches its internal operation through the one translation, so it answers
// or raises a public error kind, never another one; after disposal each
// raises the disposal error instead of reaching the camera.
#include "VynUSB3/VynUSB3.h"

#include "api/HostMemberSamples.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// The lists name the public types as the namespace VynUSB3 sees them.
using namespace VynUSB3;

using VynHostTest::Samples;

// One table row: the member's name for failure messages, and a call that runs the member on a
// camera.
struct Member {
    const char* name;
    std::function<void(VynUSB3::GenericCamera&)> call;
};

// params is a parenthesized type list, so `void params` forms a function type for Samples: for
// `(uint32_t, bool)` Make returns a tuple holding {0, false}, and std::apply passes those values
// to camera.name; the result is discarded.
#define VYN_TABLE_ENTRY(name, params)                                                                              \
    Member{#name, [](VynUSB3::GenericCamera& camera) {                                                          \
               auto arguments = Samples<void params>::Make();                                                     \
               std::apply([&](auto&... values) { (void)camera.name(values...); }, arguments);                    \
           }},

// Built once, on the first call, as a function-local static. Each list expands VYN_MEMBER and
// VYN_CUSTOM into rows and VYN_EVENT into nothing, and every group ends with EndMembers.h before
// the macros are defined again.
const std::vector<Member>& Members()
{
    static const std::vector<Member> members{
#define VYN_MEMBER(target, ret, name, params, args) VYN_TABLE_ENTRY(name, params)
#define VYN_CUSTOM(ret, name, params, args) VYN_TABLE_ENTRY(name, params)
#define VYN_EVENT(sender, data, name)
#include "VynUSB3/lists/Connection.inc"
#include "VynUSB3/lists/Registers.inc"
#include "VynUSB3/lists/Streaming.inc"
#include "VynUSB3/lists/OverTemperature.inc"
#include "VynUSB3/lists/VideoFormat.inc"
#include "VynUSB3/lists/Frames.inc"
#include "VynUSB3/lists/LiveWindow.inc"
#include "VynUSB3/lists/Flash.inc"
#include "VynUSB3/lists/Controls.inc"
#include "VynUSB3/lists/Triggers.inc"
#include "VynUSB3/lists/Features.inc"
#include "VynUSB3/lists/FeatureInquiry.inc"
#include "VynUSB3/lists/XmlFile.inc"
#include "VynUSB3/lists/PIOController.inc"
#include "VynUSB3/lists/IOControls.inc"
#include "VynUSB3/lists/EndMembers.h"
    };
    return members;
}

// The members of the camera's control objects, each on the object the
// camera hands out.
#define VYN_CONTROL_ENTRY(object, name, params)                                                                    \
    Member{#object "." #name, [](VynUSB3::GenericCamera& camera) {                                               \
               auto arguments = Samples<void params>::Make();                                                     \
               auto control = camera.object();                                                                    \
               std::apply([&](auto&... values) { (void)control->name(values...); }, arguments);                  \
           }},

// Each group ties a list to the getter that hands out its control object, and each call asks the
// camera for the object anew. Flash.inc and XmlFile.inc appear under both GetCalibration and
// GetUserConfig, so their members run on both objects.
const std::vector<Member>& ControlMembers()
{
    static const std::vector<Member> members{
#define VYN_MEMBER(target, ret, name, params, args) VYN_CONTROL_ENTRY(GetUserLut, name, params)
#define VYN_CUSTOM(ret, name, params, args) VYN_CONTROL_ENTRY(GetUserLut, name, params)
#define VYN_EVENT(sender, data, name)
#include "VynUSB3/lists/UserLut.inc"
#include "VynUSB3/lists/EndMembers.h"
#define VYN_MEMBER(target, ret, name, params, args) VYN_CONTROL_ENTRY(GetCalibration, name, params)
#define VYN_CUSTOM(ret, name, params, args) VYN_CONTROL_ENTRY(GetCalibration, name, params)
#define VYN_EVENT(sender, data, name)
#include "VynUSB3/lists/Calibration.inc"
#include "VynUSB3/lists/Flash.inc"
#include "VynUSB3/lists/XmlFile.inc"
#include "VynUSB3/lists/EndMembers.h"
#define VYN_MEMBER(target, ret, name, params, args) VYN_CONTROL_ENTRY(GetUserConfig, name, params)
#define VYN_CUSTOM(ret, name, params, args) VYN_CONTROL_ENTRY(GetUserConfig, name, params)
#define VYN_EVENT(sender, data, name)
#include "VynUSB3/lists/UserConfig.inc"
#include "VynUSB3/lists/Flash.inc"
#include "VynUSB3/lists/XmlFile.inc"
#include "VynUSB3/lists/EndMembers.h"
#define VYN_MEMBER(target, ret, name, params, args) VYN_CONTROL_ENTRY(GetSequencer, name, params)
#define VYN_CUSTOM(ret, name, params, args) VYN_CONTROL_ENTRY(GetSequencer, name, params)
#define VYN_EVENT(sender, data, name)
#include "VynUSB3/lists/SequencerControl.inc"
#include "VynUSB3/lists/EndMembers.h"
#define VYN_MEMBER(target, ret, name, params, args) VYN_CONTROL_ENTRY(GetProfilometer, name, params)
#define VYN_CUSTOM(ret, name, params, args) VYN_CONTROL_ENTRY(GetProfilometer, name, params)
#define VYN_EVENT(sender, data, name)
#include "VynUSB3/lists/ProfilometerControl.inc"
#include "VynUSB3/lists/EndMembers.h"
#define VYN_MEMBER(target, ret, name, params, args) VYN_CONTROL_ENTRY(GetUART, name, params)
#define VYN_CUSTOM(ret, name, params, args) VYN_CONTROL_ENTRY(GetUART, name, params)
#define VYN_EVENT(sender, data, name)
#include "VynUSB3/lists/UARTControl.inc"
#include "VynUSB3/lists/EndMembers.h"
    };
    return members;
}

// The members of an object the camera hands out.
template <class Object>
struct ObjectMember {
    // Same shape as Member, but the call takes the handed-out object instead of the camera.
    const char* name;
    std::function<void(Object&)> call;
};

// Works like VYN_TABLE_ENTRY, but calls the member on the object that is passed in.
#define VYN_OBJECT_ENTRY(Object, name, params)                                                                     \
    ObjectMember<Object>{#name, [](Object& object) {                                                              \
                             auto arguments = Samples<void params>::Make();                                       \
                             std::apply([&](auto&... values) { (void)object.name(values...); }, arguments);       \
                         }},

// VYN_CUSTOM expands to nothing here and in the object tables up to SubsamplingMembers, so only
// the VYN_MEMBER rows of these lists are run.
const std::vector<ObjectMember<Interfaces::ITriggerControl>>& TriggerMembers()
{
    static const std::vector<ObjectMember<Interfaces::ITriggerControl>> members{
#define VYN_MEMBER(target, ret, name, params, args) VYN_OBJECT_ENTRY(Interfaces::ITriggerControl, name, params)
#define VYN_CUSTOM(ret, name, params, args)
#define VYN_EVENT(sender, data, name)
#include "VynUSB3/lists/TriggerControl.inc"
#include "VynUSB3/lists/EndMembers.h"
    };
    return members;
}

const std::vector<ObjectMember<Interfaces::IStrobeControl>>& StrobeMembers()
{
    static const std::vector<ObjectMember<Interfaces::IStrobeControl>> members{
#define VYN_MEMBER(target, ret, name, params, args) VYN_OBJECT_ENTRY(Interfaces::IStrobeControl, name, params)
#define VYN_CUSTOM(ret, name, params, args)
#define VYN_EVENT(sender, data, name)
#include "VynUSB3/lists/StrobeControl.inc"
#include "VynUSB3/lists/EndMembers.h"
    };
    return members;
}

const std::vector<ObjectMember<Interfaces::IPLLControl>>& PLLMembers()
{
    static const std::vector<ObjectMember<Interfaces::IPLLControl>> members{
#define VYN_MEMBER(target, ret, name, params, args) VYN_OBJECT_ENTRY(Interfaces::IPLLControl, name, params)
#define VYN_CUSTOM(ret, name, params, args)
#define VYN_EVENT(sender, data, name)
#include "VynUSB3/lists/PLLControl.inc"
#include "VynUSB3/lists/EndMembers.h"
    };
    return members;
}

const std::vector<ObjectMember<Interfaces::IEncoderControl>>& EncoderMembers()
{
    static const std::vector<ObjectMember<Interfaces::IEncoderControl>> members{
#define VYN_MEMBER(target, ret, name, params, args) VYN_OBJECT_ENTRY(Interfaces::IEncoderControl, name, params)
#define VYN_CUSTOM(ret, name, params, args)
#define VYN_EVENT(sender, data, name)
#include "VynUSB3/lists/EncoderControl.inc"
#include "VynUSB3/lists/EndMembers.h"
    };
    return members;
}

const std::vector<ObjectMember<Interfaces::IPatternGenControl>>& PatternGenMembers()
{
    static const std::vector<ObjectMember<Interfaces::IPatternGenControl>> members{
#define VYN_MEMBER(target, ret, name, params, args) VYN_OBJECT_ENTRY(Interfaces::IPatternGenControl, name, params)
#define VYN_CUSTOM(ret, name, params, args)
#define VYN_EVENT(sender, data, name)
#include "VynUSB3/lists/PatternGen.inc"
#include "VynUSB3/lists/EndMembers.h"
    };
    return members;
}

const std::vector<ObjectMember<Interfaces::ILineDelayControl>>& LineDelayMembers()
{
    static const std::vector<ObjectMember<Interfaces::ILineDelayControl>> members{
#define VYN_MEMBER(target, ret, name, params, args) VYN_OBJECT_ENTRY(Interfaces::ILineDelayControl, name, params)
#define VYN_CUSTOM(ret, name, params, args)
#define VYN_EVENT(sender, data, name)
#include "VynUSB3/lists/LineDelay.inc"
#include "VynUSB3/lists/EndMembers.h"
    };
    return members;
}

const std::vector<ObjectMember<Interfaces::ISubsamplingModeControl>>& SubsamplingMembers()
{
    static const std::vector<ObjectMember<Interfaces::ISubsamplingModeControl>> members{
#define VYN_MEMBER(target, ret, name, params, args) VYN_OBJECT_ENTRY(Interfaces::ISubsamplingModeControl, name, params)
#define VYN_CUSTOM(ret, name, params, args)
#define VYN_EVENT(sender, data, name)
#include "VynUSB3/lists/SubsamplingControl.inc"
#include "VynUSB3/lists/EndMembers.h"
    };
    return members;
}

// Unlike the tables before it, this one also runs the VYN_CUSTOM rows of the port list.
const std::vector<ObjectMember<Interfaces::IPIOPort>>& PortMembers()
{
    static const std::vector<ObjectMember<Interfaces::IPIOPort>> members{
#define VYN_MEMBER(target, ret, name, params, args) VYN_OBJECT_ENTRY(Interfaces::IPIOPort, name, params)
#define VYN_CUSTOM(ret, name, params, args) VYN_OBJECT_ENTRY(Interfaces::IPIOPort, name, params)
#define VYN_EVENT(sender, data, name)
#include "VynUSB3/lists/PIOPort.inc"
#include "VynUSB3/lists/EndMembers.h"
    };
    return members;
}

// The process-wide options, reached through their class alone.
struct ProcessWide {};

// ProcessWide is an empty tag, used only so that ObjectMember and Outcome can be reused; each
// lambda ignores it and calls the static GlobalOptions member.
const std::vector<ObjectMember<ProcessWide>>& GlobalOptionMembers()
{
    static const std::vector<ObjectMember<ProcessWide>> members{
#define VYN_MEMBER(target, ret, name, params, args)                                                                 \
    ObjectMember<ProcessWide>{#name, [](ProcessWide&) {                                                            \
                                  auto arguments = Samples<void params>::Make();                                   \
                                  std::apply([](auto&... values) { (void)GlobalOptions::name(values...); },        \
                                             arguments);                                                           \
                              }},
#define VYN_CUSTOM(ret, name, params, args)
#define VYN_EVENT(sender, data, name)
#include "VynUSB3/lists/GlobalOptions.inc"
#include "VynUSB3/lists/EndMembers.h"
    };
    return members;
}

// The objects a camera hands out, read before anything happens to it.
struct HandedOut {
    // Takes every object while the camera is still whole, so that tests can dispose of the camera
    // and still reach them. The triggers are stored in the order acquisition start, frame start,
    // line start, exposure end, so triggers[1] is the frame start trigger.
    explicit HandedOut(VynUSB3::GenericCamera& camera)
        : triggers{camera.GetAcquisitionStartTrigger(), camera.GetFrameStartTrigger(), camera.GetLineStartTrigger(),
                   camera.GetExposureEndTrigger()},
          strobe(camera.GetStrobe()), pll(camera.GetPLL()), encoder(camera.GetEncoder()),
          patternGen(camera.GetPatternGen()), lineDelay(camera.GetLineDelay()),
          subsampling(camera.GetSubsamplingControl())
    {
    }
    std::vector<std::shared_ptr<Interfaces::ITriggerControl>> triggers;
    std::shared_ptr<Interfaces::IStrobeControl> strobe;
    std::shared_ptr<Interfaces::IPLLControl> pll;
    std::shared_ptr<Interfaces::IEncoderControl> encoder;
    std::shared_ptr<Interfaces::IPatternGenControl> patternGen;
    std::shared_ptr<Interfaces::ILineDelayControl> lineDelay;
    std::shared_ptr<Interfaces::ISubsamplingModeControl> subsampling;
};

// What a call raised, if anything: "public", "" or the foreign kind's text.
template <class Target, class Entry>
std::string Outcome(const Entry& member, Target& target)
{
    // Returns an empty string when the call raises nothing. VynUSB3::Exception is caught before
    // std::exception, so a public kind is tagged "public: " plus its message and is never counted
    // as foreign; any other exception gets "foreign".
    try {
        member.call(target);
    } catch (const VynUSB3::Exception& error) {
        return std::string("public: ") + error.what();
    } catch (const std::exception& error) {
        return std::string("foreign: ") + error.what();
    } catch (...) {
        return "foreign";
    }
    return "";
}

TEST(HostMemberTable, EveryMemberAnswersOrRaisesAPublicKindOnAClosedCamera)
{
    // The LinearCamera is never opened.
    VynUSB3::LinearCamera camera; // no camera of its family: every call meets a closed camera
    for (const std::vector<Member>* table : {&Members(), &ControlMembers()}) {
        for (const Member& member : *table) {
            const std::string outcome = Outcome(member, camera);
            // rfind with position 0 checks for a prefix: the outcome passes if it is empty or
            // starts with "public: ".
            EXPECT_TRUE(outcome.empty() || outcome.rfind("public: ", 0) == 0) << member.name << ": " << outcome;
        }
    }
    // The register-backed ones reached the device, which refused.
    EXPECT_EQ(Outcome(Member{"GetName", [](auto& c) { c.GetName(); }}, camera), "public: Camera not connected.");
}

// On the opened simulated camera every member reaches the camera: it
// answers or raises a public kind, and none finds the camera closed (a
// member that closes it, such as Close, is followed by a reopen).
TEST(HostMemberTable, EveryMemberAnswersOrRaisesAPublicKindOnAnOpenCamera)
{
    VynUSB3::GenericCamera camera;
    for (const std::vector<Member>* table : {&Members(), &ControlMembers()}) {
        for (const Member& member : *table) {
            // Reopened before each member, because an earlier member such as Close may have closed
            // the camera.
            if (!camera.IsOpen())
                camera.SetCamera(0);
            const std::string outcome = Outcome(member, camera);
            EXPECT_TRUE(outcome.empty() || outcome.rfind("public: ", 0) == 0) << member.name << ": " << outcome;
            // Reaching the camera means that no member found it closed.
            EXPECT_NE(outcome, "public: Camera not connected.") << member.name;
        }
    }
    // Two members whose answer is the camera's own.
    EXPECT_EQ(Outcome(Member{"GetSerialNumber", [](auto& c) { c.GetSerialNumber(); }}, camera), "");
    // The simulated camera refuses a read at offset 0, and the library reports that as this public
    // error.
    EXPECT_EQ(Outcome(Member{"ReadRegister", [](auto& c) { c.ReadRegister(0); }}, camera),
              "public: Error reading at offset 0x00000000 (RCode = 7).");
}

// Each outcome of every member of every object `camera` hands out, by
// "object.member".
std::vector<std::pair<std::string, std::string>> ObjectOutcomes(HandedOut& objects)
{
    std::vector<std::pair<std::string, std::string>> outcomes;
    // A generic lambda, so one helper covers every object type; each row is named "object.member".
    const auto run = [&](const char* object, auto& target, const auto& members) {
        for (const auto& member : members)
            outcomes.emplace_back(std::string(object) + "." + member.name, Outcome(member, target));
    };
    // Every one of the four triggers is run through the whole trigger table.
    for (const auto& trigger : objects.triggers)
        run("trigger", *trigger, TriggerMembers());
    run("strobe", *objects.strobe, StrobeMembers());
    run("pll", *objects.pll, PLLMembers());
    run("encoder", *objects.encoder, EncoderMembers());
    run("patternGen", *objects.patternGen, PatternGenMembers());
    run("lineDelay", *objects.lineDelay, LineDelayMembers());
    run("subsampling", *objects.subsampling, SubsamplingMembers());
    return outcomes;
}

TEST(HostMemberTable, EveryMemberOfTheTriggerAndVideoControlObjectsAnswersOrRaisesAPublicKindOnAClosedCamera)
{
    VynUSB3::LinearCamera camera;
    HandedOut objects(camera);
    for (const auto& [name, outcome] : ObjectOutcomes(objects)) {
        EXPECT_TRUE(outcome.empty() || outcome.rfind("public: ", 0) == 0) << name << ": " << outcome;
    }
    // The frame start trigger refuses a register-backed read because the camera is closed.
    EXPECT_EQ(Outcome(ObjectMember<Interfaces::ITriggerControl>{"GetEnabled", [](auto& t) { t.GetEnabled(); }},
                      *objects.triggers[1]),
              "public: Camera not connected.");
}

TEST(HostMemberTable, EveryMemberOfAnObjectHandedOutByADisposedCameraRaisesTheDisposalError)
{
    VynUSB3::LinearCamera camera;
    // The objects are taken before Dispose; afterwards every member of every object must give the
    // disposal error.
    HandedOut objects(camera);
    camera.Dispose();
    for (const auto& [name, outcome] : ObjectOutcomes(objects))
        EXPECT_EQ(outcome, "public: The camera object has been disposed.") << name;
}

TEST(HostMemberTable, EveryMemberOfADisposedCameraRaisesTheDisposalError)
{
    VynUSB3::LinearCamera camera;
    // A disposed camera refuses every member of both tables with the disposal error, even members
    // that only ask for a control object.
    camera.Dispose();
    for (const std::vector<Member>* table : {&Members(), &ControlMembers()}) {
        for (const Member& member : *table)
            EXPECT_EQ(Outcome(member, camera), "public: The camera object has been disposed.") << member.name;
    }
}

// The ports of the simulated camera (read while it is open), then closed:
// every member of every port answers or raises a public kind; after the
// disposal each raises the disposal error.
TEST(HostMemberTable, EveryMemberOfAPortAnswersOrRaisesAPublicKindOnAClosedCameraAndTheDisposalErrorAfter)
{
    VynUSB3::GenericCamera camera;
    camera.SetCamera(0);
    // Read while the camera is open, because the port list from a closed camera is empty and stays
    // empty.
    const auto ports = camera.GetPIOPorts();
    ASSERT_FALSE(ports.empty());
    // Closing leaves the port objects in place; their members must still answer or raise a public
    // kind.
    camera.Close();
    for (const auto& port : ports) {
        for (const auto& member : PortMembers()) {
            const std::string outcome = Outcome(member, *port);
            EXPECT_TRUE(outcome.empty() || outcome.rfind("public: ", 0) == 0) << member.name << ": " << outcome;
        }
    }
    // A port's register-backed value needs the open camera, so the closed camera refuses.
    EXPECT_EQ(Outcome(ObjectMember<Interfaces::IPIOPort>{"GetValue", [](auto& p) { p.GetValue(); }}, *ports[0]),
              "public: Camera not connected.");
    // After the disposal, the same port objects refuse every member with the disposal error.
    camera.Dispose();
    for (const auto& port : ports) {
        for (const auto& member : PortMembers())
            EXPECT_EQ(Outcome(member, *port), "public: The camera object has been disposed.") << member.name;
    }
}

// Every process-wide option answers, with or without a camera object; the
// setter's sample (false) switched the register cache off, which goes back
// on afterwards.
TEST(HostMemberTable, EveryProcessWideOptionAnswers)
{
    // Samples gives T{} for each parameter, so the bool setter gets false and switches the
    // register cache off.
    ProcessWide process;
    for (const auto& member : GlobalOptionMembers())
        EXPECT_EQ(Outcome(member, process), "") << member.name;
    EXPECT_FALSE(GlobalOptions::GetRegisterCacheEnabled());
    // Switches the cache back on, its setting at load, for the tests that run after this one.
    GlobalOptions::SetRegisterCacheEnabled(true);
}

// A control object kept from before the disposal refuses as well: it never
// reaches the camera that is gone.
TEST(HostMemberTable, AControlKeptPastTheDisposalRaisesTheDisposalError)
{
    VynUSB3::LinearCamera camera;
    // The three control objects are kept from before the disposal.
    const auto lut = camera.GetUserLut();
    const auto calibration = camera.GetCalibration();
    const auto userConfig = camera.GetUserConfig();
    camera.Dispose();
    // The lambdas ignore the camera argument, which is there only to fit Member's signature, and
    // call the kept objects directly.
    const std::vector<Member> kept{
        {"UserLut.GetNumberOfLuts", [&](auto&) { lut->GetNumberOfLuts(); }},
        {"UserLut.Write", [&](auto&) { lut->Write(0, std::vector<float>(4)); }},
        {"Calibration.SetDSNU", [&](auto&) { calibration->SetDSNU({1, 2}); }},
        {"Calibration.Save", [&](auto&) { calibration->Save(); }},
        {"UserConfig.Load", [&](auto&) { userConfig->Load(2); }},
        {"UserConfig.SaveXml", [&](auto&) { userConfig->SaveXml("settings.xml"); }},
    };
    for (const Member& member : kept)
        EXPECT_EQ(Outcome(member, camera), "public: The camera object has been disposed.") << member.name;
}

} // namespace
