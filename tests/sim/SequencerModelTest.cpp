#include "CameraLink.h"

#include "support/WaitUntil.h"

#include "sim/DeviceRegisters.h"
#include "sim/FrameStreamer.h"
#include "sim/RegisterPages.h"
#include "sim/SequencerModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

using namespace VynTest;
using namespace CVynUSB3::Sim;
namespace R = CVynUSB3::Sim::SequencerRegister;
using namespace std::chrono_literals;

namespace {

constexpr uint32_t kPages1To3 = 0x00010300;

// A camera with a sequencer of four pages, reached through the USB layer.
class SequencerLink {
public:
    explicit SequencerLink(SimSequencer config = {})
    {
        CameraModel model = CameraModel::ForFamily(5);
        model.sequencer = config;
        link = std::make_unique<CameraLink>(model);
    }

    SequencerModel& Model() { return *link->camera.GetSequencer(); }
    uint32_t Read(uint32_t offset) { return link->ReadQuadlet(Model().AddressOf(offset)); }
    void Write(uint32_t offset, uint32_t value) { ASSERT_EQ(link->WriteQuadlet(Model().AddressOf(offset), value), 0); }
    void SetStreaming(bool on) { ASSERT_EQ(link->WriteQuadlet(CameraRegister::IsoEnable, on ? 0x80000000u : 0u), 0); }
    // The pages a run of pulses leaves selected, one after each.
    std::vector<int> PagesAfter(uint32_t control, const std::vector<uint32_t>& pulses)
    {
        std::vector<int> pages;
        for (uint32_t pulse : pulses) {
            Write(R::Control, control | pulse);
            pages.push_back(static_cast<int8_t>(Read(R::Control) & 0xFF));
        }
        return pages;
    }

    std::unique_ptr<CameraLink> link;
};

} // namespace

TEST(SequencerModel, PulsesStepBetweenFirstAndLastPageWhileStreaming)
{
    const uint32_t inc = R::IncrementPulse, reset = R::ResetPulse;
    struct Case {
        const char* name;
        uint32_t control;
        bool streaming;
        std::vector<uint32_t> pulses;
        std::vector<int> pages;
    };
    const Case cases[] = {
        {"stops at the last page", R::Enabled | kPages1To3, true, {inc, inc, inc, inc}, {1, 2, 3, 3}},
        {"loops back to the first", R::Enabled | R::Loop | kPages1To3, true, {inc, inc, inc, inc}, {1, 2, 3, 1}},
        {"reset goes to the first", R::Enabled | kPages1To3, true, {inc, inc, reset, inc}, {1, 2, 1, 2}},
        {"not while stopped", R::Enabled | kPages1To3, false, {inc, reset}, {0, 0}},
        {"not while disabled", kPages1To3, true, {inc, reset}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SequencerLink camera;
        camera.SetStreaming(c.streaming);
        EXPECT_EQ(camera.PagesAfter(c.control, c.pulses), c.pages);
        EXPECT_EQ(camera.Read(R::Control) & ~0xFFu, c.control) << "the pulse bits are never stored";
        camera.SetStreaming(false);
    }
}

TEST(SequencerModel, OnlyTheSourceAWordNamesStepsThePage)
{
    SimSequencer config;
    config.increment = R::SourceWord(R::External);
    config.reset = R::SourceWord(R::FrameStart);
    SequencerLink camera(config);
    camera.SetStreaming(true);
    EXPECT_EQ(camera.PagesAfter(R::Enabled | kPages1To3, {R::IncrementPulse, R::ResetPulse}), (std::vector<int>{0, 0}));
    camera.SetStreaming(false);
}

TEST(SequencerModel, APageTheCameraHasNotLeavesTheSelection)
{
    SequencerLink camera;
    camera.Write(R::Control, kPages1To3 | 2);
    camera.Write(R::Control, kPages1To3 | 4);
    EXPECT_EQ(camera.Read(R::Control), kPages1To3 | 2);
    EXPECT_EQ(camera.Model().GetPage(), 2);
    camera.Write(R::Control, kPages1To3 | 0xFF);
    EXPECT_EQ(camera.Model().GetPage(), -1);
}

TEST(SequencerModel, FrameStartStepsOncePerFrameSent)
{
    SimSequencer config;
    config.increment = R::SourceWord(R::FrameStart);
    SequencerLink camera(config);
    camera.Write(R::Control, R::Enabled | R::Loop | 0x00000300);
    FrameStreamer& streamer = camera.link->camera.GetStreamer();
    const uint64_t before = streamer.GetFramesSent();
    camera.SetStreaming(true);
    ASSERT_TRUE(streamer.WaitForFramesSent(before + 6, 60000ms));
    camera.SetStreaming(false);
    ASSERT_TRUE(VynTestSupport::WaitUntil([&] { return !streamer.IsAcquiring(); }, 60s));
    const uint64_t sent = streamer.GetFramesSent() - before;
    const uint32_t steps = camera.Model().GetEventSteps();
    // A frame the stop cut short started but was not sent.
    EXPECT_GE(steps, sent);
    EXPECT_LE(steps, sent + 1);
    EXPECT_EQ(camera.Model().GetPage(), static_cast<int>(steps % 4));
}
