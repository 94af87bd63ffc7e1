// Every member of the operation lists, run from the lists themselves: each
// reaches its internal operation through the one translation, so it answers
// or raises a public error kind, never another one; after disposal each
// raises the disposal error instead of reaching the camera.
#include "VynUSB3/VynUSB3.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

namespace {

// The lists name the public types as the namespace VynUSB3 sees them.
using namespace VynUSB3;

// A value for each parameter type of the lists.
template <class T>
T Sample()
{
    if constexpr (std::is_same_v<T, VynUSB3::ColorCoding>)
        return VynUSB3::ColorCoding::Mono8;
    else
        return T{};
}

template <class Signature>
struct Samples;
template <class... Params>
struct Samples<void(Params...)> {
    static auto Make() { return std::tuple<std::decay_t<Params>...>{Sample<std::decay_t<Params>>()...}; }
};

struct Member {
    const char* name;
    std::function<void(VynUSB3::GenericCamera&)> call;
};

#define VYN_TABLE_ENTRY(name, params)                                                                              \
    Member{#name, [](VynUSB3::GenericCamera& camera) {                                                          \
               auto arguments = Samples<void params>::Make();                                                     \
               std::apply([&](auto&... values) { (void)camera.name(values...); }, arguments);                    \
           }},

const std::vector<Member>& Members()
{
    static const std::vector<Member> members{
#define VYN_MEMBER(target, ret, name, params, args) VYN_TABLE_ENTRY(name, params)
#define VYN_CUSTOM(ret, name, params, args) VYN_TABLE_ENTRY(name, params)
#define VYN_EVENT(sender, data, name)
#include "VynUSB3/lists/Connection.inc"
#include "VynUSB3/lists/VideoFormat.inc"
#include "VynUSB3/lists/Frames.inc"
#include "VynUSB3/lists/LiveWindow.inc"
#include "VynUSB3/lists/EndMembers.h"
    };
    return members;
}

// What a call raised, if anything: "public", "" or the foreign kind's text.
std::string Outcome(const Member& member, VynUSB3::GenericCamera& camera)
{
    try {
        member.call(camera);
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
    VynUSB3::LinearCamera camera; // no camera of its family: every call meets a closed camera
    for (const Member& member : Members()) {
        const std::string outcome = Outcome(member, camera);
        EXPECT_TRUE(outcome.empty() || outcome.rfind("public: ", 0) == 0) << member.name << ": " << outcome;
    }
    // The register-backed ones reached the device, which refused.
    EXPECT_EQ(Outcome({"GetName", [](auto& c) { c.GetName(); }}, camera), "public: Camera not connected.");
}

TEST(HostMemberTable, EveryMemberOfADisposedCameraRaisesTheDisposalError)
{
    VynUSB3::LinearCamera camera;
    camera.Dispose();
    for (const Member& member : Members())
        EXPECT_EQ(Outcome(member, camera), "public: The camera object has been disposed.") << member.name;
}

} // namespace
