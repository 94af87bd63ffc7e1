// Every member of the two-head and the reduced camera facades and of the
// objects the reduced camera hands out, run from the operation lists: on a
// closed camera each answers or raises a public error kind; after disposal
// each raises the disposal error.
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

// One row of a member table: a label for failure messages and a call that runs one member with
// sample arguments.
template <class Camera>
struct Member {
    // Top-level members get their bare name, because their label is ""; members of a handed-out
    // object get "getter.name", e.g. "GetTrigger.SetSource".
    std::string name;
    // The call discards the member's return value, and anything it raises propagates to Outcome.
    std::function<void(Camera&)> call;
};

// `params` is a parenthesised parameter list, so `void params` forms a function type such as
// void(int, bool). Samples of that type makes a tuple of values, which std::apply unpacks into the
// call. `label #name` joins two string literals, and the trailing comma lets entries follow one
// another inside a braced initializer.
#define VYN_TABLE_ENTRY(Camera, label, name, params)                                                              \
    Member<Camera>{label #name, [](Camera& camera) {                                                               \
                       auto arguments = Samples<void params>::Make();                                             \
                       std::apply([&](auto&... values) { (void)camera.name(values...); }, arguments);            \
                   }},
// A member of the object `getter` hands out.
#define VYN_OBJECT_ENTRY(Camera, getter, name, params)                                                            \
    Member<Camera>{#getter "." #name, [](Camera& camera) {                                                         \
                       auto arguments = Samples<void params>::Make();                                             \
                       auto object = camera.getter();                                                             \
                       std::apply([&](auto&... values) { (void)object->name(values...); }, arguments);           \
                   }},

// The list files expand VYN_MEMBER and VYN_CUSTOM into table entries. VYN_EVENT expands to
// nothing, so events get no rows. Each new set of the three definitions follows an include of
// EndMembers.h.
const std::vector<Member<VantorMPCamera>>& TwoHeadMembers()
{
    // Built once on the first call and shared by both two-head tests. The Frames and LiveWindow
    // entries call GetSecondaryVideoSource anew on every run and then call the member on the
    // object it returns.
    static const std::vector<Member<VantorMPCamera>> members{
#define VYN_MEMBER(target, ret, name, params, args) VYN_TABLE_ENTRY(VantorMPCamera, "", name, params)
#define VYN_CUSTOM(ret, name, params, args) VYN_TABLE_ENTRY(VantorMPCamera, "", name, params)
#define VYN_EVENT(sender, data, name)
#include "VynUSB3/lists/TwoHead.inc"
#include "VynUSB3/lists/EndMembers.h"
#define VYN_MEMBER(target, ret, name, params, args) VYN_OBJECT_ENTRY(VantorMPCamera, GetSecondaryVideoSource, name, params)
#define VYN_CUSTOM(ret, name, params, args) VYN_OBJECT_ENTRY(VantorMPCamera, GetSecondaryVideoSource, name, params)
#define VYN_EVENT(sender, data, name)
#include "VynUSB3/lists/Frames.inc"
#include "VynUSB3/lists/LiveWindow.inc"
#include "VynUSB3/lists/EndMembers.h"
    };
    return members;
}

// Members of the reduced camera from eleven lists, then those of the objects returned by
// GetTrigger, GetUserLut and GetUserConfig.
const std::vector<Member<TamoCamera>>& ReducedMembers()
{
    static const std::vector<Member<TamoCamera>> members{
#define VYN_MEMBER(target, ret, name, params, args) VYN_TABLE_ENTRY(TamoCamera, "", name, params)
#define VYN_CUSTOM(ret, name, params, args) VYN_TABLE_ENTRY(TamoCamera, "", name, params)
#define VYN_EVENT(sender, data, name)
#include "VynUSB3/lists/Connection.inc"
#include "VynUSB3/lists/Registers.inc"
#include "VynUSB3/lists/Streaming.inc"
#include "VynUSB3/lists/OverTemperature.inc"
#include "VynUSB3/lists/VideoFormat.inc"
#include "VynUSB3/lists/Frames.inc"
#include "VynUSB3/lists/LiveWindow.inc"
#include "VynUSB3/lists/Features.inc"
#include "VynUSB3/lists/FeatureInquiry.inc"
#include "VynUSB3/lists/BasicPIO.inc"
#include "VynUSB3/lists/TamoControls.inc"
#include "VynUSB3/lists/EndMembers.h"
#define VYN_MEMBER(target, ret, name, params, args) VYN_OBJECT_ENTRY(TamoCamera, GetTrigger, name, params)
#define VYN_CUSTOM(ret, name, params, args) VYN_OBJECT_ENTRY(TamoCamera, GetTrigger, name, params)
#define VYN_EVENT(sender, data, name)
#include "VynUSB3/lists/BasicTrigger.inc"
#include "VynUSB3/lists/EndMembers.h"
#define VYN_MEMBER(target, ret, name, params, args) VYN_OBJECT_ENTRY(TamoCamera, GetUserLut, name, params)
#define VYN_CUSTOM(ret, name, params, args) VYN_OBJECT_ENTRY(TamoCamera, GetUserLut, name, params)
#define VYN_EVENT(sender, data, name)
#include "VynUSB3/lists/UserLut.inc"
#include "VynUSB3/lists/EndMembers.h"
#define VYN_MEMBER(target, ret, name, params, args) VYN_OBJECT_ENTRY(TamoCamera, GetUserConfig, name, params)
#define VYN_CUSTOM(ret, name, params, args) VYN_OBJECT_ENTRY(TamoCamera, GetUserConfig, name, params)
#define VYN_EVENT(sender, data, name)
#include "VynUSB3/lists/UserConfig.inc"
#include "VynUSB3/lists/Flash.inc"
#include "VynUSB3/lists/XmlFile.inc"
#include "VynUSB3/lists/EndMembers.h"
    };
    return members;
}

