// The family classes: the code each stores, the marker interfaces it
// answers to, and which cameras it lists.

#include "CameraRig.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace VynCamerasTest;

namespace {

// The marker interfaces an object answers to, by name.
std::vector<std::string> KindsOf(GenericCamera& camera)
{
    std::vector<std::string> kinds;
    // Casting through the IGenericCamera pointer makes each dynamic_cast test the object's full
    // type against the marker interface.
    IGenericCamera* object = &camera;
    // Names are added in the fixed order of the checks below, so each expected list follows that
    // order.
    const auto note = [&](const char* name, bool is) {
        if (is)
            kinds.emplace_back(name);
    };
    note("Matrix", dynamic_cast<IMatrixCamera*>(object) != nullptr);
    note("Linear", dynamic_cast<ILinearCamera*>(object) != nullptr);
    note("Sulin", dynamic_cast<ISulinCamera*>(object) != nullptr);
    note("Vantor", dynamic_cast<IVantorCamera*>(object) != nullptr);
    note("VantorProf", dynamic_cast<IVantorProfCamera*>(object) != nullptr);
    note("VantorMP", dynamic_cast<IVantorMPCamera*>(object) != nullptr);
    note("Zelt", dynamic_cast<IZeltCamera*>(object) != nullptr);
    note("ZeltProf", dynamic_cast<IZeltProfCamera*>(object) != nullptr);
    note("Pexo", dynamic_cast<IPexoCamera*>(object) != nullptr);
    return kinds;
}

std::vector<std::string> ListOf(GenericCamera& camera)
{
    std::vector<std::string> names;
    // Each list entry is converted to UTF-8 to compare with the expected names.
    for (const String& entry : camera.GetDevice().GetCameraList())
        names.push_back(entry.ToUtf8());
    return names;
}

} // namespace

TEST(CameraFamilies, EachClassStoresItsCodeAndAnswersToItsMarkers)
{
    SimulatedCameras rig;
    struct Case {
        const char* name;
        std::function<std::unique_ptr<GenericCamera>()> make;
        uint32_t code;
        std::vector<std::string> kinds;
    };
    // A family class also answers to the markers of the families it belongs to: VantorProf is a
    // Matrix and a Vantor as well, while Generic answers to none.
    const Case cases[] = {
        {"Generic", [&] { return rig.Make<GenericCamera>(); }, 1, {}},
        {"Matrix", [&] { return rig.Make<MatrixCamera>(); }, 2, {"Matrix"}},
        {"Linear", [&] { return rig.Make<LinearCamera>(); }, 3, {"Linear"}},
        {"Sulin", [&] { return rig.Make<SulinCamera>(); }, 7, {"Linear", "Sulin"}},
        {"Vantor", [&] { return rig.Make<VantorCamera>(); }, 8, {"Matrix", "Vantor"}},
        {"VantorProf", [&] { return rig.Make<VantorProfCamera>(); }, 9, {"Matrix", "Vantor", "VantorProf"}},
        {"VantorMP", [&] { return rig.Make<VantorMPCamera>(); }, 10, {"Matrix", "Vantor", "VantorMP"}},
        {"Zelt", [&] { return rig.Make<ZeltCamera>(); }, 11, {"Matrix", "Zelt"}},
        {"ZeltProf", [&] { return rig.Make<ZeltProfCamera>(); }, 12, {"Matrix", "Zelt", "ZeltProf"}},
        {"Pexo", [&] { return rig.Make<PexoCamera>(); }, 13, {"Matrix", "Pexo"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<GenericCamera> camera = c.make();
        // The code must agree between the camera object and its device.
        EXPECT_EQ(camera->GetFamilyCode(), c.code);
        EXPECT_EQ(camera->GetDevice().GetFamilyCode(), c.code);
        EXPECT_EQ(KindsOf(*camera), c.kinds);
    }
}

// Matrix lists only its member families' cameras; Generic lists the matrix
// and the linear cameras, in the list's order.
TEST(CameraFamilies, EachClassListsItsFamilysCamerasInListOrder)
{
    SimulatedCameras rig;
    // The families are plugged in this order; family 26 appears in none of the three lists, and
    // the lists keep plug order, so 13 comes before 12.
    for (uint32_t family : {7u, 11u, 13u, 26u, 12u})
        rig.Add(Sim::CameraModel::ForFullOpen(family, L"SN" + std::to_wstring(family)));
    auto matrix = rig.Make<MatrixCamera>();
    auto generic = rig.Make<GenericCamera>();
    auto linear = rig.Make<LinearCamera>();
    // Matrix keeps 11, 13 and 12, the Zelt, Pexo and ZeltProf codes from the test above, and drops
    // 7, the Sulin code, which is a Linear family.
    EXPECT_EQ(ListOf(*matrix), (std::vector<std::string>{"SIM-F11 s/n SN11", "SIM-F13 s/n SN13", "SIM-F12 s/n SN12"}));
    EXPECT_EQ(ListOf(*generic), (std::vector<std::string>{"SIM-F7 s/n SN7", "SIM-F11 s/n SN11", "SIM-F13 s/n SN13",
                                                          "SIM-F12 s/n SN12"}));
    EXPECT_EQ(ListOf(*linear), (std::vector<std::string>{"SIM-F7 s/n SN7"}));

    // Opening by index picks the family's own entry.
    matrix->GetDevice().SetCamera(1);
    // Index 1 counts within the matrix list (SN11, then SN13), so it opens SN13 and not SN11, the
    // second camera on the bus.
    EXPECT_EQ(matrix->GetDevice().GetSerialNumber().ToUtf8(), "SN13");
}
