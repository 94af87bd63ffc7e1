// The device members' forwarders on a spy part: every error kind of the
// library that one of them meets reaches the host as its public kind, with
// the message and the argument name; and the over-temperature event of the
// camera reaches the facade's handlers.
#include "api/FacadeState.h"
#include "api/Forwarding.h"
#include "api/PublicDeviceConversions.h"
#include "api/UsbBackendChoice.h"

#include "VynUSB3/Exceptions.h"
#include "VynUSB3/GenericCamera.h"
#include "cameras/GenericCamera.h"
#include "core/Exception.h"
#include "device/Device.h"
#include "device/ISOController.h"
#include "sim/Camera.h"
#include "sim/CameraModel.h"
#include "sim/DeviceRegisters.h"
#include "sim/RegisterSpace.h"
#include "sim/SimBus.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace VynUSB3 {
namespace {

using InternalDevice = CVynUSB3::Device;
using InternalStreaming = CVynUSB3::ISOController;

// Stands for the device and the streaming controller: each listed operation
// has the internal one's result type and raises what `raise` raises.
struct SpyPart {
    // Called first by every spy operation; each test case sets it to throw one error kind.
    std::function<void()> raise;

// For each listed member, declares a template method with the internal member's name. Its return
// type is deduced from calling that member on the alias that pastes the target onto Internal, so
// the spy accepts only arguments the internal member accepts. The body never returns: if raise
// throws nothing, a logic_error is thrown, and its type matches no expected case.
#define VYN_MEMBER(target, ret, name, params, args)                                                                \
    template <class... A>                                                                                          \
    auto name(A&&... arguments)->decltype(std::declval<Internal##target&>().name(std::forward<A>(arguments)...))   \
    {                                                                                                              \
        raise();                                                                                                   \
        throw std::logic_error("the spy raised nothing");                                                          \
    }
// Custom members and events add nothing to the spy.
#define VYN_CUSTOM(ret, name, params, args)
#define VYN_EVENT(sender, data, name)
#include "VynUSB3/lists/Registers.inc"
#include "VynUSB3/lists/Streaming.inc"
#include "VynUSB3/lists/OverTemperature.inc"
#include "VynUSB3/lists/EndMembers.h"
};

// Both target lookups below return this one part, so device members and streaming members raise
// the same error.
struct SpyState {
    SpyPart part;
};

SpyPart& TargetDevice(SpyState& state)
{
    return state.part;
}
SpyPart& TargetStreaming(SpyState& state)
{
    return state.part;
}

// The forwarded members of the lists, made as the camera facade makes them.
class SpyFacade {
public:
    // Keeps a pointer to the state, so the state must outlive the facade.
    explicit SpyFacade(SpyState& state) : state_(&state) {}

#include "VynUSB3/lists/PlainMembers.h"
#undef VYN_CUSTOM
#define VYN_CUSTOM(ret, name, params, args)
#include "VynUSB3/lists/Registers.inc"
#include "VynUSB3/lists/Streaming.inc"
#include "VynUSB3/lists/OverTemperature.inc"
#include "VynUSB3/lists/EndMembers.h"

private:
    SpyState* state_;
};

// Defines the forwarders declared inside SpyFacade with the library's own forwarding macro, so the
// error translation tested is the one the real facade uses.
#define VYN_MEMBER(target, ret, name, params, args) VYN_FORWARD_MEMBER(SpyFacade, target, ret, name, params, args)
#define VYN_CUSTOM(ret, name, params, args)
#define VYN_EVENT(sender, data, name)
#include "VynUSB3/lists/Registers.inc"
#include "VynUSB3/lists/Streaming.inc"
#include "VynUSB3/lists/OverTemperature.inc"
#include "VynUSB3/lists/EndMembers.h"

// A listed member's name, used in failure messages, and a call that invokes it on a spy facade.
struct Member {
    const char* name;
    std::function<void(SpyFacade&)> call;
};

// Turns a parameter list written as (T1, T2) into a tuple of value-initialized arguments. Writing
// "void params" forms the function type that the specialization matches.
template <class Signature>
struct Samples;
template <class... Params>
struct Samples<void(Params...)> {
    // Decay removes references and const so the values can be stored; for example, a const
    // std::vector<uint32_t>& parameter becomes an empty std::vector<uint32_t>.
    static auto Make() { return std::tuple<std::decay_t<Params>...>{}; }
};

const std::vector<Member>& Members()
{
// One entry per listed member. std::apply passes the tuple's elements as lvalues, and the cast to
// void drops whatever the forwarder returns.
#define VYN_MEMBER(target, ret, name, params, args)                                                                \
    Member{#name, [](SpyFacade& facade) {                                                                         \
               auto arguments = Samples<void params>::Make();                                                     \
               std::apply([&](auto&... values) { (void)facade.name(values...); }, arguments);                    \
           }},
#define VYN_CUSTOM(ret, name, params, args)
#define VYN_EVENT(sender, data, name)
    // A function-local static, built once on the first call and shared by every test case.
    static const std::vector<Member> members{
#include "VynUSB3/lists/Registers.inc"
#include "VynUSB3/lists/Streaming.inc"
#include "VynUSB3/lists/OverTemperature.inc"
    };
#include "VynUSB3/lists/EndMembers.h"
    return members;
}

// What reached the host: its exact type, message and parameter name.
struct Raised {
    std::string type;
    std::string message;
    std::string paramName;
};

// ArgumentException is caught first so its parameter name is kept. typeid on the caught reference
// gives the exception's dynamic type, so the exact public class is compared. Throws that do not
// derive from std::exception escape and fail the test.
Raised Outcome(const Member& member, SpyFacade& facade)
{
    try {
        member.call(facade);
    } catch (const ArgumentException& error) {
        return {typeid(error).name(), error.what(), error.ParamName()};
    } catch (const std::exception& error) {
        return {typeid(error).name(), error.what(), ""};
    }
    return {"nothing", "", ""};
}

// The same typeid name string that Outcome records, so expected and actual types compare as
// strings.
template <class T>
std::string TypeName()
{
    return typeid(T).name();
}

TEST(PublicDeviceMembers, EachInternalKindReachesTheHostAsItsPublicKindThroughEveryForwarder)
{
    struct Case {
        const char* kind;
        std::function<void()> raise;
        Raised expected;
    };
    // Transfer, XML and root errors have no public kind of their own and must arrive as
    // VynException. std::bad_alloc must arrive as OutOfMemoryException with its default message,
    // and the out-of-range message must name the argument twice.
    const Case cases[] = {
        {"video mode", [] { throw CVynUSB3::VideoModeException(L"Bad mode."); },
         {TypeName<VideoModeException>(), "Bad mode.", ""}},
        {"out of range", [] { throw CVynUSB3::ArgumentOutOfRangeException(L"XferPeriods"); },
         {TypeName<ArgumentOutOfRangeException>(), "Invalid value for argument XferPeriods: Argument XferPeriods out of range.", "XferPeriods"}},
        {"argument", [] { throw CVynUSB3::ArgumentException(L"values", L"Too many."); },
         {TypeName<ArgumentException>(), "Invalid value for argument values: Too many.", "values"}},
        {"invalid operation", [] { throw CVynUSB3::InvalidOperationException(L"Bandwidth limit unavailable."); },
         {TypeName<InvalidOperationException>(), "Bandwidth limit unavailable.", ""}},
        {"allocation", [] { throw std::bad_alloc(); },
         {TypeName<OutOfMemoryException>(), OutOfMemoryException().what(), ""}},
        {"out of memory", [] { throw CVynUSB3::OutOfMemoryException(); },
         {TypeName<OutOfMemoryException>(), "Out of memory.", ""}},
        {"low speed", [] { throw CVynUSB3::LowSpeedException(L"SuperSpeed unavailable."); },
         {TypeName<LowSpeedException>(), "SuperSpeed unavailable.", ""}},
        {"time-out", [] { throw CVynUSB3::TimeoutException(L"Late."); }, {TypeName<TimeoutException>(), "Late.", ""}},
        {"acquisition thread", [] { throw CVynUSB3::AcqThreadException(L"Error starting iso thread."); },
         {TypeName<AcqThreadException>(), "Error starting iso thread.", ""}},
        {"not implemented", [] { throw CVynUSB3::NotImplementedException(L"Not here."); },
         {TypeName<NotImplementedException>(), "Not here.", ""}},
        {"transfer", [] { throw CVynUSB3::XFerException(L"Error reading at offset 0xF0F00F38 (RCode = 7).", 7); },
         {TypeName<VynException>(), "Error reading at offset 0xF0F00F38 (RCode = 7).", ""}},
        {"xml", [] { throw CVynUSB3::Xml::XmlException(L"Error parsing XML element."); },
         {TypeName<VynException>(), "Error parsing XML element.", ""}},
        {"the root", [] { throw CVynUSB3::Exception(L"Plain."); }, {TypeName<VynException>(), "Plain.", ""}},
    };
    SpyState state;
    SpyFacade facade(state);
    for (const Case& c : cases) {
        // Sets the raise function before any member is called, so every member in this pass meets
        // the same error.
        state.part.raise = c.raise;
        for (const Member& member : Members()) {
            const Raised raised = Outcome(member, facade);
            EXPECT_EQ(raised.type, c.expected.type) << c.kind << " through " << member.name;
            EXPECT_EQ(raised.message, c.expected.message) << c.kind << " through " << member.name;
            EXPECT_EQ(raised.paramName, c.expected.paramName) << c.kind << " through " << member.name;
        }
    }
}

// A facade over a camera of the test's own simulated bus.
class OwnBusCamera : public GenericCamera {
public:
    explicit OwnBusCamera(std::shared_ptr<CVynUSB3::Platform::UsbBackend> backend) : GenericCamera(Make(backend)) {}

private:
    // Static because it runs in the base's initializer, before the facade object exists; it builds
    // the internal camera on the given backend.
    static std::unique_ptr<Detail::InternalCamera> Make(std::shared_ptr<CVynUSB3::Platform::UsbBackend> backend)
    {
        auto internal = std::make_unique<Detail::InternalCamera>();
        internal->camera = std::make_unique<CVynUSB3::GenericCamera>(std::move(backend));
        return internal;
    }
};

// The camera's status goes to Warning while the monitor runs: the facade's
// handlers hear it, with the facade as the sender, and read the new status.
TEST(PublicDeviceMembers, AnOverTemperatureChangeReachesTheFacadesHandlers)
{
    CVynUSB3::ChosenUsbBackend chosen = CVynUSB3::ChooseUsbBackend("sim", CVynUSB3::DefaultSimulatedCamera());
    static_cast<CVynUSB3::Sim::SimBus&>(*chosen.backend).FlushNotifications();
    // The status register, counting the monitor's reads.
    std::atomic<int> reads{0};
    // Replaces the status register with a read-only one holding 0. Its read hook counts each read
    // and returns the stored value unchanged.
    CVynUSB3::Sim::RegisterDefinition status{0, CVynUSB3::Sim::RegisterAccess::ReadOnly};
    status.onRead = [&](CVynUSB3::Sim::RegisterSpace&, uint32_t stored) {
        ++reads;
        return stored;
    };
    CVynUSB3::Sim::RegisterSpace& registers = chosen.simulatedCamera->GetRegisters();
    registers.Define(CVynUSB3::Sim::CameraRegister::OverTemperatureStatus, std::move(status));
    OwnBusCamera camera(chosen.backend);
    camera.SetCamera(0);
    std::atomic<int> calls{0};
    std::atomic<Interfaces::IDevice*> sender{nullptr};
    std::atomic<OverTemperatureStatus> heard{OverTemperatureStatus::Normal};
    // The handler records the sender and reads the status through the facade from inside the
    // handler, so the check below shows the new value is visible when the event fires.
    camera.OverTemperatureStatusChanged().Add([&](Interfaces::IDevice& from, const EventArgs&) {
        sender = &from;
        heard = camera.GetOverTemperatureStatus();
        ++calls;
    });
    camera.SetOverTemperatureMonitorEnable(true);
    // Changed only after the monitor's first read, which raises nothing.
    ASSERT_TRUE(VynTestSupport::WaitUntil([&] { return reads.load() > 0; }, std::chrono::seconds(5)));
    // Poke changes the stored value despite the register being read-only; the test expects 2 to be
    // read back as Warning.
    registers.Poke(CVynUSB3::Sim::CameraRegister::OverTemperatureStatus, 2);
    ASSERT_TRUE(VynTestSupport::WaitUntil([&] { return calls.load() > 0; }, std::chrono::seconds(15)));
    EXPECT_EQ(sender.load(), static_cast<Interfaces::IDevice*>(&camera));
    EXPECT_EQ(heard.load(), OverTemperatureStatus::Warning);
    // Stops the monitor before Dispose, so no further reads or events run while the camera is torn
    // down.
    camera.SetOverTemperatureMonitorEnable(false);
    camera.Dispose();
}

// Catches only Error and returns its message and parameter name; other exception types escape. A
// call that does not throw returns "nothing raised".
template <class Error, class Call>
std::pair<std::string, std::string> Refusal(Call call)
{
    try {
        call();
    } catch (const Error& error) {
        return {error.what(), error.ParamName()};
    }
    return {"nothing raised", ""};
}

// A camera with bandwidth-limit registers for two ports, holding 32 and 16.
TEST(PublicDeviceMembers, BandwidthLimitsTravelAsVectorsWithTheirUnit)
{
    CVynUSB3::Sim::CameraModel model = CVynUSB3::DefaultSimulatedCamera();
    // Sets the bandwidth-limit capability bit and a port capacity field of 1; the refusal message
    // below reports one active port.
    model.capabilityInquiry |= CVynUSB3::ISOController::kBandwidthLimitAvailableBit;
    model.portCapacityField = 1;
    CVynUSB3::ChosenUsbBackend chosen = CVynUSB3::ChooseUsbBackend("sim", model);
    CVynUSB3::Sim::RegisterSpace& registers = chosen.simulatedCamera->GetRegisters();
    constexpr uint32_t kLimits = CVynUSB3::ISOController::kBandwidthLimitRegister;
    // Each port's limit register is defined before the camera opens, at kLimits and 4 bytes after
    // it, holding 32 and 16.
    registers.Define(kLimits, {32});
    registers.Define(kLimits + 4, {16});
    static_cast<CVynUSB3::Sim::SimBus&>(*chosen.backend).FlushNotifications();
    OwnBusCamera camera(chosen.backend);
    camera.SetCamera(0);

    ASSERT_TRUE(camera.GetBandwidthLimitsAvailable());
    EXPECT_EQ(camera.GetBandwidthLimits(), (std::vector<uint32_t>{32, 16}));
    // Base 2 with exponent 10 gives a Factor of 1024 and a Multiplier of 1, so the unit prints as
    // "1 KiB".
    const UnitInfo unit = camera.GetBandwidthLimitUnitInfo();
    EXPECT_EQ(unit.Base, 2);
    EXPECT_EQ(unit.Exponent, 10);
    EXPECT_EQ(unit.Multiplier, 1.0f);
    EXPECT_EQ(unit.Factor, 1024.0);
    EXPECT_EQ(unit.Unit, "B");
    EXPECT_EQ(unit.ToString(), "1 KiB");

    const std::vector<uint32_t> allowed = camera.GetAllowedBandwidthLimits();
    ASSERT_GE(allowed.size(), 2u);
    // Uses the first and last allowed values, which must differ in position because the list holds
    // at least two.
    camera.SetBandwidthLimits({allowed.front(), allowed.back()});
    EXPECT_EQ(camera.GetBandwidthLimits(), (std::vector<uint32_t>{allowed.front(), allowed.back()}));
    // Only the low 16 bits of each register are compared with the limit written for that port.
    EXPECT_EQ(registers.Peek(kLimits) & 0xFFFF, allowed.front());
    EXPECT_EQ(registers.Peek(kLimits + 4) & 0xFFFF, allowed.back());

    // An empty vector is shorter than the number of active ports and is refused with the parameter
    // name "values".
    EXPECT_EQ(Refusal<ArgumentException>([&] { camera.SetBandwidthLimits({}); }),
              (std::pair<std::string, std::string>{
                  "Invalid value for argument values: Array length cannot be lower than the number of active USB "
                  "ports (1).",
                  "values"}));
    // A value one above the first allowed one is refused, and the parameter name reported is
    // "BandwidthLimit" rather than "values".
    EXPECT_EQ(Refusal<ArgumentException>([&] { camera.SetBandwidthLimits({allowed.front() + 1}); }).second,
              "BandwidthLimit");
    // Neither refused call changed the stored limits.
    EXPECT_EQ(camera.GetBandwidthLimits(), (std::vector<uint32_t>{allowed.front(), allowed.back()}));
}

} // namespace
} // namespace VynUSB3