// What a call raised, if anything: "public: ...", "" or the foreign kind.
template <class Camera>
std::string Outcome(const Member<Camera>& member, Camera& camera)
{
    try {
        // Runs the member once. Which catch clause takes the exception decides the prefix of the
        // returned text.
        member.call(camera);
    } catch (const VynUSB3::Exception& error) {
        // The library's own kind comes first, so its errors are reported as "public: " even if
        // VynUSB3::Exception derives from std::exception.
        return std::string("public: ") + error.what();
    } catch (const std::exception& error) {
        return std::string("foreign: ") + error.what();
    } catch (...) {
        return "foreign";
    }
    // An empty string means the member answered without raising.
    return "";
}

// Each camera class on a simulated bus without a camera of its family.
template <class Camera>
void ExpectPublicKindsOnAClosedCamera(VynUSB3::UsbBackend otherFamily, const std::vector<Member<Camera>>& members)
{
    // Selecting the other family's simulated bus leaves this camera class with nothing to open.
    // The two-head list runs on SimulatedReduced and the reduced list on SimulatedTwoHead.
    VynUSB3::SelectUsbBackend(otherFamily);
    {
        // The inner scope destroys the camera before the default backend is restored.
        Camera camera;
        ASSERT_TRUE(camera.GetCameraList().empty());
        camera.Close(); // ends the frame fetches: a burst answers at once
        for (const auto& member : members) {
            const std::string outcome = Outcome(member, camera);
            // rfind(prefix, 0) == 0 is a prefix test: it only searches from position 0.
            EXPECT_TRUE(outcome.empty() || outcome.rfind("public: ", 0) == 0) << member.name << ": " << outcome;
        }
        // Any answer would pass the loop, so this fixes one exact message as proof that the camera
        // really is unconnected.
        EXPECT_EQ(Outcome(Member<Camera>{"GetName", [](Camera& c) { c.GetName(); }}, camera),
                  "public: Camera not connected.");
    }
    // Later suites expect the default simulated camera back.
    VynUSB3::SelectUsbBackend(VynUSB3::UsbBackend::Simulated);
}

template <class Camera>
void ExpectTheDisposalErrorFromEveryMember(const std::vector<Member<Camera>>& members)
{
    // The camera is disposed without ever being opened, on whatever backend is current.
    Camera camera;
    camera.Dispose();
    // Object entries call their getter after Dispose, so the error may come from the getter
    // itself. Either way the message must match exactly.
    for (const auto& member : members)
        EXPECT_EQ(Outcome(member, camera), "public: The camera object has been disposed.") << member.name;
}

TEST(HostModelMemberTable, EveryTwoHeadMemberAnswersOrRaisesAPublicKindOnAClosedCamera)
{
    ExpectPublicKindsOnAClosedCamera(VynUSB3::UsbBackend::SimulatedReduced, TwoHeadMembers());
}

TEST(HostModelMemberTable, EveryReducedCameraMemberAnswersOrRaisesAPublicKindOnAClosedCamera)
{
    ExpectPublicKindsOnAClosedCamera(VynUSB3::UsbBackend::SimulatedTwoHead, ReducedMembers());
}

TEST(HostModelMemberTable, EveryMemberOfADisposedTwoHeadCameraRaisesTheDisposalError)
{
    ExpectTheDisposalErrorFromEveryMember(TwoHeadMembers());
}

TEST(HostModelMemberTable, EveryMemberOfADisposedReducedCameraRaisesTheDisposalError)
{
    ExpectTheDisposalErrorFromEveryMember(ReducedMembers());
}

// Objects kept from before the disposal refuse as well.
TEST(HostModelMemberTable, ObjectsKeptPastTheDisposalRaiseTheDisposalError)
{
    // Each lambda captures a copy of a returned pointer, which keeps the object usable after its
    // camera goes out of scope.
    std::vector<std::function<void()>> kept;
    {
        VantorMPCamera twoHead;
        const auto head1 = twoHead.GetSecondaryVideoSource();
        twoHead.Dispose();
        kept.emplace_back([head1] { head1->GetImagePtr(false); });
        kept.emplace_back([head1] { head1->OverlayRefresh(); });
    }
    {
        TamoCamera reduced;
        const auto trigger = reduced.GetTrigger();
        const auto config = reduced.GetUserConfig();
        reduced.Dispose();
        kept.emplace_back([trigger] { trigger->SetSource(VynUSB3::TriggerSource::Software); });
        kept.emplace_back([config] { config->Save(); });
    }
    // A call that answers is recorded as a failure. An exception of any other type escapes the try
    // block and fails the test as uncaught.
    for (size_t i = 0; i < kept.size(); ++i) {
        try {
            kept[i]();
            ADD_FAILURE() << "kept object " << i << " answered";
        } catch (const VynUSB3::InvalidOperationException& error) {
            EXPECT_STREQ(error.what(), "The camera object has been disposed.") << "kept object " << i;
        }
    }
}

} // namespace
