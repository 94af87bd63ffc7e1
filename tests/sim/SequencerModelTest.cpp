/*
 * Tests for SequencerModel, driven the way a host would drive it, through CameraLink quadlet reads
 * and writes. The sequencer's Control register holds the enable and loop flags, the first and last
 * page, and the selected page in its low byte. Increment and reset pulse bits step the page only
 * while the sequencer is enabled, the camera is streaming and the configured source is a pulse. A
 * frame-start source steps once per frame. Managed registers keep a separate value for each page.
 */
#include "CameraLink.h"

#include "support/WaitUntil.h"

#include "sim/DeviceRegisters.h"
#include "sim/FrameStreamer.h"
#include "sim/RegisterPages.h"
#include "sim/SequencedRegisters.h"
#include "sim/SequencerModel.h"
#include "sim/SimFeature.h"
#include "sim/SimFeatureSet.h"
#include "sim/VideoModeModel.h"
#include "sim/VideoPeripheralModel.h"
#include "sim/VideoRegisterMap.h"

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

using namespace VynTest;
using namespace CVynUSB3::Sim;
namespace R = CVynUSB3::Sim::SequencerRegister;
using namespace std::chrono_literals;

namespace {

// Byte 2 holds the first page and byte 1 the last, so pulses run over pages 1 to 3. With
// 0x00000300 the range is 0 to 3 instead.
constexpr uint32_t kPages1To3 = 0x00010300;

// A camera with a sequencer of four pages, reached through the USB layer.
class SequencerLink {
public:
    // By default this is a family-5 model carrying the given sequencer configuration.
    explicit SequencerLink(SimSequencer config = {}) : SequencerLink(WithSequencer(CameraModel::ForFamily(5), config))
    {
    }
    explicit SequencerLink(CameraModel model) { link = std::make_unique<CameraLink>(std::move(model)); }

    static CameraModel WithSequencer(CameraModel model, SimSequencer config = {})
    {
        model.sequencer = config;
        return model;
    }

