/*
 * Checks how PartialScanDescriptor::ChangeGuard batches format-change notifications. Guards nest
 * per thread, and the camera is told once, when the outermost guard closes, and only if a setter
 * changed something. A setter that throws and a notification handler that throws must both leave
 * no guard open and no change mark behind. The fixture builds a ModeCamera with one rich mode;
 * `mode` refers to its current descriptor, and `formatChanges` counts the notifications it
 * receives.
 */
#include "ModeCamera.h"

#include "core/Exception.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace VynVideoTest;

using Guard = PartialScanDescriptor::ChangeGuard;

class ChangeGuard : public testing::Test {
protected:
    // `mode` is bound to the camera's current descriptor, so `camera` must be constructed first;
    // member order guarantees this.
    ChangeGuard() : camera(OneMode(RichMode()), RichPeripherals()), mode(camera.Current()) {}

    ModeCamera camera;
    PartialScanDescriptor& mode;
};

TEST_F(ChangeGuard, NestedChangesNotifyOnceWhenTheOutermostGuardCloses)
{
    {
        Guard outer(mode);
        mode.SetImageSize({1024, 512});
        mode.SetColorCoding(ColorCoding(ColorCoding::Mono16));
        // Both setters ran inside the outer guard, so neither has notified yet.
        EXPECT_EQ(camera.formatChanges, 0);
    }
    EXPECT_EQ(camera.formatChanges, 1);
    // Closing the outermost guard clears the mark and leaves no guard open on this thread.
    EXPECT_FALSE(mode.HasChangeMark());
    EXPECT_EQ(Guard::OpenOnThisThread(), 0);
}

TEST_F(ChangeGuard, ASetterThatChangesNothingNotifiesNothing)
{
    // These are the mode's existing size and coding, so they cause no notification outside a guard
    // either.
    mode.SetImageSize({2048, 1088});
    mode.SetColorCoding(ColorCoding(ColorCoding::Mono8));
    {
        Guard outer(mode);
        mode.SetImageStartX(0);
    }
    EXPECT_EQ(camera.formatChanges, 0);
}

TEST_F(ChangeGuard, ARefusedSetterClosesItsGuard)
{
    // 1000 by 500 is refused with an ArgumentException. The guard the setter opened must still
    // close, or later changes would stay buffered.
    EXPECT_THROW(mode.SetImageSize({1000, 500}), ArgumentException);
    EXPECT_EQ(Guard::OpenOnThisThread(), 0);
    mode.SetImageSize({1024, 512});
    // A single notification shows that the refused call left nothing pending.
    EXPECT_EQ(camera.formatChanges, 1);
}

TEST_F(ChangeGuard, AFailingNotificationNeverLeavesTheGuard)
{
    // The hook throws on every notification; the setter must swallow this and still close its
    // guard and clear the mark.
    camera.controller.SetFormatChangedHook(
        std::make_unique<FunctionRunnable>([] { throw InvalidOperationException(L"handler failed"); }));
    EXPECT_NO_THROW(mode.SetImageSize({1024, 512}));
    EXPECT_EQ(Guard::OpenOnThisThread(), 0);
    EXPECT_FALSE(mode.HasChangeMark());
    // With a counting hook restored, the next change is notified normally, which proves the
    // earlier failure left no state behind.
    camera.controller.SetFormatChangedHook(std::make_unique<FunctionRunnable>([this] { ++camera.formatChanges; }));
    mode.SetImageSize({512, 256});
    EXPECT_EQ(camera.formatChanges, 1);
}

// Two cameras changed on two threads at once: each thread's setters nest
// only with its own, so each camera reports every one of its changes.
TEST(ChangeGuardThreads, EachThreadNotifiesItsOwnCameraOfEveryChange)
{
    ModeCamera first(OneMode(RichMode()), RichPeripherals());
    ModeCamera second(OneMode(RichMode()), RichPeripherals());
    // The sizes alternate starting from 1024 by 512, which differs from the mode's starting size,
    // so each of the 40 calls is a real change.
    constexpr int kChanges = 40;
    const auto toggle = [](ModeCamera& camera) {
        PartialScanDescriptor& mode = camera.Current();
        for (int i = 0; i < kChanges; ++i)
            mode.SetImageSize(i % 2 == 0 ? ImagePair{1024, 512} : ImagePair{512, 256});
    };
    // Both threads set sizes at the same time; a guard shared across threads would merge changes
    // and leave one count below 40.
    std::thread other([&] { toggle(second); });
    toggle(first);
    other.join();
    EXPECT_EQ(first.formatChanges, kChanges);
    EXPECT_EQ(second.formatChanges, kChanges);
}

} // namespace
