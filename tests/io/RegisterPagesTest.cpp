/*
 * Checks that register pages, switched through the sequencer, each hold their own gain and frame
 * rate, and that the library's cached values follow each switch. PagedCamera hooks the refresher
 * so that every page change re-reads the features and the video mode descriptors, as the camera's
 * own page refresh does. A gain written while page -1 is selected lands in every bank, while reads
 * at page -1 show page 0.
 */
#include "SequencerCamera.h"

#include "sim/FeatureRegisterModel.h"
#include "sim/ModeBlockModel.h"
#include "sim/SimFeature.h"
#include "sim/SimFeatureSet.h"
#include "sim/VideoRegisterMap.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

using namespace VynIoTest;
namespace Index = CVynUSB3::Sim::FeatureIndex;

namespace {

// The camera whose page refresh re-reads the features and the video modes,
// as the camera's own does.
class PagedCamera : public SequencerCamera {
public:
    PagedCamera()
    {
        // Without this hook the cached gain and frame rate would keep the previous page's values
        // after SetPage, and the checks against the camera below would fail.
        refresher.onRefresh = [this] {
            features.Refresh();
            controller.RefreshDescriptorsOnly();
        };
    }

    // Reads the gain from the camera's own control register, kept to its low 12 bits, so the
    // library's cache plays no part.
    uint32_t GainOnCamera() { return camera.GetImageFeatures()->GetFeatures().GetControl(Index::Gain) & 0xFFF; }
    float FrameRateOnCamera()
    {
        // The frame-rate register holds the bits of a float, so bit_cast reinterprets the word
        // rather than converting it.
        return std::bit_cast<float>(camera.GetRegisters().Peek(FrameRateRegister()));
    }
    uint32_t FrameRateRegister() { return camera.GetVideo()->GetModeBlock(0)->AddressOf(ModeBlock::FrameRate); }
    uint32_t GainBank(int page)
    {
        return Pages().GetBankValue(page, FeatureRegister::ControlAddress(Index::Gain)) & 0xFFF;
    }
};

} // namespace

TEST(RegisterPages, EachPageKeepsItsOwnValuesAndTheLibraryFollowsTheSwitch)
{
    PagedCamera camera;
    const float rates[2] = {camera.controller.GetMinFrameRate(), camera.controller.GetMaxFrameRate()};
    const uint32_t gains[2] = {100, 200};
    // The two rates must differ, or the per-page check could pass with one value shared by both
    // pages.
    ASSERT_NE(rates[0], rates[1]);
    for (int page : {0, 1}) {
        camera.sequencer.SetPage(page);
        camera.features.SetGain(gains[page]);
        camera.controller.SetFrameRate(rates[page]);
    }
    EXPECT_EQ(camera.GainBank(0), gains[0]);
    EXPECT_EQ(camera.GainBank(1), gains[1]);

    for (int page : {0, 1, 0, 1}) {
        SCOPED_TRACE(page);
        camera.sequencer.SetPage(page);
        EXPECT_EQ(camera.GainOnCamera(), gains[page]);
        EXPECT_EQ(camera.features.GetGain(), camera.GainOnCamera());
        EXPECT_EQ(camera.controller.GetFrameRate(), camera.FrameRateOnCamera());
        EXPECT_EQ(camera.FrameRateOnCamera(), rates[page]);
    }
}

TEST(RegisterPages, AWriteAtPageMinusOneGoesToEveryPage)
{
    PagedCamera camera;
    // Page 1 gets gain 200 first, so a read at page -1 that showed page 1 would be caught.
    camera.sequencer.SetPage(1);
    camera.features.SetGain(200);
    camera.sequencer.SetPage(-1);
    EXPECT_EQ(camera.features.GetGain(), camera.GainOnCamera());
    EXPECT_NE(camera.GainOnCamera(), 200u) << "page -1 shows page 0";

    camera.features.SetGain(300);
    // Every bank from 0 to 3 now holds 300, so any page selected later shows it.
    for (int page = 0; page < 4; ++page)
        EXPECT_EQ(camera.GainBank(page), 300u) << page;
    camera.sequencer.SetPage(2);
    EXPECT_EQ(camera.GainOnCamera(), 300u);
    EXPECT_EQ(camera.features.GetGain(), 300u);
    camera.sequencer.SetPage(1);
    EXPECT_EQ(camera.features.GetGain(), 300u);
}