    // The model must carry a sequencer for this dereference to hold; WithSequencer gives it one.
    SequencerModel& Model() { return *link->camera.GetSequencer(); }
    // Offsets are relative to the sequencer's block, and AddressOf turns them into bus addresses.
    uint32_t Read(uint32_t offset) { return link->ReadQuadlet(Model().AddressOf(offset)); }
    void Write(uint32_t offset, uint32_t value) { ASSERT_EQ(link->WriteQuadlet(Model().AddressOf(offset), value), 0); }
    // The cast puts page -1 into the low byte as 0xFF.
    void SelectPage(int page) { Write(R::Control, kPages1To3 | static_cast<uint8_t>(page)); }
    void SetStreaming(bool on) { ASSERT_EQ(link->WriteQuadlet(CameraRegister::IsoEnable, on ? 0x80000000u : 0u), 0); }
    // The pages a run of pulses leaves selected, one after each.
    std::vector<int> PagesAfter(uint32_t control, const std::vector<uint32_t>& pulses)
    {
        std::vector<int> pages;
        for (uint32_t pulse : pulses) {
            Write(R::Control, control | pulse);
            // Reading the low byte through int8_t turns 0xFF back into -1.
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
    // Tracing the loop case from page 0: three increments give 1, 2, 3, and the fourth wraps to
    // the first page, 1. Without Loop the fourth increment stays at 3. In the stopped and disabled
    // cases the page stays at its initial 0.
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
        // Apart from the selected page, the register reads back exactly the control bits written.
        EXPECT_EQ(camera.Read(R::Control) & ~0xFFu, c.control) << "the pulse bits are never stored";
        // Each case leaves its camera stopped as it goes out of scope.
        camera.SetStreaming(false);
    }
}

// With both sources set to External, the pulse bits written to Control leave the page where it
// was.
TEST(SequencerModel, OnlyTheSourceAWordNamesStepsThePage)
{
    SimSequencer config;
    config.increment = R::SourceWord(R::External);
    config.reset = R::SourceWord(R::External);
    SequencerLink camera(config);
    camera.SetStreaming(true);
    EXPECT_EQ(camera.PagesAfter(R::Enabled | kPages1To3, {R::IncrementPulse, R::ResetPulse}), (std::vector<int>{0, 0}));
    camera.SetStreaming(false);
}

TEST(SequencerModel, APageTheCameraHasNotLeavesTheSelection)
{
    SequencerLink camera;
    // Page 4 lies outside the range 0 to 3 of this four-page camera, so the write after this one
    // leaves page 2 selected.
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
    // Looping over pages 0 to 3, starting from page 0.
    camera.Write(R::Control, R::Enabled | R::Loop | 0x00000300);
    FrameStreamer& streamer = camera.link->camera.GetStreamer();
    const uint64_t before = streamer.GetFramesSent();
    camera.SetStreaming(true);
    ASSERT_TRUE(streamer.WaitForFramesSent(before + 6, 60000ms));
    camera.SetStreaming(false);
    // Waiting for acquisition to stop lets the sent-frame count and the step count settle before
    // they are compared.
    ASSERT_TRUE(VynTestSupport::WaitUntil([&] { return !streamer.IsAcquiring(); }, 60s));
    const uint64_t sent = streamer.GetFramesSent() - before;
    const uint32_t steps = camera.Model().GetEventSteps();
    // A frame the stop cut short started but was not sent.
    EXPECT_GE(steps, sent);
    EXPECT_LE(steps, sent + 1);
    // Steps start at page 0 and wrap every four pages, so, for example, 7 steps leave page 3.
    EXPECT_EQ(camera.Model().GetPage(), static_cast<int>(steps % 4));
}

TEST(SequencerModel, EachManagedRegisterKeepsAValuePerPage)
{
    CameraModel model = CameraModel::ForFamily(5);
    model.fullFeatureSet = 2;
    SimVideo video;
    // Marking frame rate and line period in mode 0's sequencer word makes those two mode registers
    // per-page.
    video.modes[0].features |= ModeBlock::HasSequencerWord;
    video.modes[0].sequencerWord = SequencedField::FrameRate | SequencedField::LinePeriod;
    model.video = video;
    SimVideoPeripherals peripherals;
    peripherals.flip = SimFlip{};
    model.videoPeripherals = peripherals;
    SequencerLink camera(SequencerLink::WithSequencer(model));
    const uint32_t mode0 = camera.link->camera.GetVideo()->GetModeBlock(0)->GetBlockAddress();
    struct Case {
        const char* name;
        uint32_t address;
        uint32_t keep; // bits the camera owns
        uint32_t a, b;
    };
    // keep preserves the camera-owned bits of the initial value, so each write changes only the
    // low control bits. Masks of 0 replace the whole register.
    const Case cases[] = {
        {"Gain (marked)", FeatureRegister::ControlAddress(FeatureIndex::Gain), ~0xFFFu, 100, 200},
        {"flip", VideoPeripheral::FlipControl, ~0xFu, 1, 2},
        {"frame rate", mode0 + ModeBlock::FrameRate, 0, std::bit_cast<uint32_t>(10.0f),
         std::bit_cast<uint32_t>(20.0f)},
        {"line period", mode0 + ModeBlock::LinePeriod, 0, 300, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        camera.SelectPage(0);
        const uint32_t initial = camera.link->ReadQuadlet(c.address);
        ASSERT_EQ(camera.link->WriteQuadlet(c.address, (initial & c.keep) | c.a), 0);
        const uint32_t onPage0 = camera.link->ReadQuadlet(c.address);
        camera.SelectPage(1);
        EXPECT_EQ(camera.link->ReadQuadlet(c.address), initial) << "every page starts from the camera's values";
        ASSERT_EQ(camera.link->WriteQuadlet(c.address, (initial & c.keep) | c.b), 0);
        const uint32_t onPage1 = camera.link->ReadQuadlet(c.address);
        EXPECT_NE(onPage0, onPage1);
        camera.SelectPage(0);
        EXPECT_EQ(camera.link->ReadQuadlet(c.address), onPage0);
        camera.SelectPage(-1);
        EXPECT_EQ(camera.link->ReadQuadlet(c.address), onPage0) << "page -1 shows page 0";
        camera.SelectPage(1);
        EXPECT_EQ(camera.link->ReadQuadlet(c.address), onPage1);
    }

    // Brightness is not marked: one value for every page.
    const uint32_t brightness = FeatureRegister::ControlAddress(FeatureIndex::Brightness);
    camera.SelectPage(0);
    const uint32_t initial = camera.link->ReadQuadlet(brightness);
    // The write keeps the bits above the low 12 and sets the low bits to 7.
    ASSERT_EQ(camera.link->WriteQuadlet(brightness, (initial & ~0xFFFu) | 7), 0);
    const uint32_t written = camera.link->ReadQuadlet(brightness);
    camera.SelectPage(2);
    EXPECT_EQ(camera.link->ReadQuadlet(brightness), written);
}
