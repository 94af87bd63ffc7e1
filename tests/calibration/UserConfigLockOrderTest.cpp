// A user-set load refreshes the camera, which takes the camera-list mutex:
// it must not deadlock against another thread that opens, closes and lists
// cameras meanwhile.

#include "FlashRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace VynFlashTest;

TEST(UserConfigLockOrder, LoadAgainstOpenCloseAndListingOnAnotherThread)
{
    FlashCamera rig;
    // The camera answers busy once after each load, with no delay, so loads stay quick and many of
    // them race the opener in 1.5 s.
    rig.sim.GetUserSets()->SetBusyAfterLoad(1, std::chrono::milliseconds(0));
    rig.rig.Add(Sim::CameraModel::ForFullOpen(11, L"SIM00002"));
    auto other = rig.rig.Make();
    other->GetDevice().GetRegistry().GetHotplugManager().Flush();

    // Both threads run to the same deadline: one opens, lists and closes the second camera while
    // this one loads user sets on the first.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    std::atomic<uint32_t> loads{0}, opens{0};
    std::thread opener([&] {
        while (std::chrono::steady_clock::now() < end) {
            other->GetDevice().SetCamera(1);
            other->GetDevice().GetCameraList();
            rig.camera->GetDevice().GetCameraList();
            rig.camera->GetDevice().IsBusy(0);
            other->GetDevice().Close();
            ++opens;
        }
    });
    while (std::chrono::steady_clock::now() < end) {
        rig.camera->GetUserConfig().Load(static_cast<uint16_t>(loads.load() % 2));
        ++loads;
    }
    opener.join();
    EXPECT_GT(loads.load(), 0u);
    EXPECT_GT(opens.load(), 0u);
    // The simulated camera counted one load per call, so no load was lost or repeated under the
    // race.
    EXPECT_EQ(rig.sim.GetUserSets()->GetLoads(), loads.load());
}
