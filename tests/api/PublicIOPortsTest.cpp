// The kept port list through the public facade when a later open brings
// fewer ports: two simulated cameras on one bus, one with four ports and one
// with two, opened in turn by one facade.
#include "VynUSB3/Exceptions.h"
#include "VynUSB3/GenericCamera.h"
#include "api/FacadeState.h"
#include "cameras/GenericCamera.h"
#include "sim/Camera.h"
#include "sim/CameraModel.h"
#include "sim/PIOModel.h"
#include "sim/SimBus.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace VynTest {
namespace {

// The public facade over an internal camera the test builds.

class PortsFacade : public VynUSB3::GenericCamera {
public:
    explicit PortsFacade(std::unique_ptr<VynUSB3::Detail::InternalCamera> internal)
        : VynUSB3::GenericCamera(std::move(internal))
    {
    }
};

CVynUSB3::Sim::CameraModel WithPorts(const std::wstring& serial, size_t ports)
{
    CVynUSB3::Sim::CameraModel model = CVynUSB3::Sim::CameraModel::ForFullOpen(11, serial);
    model.pio->ports.resize(ports);
    return model;
}

class KeptPorts : public ::testing::Test {
protected:
    KeptPorts()
    {
        four->PlugInto(bus);
        two->PlugInto(bus);
        bus->FlushNotifications();
        auto internal = std::make_unique<VynUSB3::Detail::InternalCamera>();
        internal->camera = std::make_unique<CVynUSB3::GenericCamera>(bus);
        camera = std::make_unique<PortsFacade>(std::move(internal));
    }

    // Opens the camera of that serial number.
    void Open(const std::string& serial)
    {
        const std::vector<std::string> list = camera->GetCameraList();
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i].find(serial) != std::string::npos) {
                camera->SetCamera(static_cast<int32_t>(i));
                return;
            }
        }
        FAIL() << serial << " not listed";
    }

    std::shared_ptr<CVynUSB3::Sim::SimBus> bus = std::make_shared<CVynUSB3::Sim::SimBus>();
    std::shared_ptr<CVynUSB3::Sim::Camera> four = std::make_shared<CVynUSB3::Sim::Camera>(WithPorts(L"FOUR0001", 4));
    std::shared_ptr<CVynUSB3::Sim::Camera> two = std::make_shared<CVynUSB3::Sim::Camera>(WithPorts(L"TWO00001", 2));
    std::unique_ptr<PortsFacade> camera;
};

// The list is never rebuilt: the ports the new camera still has work on it,
// the others refuse every member, the index too, without reaching the
// released port.
TEST_F(KeptPorts, APortThatALaterOpenReleasedRefusesEveryCallWithAClearError)
{
    Open("FOUR0001");
    const auto ports = camera->GetPIOPorts();
    ASSERT_EQ(ports.size(), 4u);
    Open("TWO00001");
    EXPECT_EQ(camera->GetPIOPorts(), ports);

    ports[1]->SetDirection(VynUSB3::IODirection::Output);
    EXPECT_EQ(two->GetPIO()->GetConfiguration(1) >> 31, 1u);
    const uint64_t before = two->GetLog().GetCount();
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { ports[2]->GetIndex(); }, [&] { ports[3]->GetDirection(); },
             [&] { ports[3]->SetValue(true); }, [&] { ports[2]->GetDebounceTimeUnitInfo(); }}) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const VynUSB3::InvalidOperationException& error) {
            EXPECT_STREQ(error.what(), "This I/O port is no longer part of the camera.");
        }
    }
    EXPECT_EQ(two->GetLog().GetCount(), before);

    // Back on the first camera its two other ports are new objects inside:
    // the kept ones stay released.
    Open("FOUR0001");
    EXPECT_THROW(ports[3]->GetIndex(), VynUSB3::InvalidOperationException);
    EXPECT_EQ(ports[0]->GetIndex(), 0u);
}

} // namespace
} // namespace VynTest
