/*
 * Collects the registers whose values the sequencer switches per page. Feature controls and
 * absolute values go to the pages as getter and setter pairs bound to the feature model, so a page
 * switch goes through GetControl and SetControl. Mode-block fields and the flip control go in as
 * plain register addresses.
 */
#include "sim/SequencedRegisters.h"

#include "sim/FeatureRegisterModel.h"
#include "sim/ModeBlockModel.h"
#include "sim/RegisterPages.h"
#include "sim/SimFeature.h"
#include "sim/VideoPeripheralModel.h"
#include "sim/VideoRegisterMap.h"

namespace CVynUSB3::Sim {

namespace {

void AddFeatures(RegisterPages& pages, FeatureRegisterModel& features)
{
    // Feature indices 0 to 63 are scanned; absent features and ones without SequencerManaged in
    // their inquiry add nothing.
    for (uint8_t index = 0; index < 64; ++index) {
        if (!features.HasFeature(index))
            continue;
        const SimFeature feature = features.GetFeature(index);
        if ((feature.inquiry & FeatureRegister::SequencerManaged) == 0)
            continue;
        // The lambdas capture a raw pointer to the model and the index by value, so the feature
        // model must outlive the pages.
        FeatureRegisterModel* model = &features;
        pages.AddValue(
            FeatureRegister::ControlAddress(index), [model, index] { return model->GetControl(index); },
            [model, index](uint32_t word) { model->SetControl(index, word); });
        // The absolute value is the quadlet 8 bytes into the feature's absolute block; only
        // features with such a block add it.
        if (feature.HasAbsoluteBlock())
            pages.AddValue(
                feature.GetAbsoluteBlockAddress() + 8, [model, index] { return model->GetAbsoluteValue(index); },
                [model, index](uint32_t raw) { model->SetAbsoluteValue(index, raw); });
    }
}

void AddModeFields(RegisterPages& pages, RegisterSpace& space, VideoRegisterMap& video)
{
    // Modes 0 to 7; a mode with no block, or whose block lacks a defined sequencer word, is
    // skipped.
    for (uint8_t mode = 0; mode < 8; ++mode) {
        ModeBlockModel* block = video.GetModeBlock(mode);
        if (block == nullptr || !space.IsDefined(block->AddressOf(ModeBlock::SequencerWord)))
            continue;
        // The sequencer word is read once, when the pages are built. Geometry adds two registers
        // (position and size); each other marked bit adds one.
        const uint32_t marked = space.Peek(block->AddressOf(ModeBlock::SequencerWord));
        if ((marked & SequencedField::Geometry) != 0) {
            pages.AddRegister(block->AddressOf(ModeBlock::Position));
            pages.AddRegister(block->AddressOf(ModeBlock::Size));
        }
        if ((marked & SequencedField::FrameRate) != 0)
            pages.AddRegister(block->AddressOf(ModeBlock::FrameRate));
        if ((marked & SequencedField::LinePeriod) != 0)
            pages.AddRegister(block->AddressOf(ModeBlock::LinePeriod));
    }
}

} // namespace

void AddSequencedRegisters(RegisterPages& pages, RegisterSpace& space, FeatureRegisterModel* features,
                           VideoRegisterMap* video)
{
    if (features != nullptr)
        AddFeatures(pages, *features);
    if (video != nullptr)
        AddModeFields(pages, space, *video);
    if (space.IsDefined(VideoPeripheral::FlipControl))
        pages.AddRegister(VideoPeripheral::FlipControl);
}

} // namespace CVynUSB3::Sim
