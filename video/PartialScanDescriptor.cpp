/*
 * Locates and inquires one mode's register block and supplies the plumbing its setters share.
 * Inquire follows the mode's block pointer, resets the cached values and, only when the block
 * reports itself present, reads the feature word and each feature's offered list; colour codings
 * and a forced refresh of every value follow either way. TestModeFlag and SetModeFlag keep the
 * cached mode flags in step with the camera, and ChangeGuard counts nested setters per thread so
 * one notification runs per outermost change.
 */
#include "video/PartialScanDescriptor.h"

#include "core/Exception.h"
#include "core/GlobalOptions.h"
#include "core/StringUtils.h"
#include "video/ExposureModeControl.h"
#include "video/ModeBlock.h"

#include <algorithm>

namespace CVynUSB3 {
namespace {

// Guards open on this thread, across all descriptors of all cameras.
thread_local int64_t openGuards = 0;

constexpr uint8_t kResponseAddressError = 7;

// The values made of the ids below `count` that are offered, in rising order.
template <class T, class Offered, class Make>
Array<T> Collect(uint32_t count, Offered offered, Make make)
{
    // Two passes: the first counts so the array is sized once, the second fills it in rising id
    // order.
    size_t found = 0;
    for (uint32_t id = 0; id < count; ++id)
        found += offered(id) ? 1 : 0;
    Array<T> values(found);
    size_t next = 0;
    for (uint32_t id = 0; id < count; ++id)
        if (offered(id))
            values[next++] = make(id);
    return values;
}

// Factor 1, then 2^(b+1) for each set bit `first + b`, b = 0 to 6.
Array<uint8_t> BinningFactors(uint32_t inquiry, uint32_t first)
{
    // Example: first 16 with bits 16 and 18 set gives b = 0 and 2, so 2 and 8; the factors are {1,
    // 2, 8}. Factor 1 is always offered.
    const Array<uint8_t> binned = Collect<uint8_t>(
        7, [&](uint32_t b) { return (inquiry & (1u << (first + b))) != 0; },
        [](uint32_t b) { return static_cast<uint8_t>(2u << b); });
    Array<uint8_t> factors(binned.Count() + 1);
    factors[0] = 1;
    std::copy(binned.begin(), binned.end(), factors.begin() + 1);
    return factors;
}

} // namespace

PartialScanDescriptor::ChangeGuard::ChangeGuard(PartialScanDescriptor& descriptor) noexcept : descriptor_(descriptor)
{
    // Only the outermost guard clears the mark; nested guards, even for another descriptor, leave
    // marks as they are.
    if (openGuards++ == 0)
        descriptor_.changed_ = false;
}

PartialScanDescriptor::ChangeGuard::~ChangeGuard()
{
    // Only the last guard to close acts, and it looks only at its own descriptor's mark.
    if (--openGuards != 0 || !descriptor_.changed_)
        return;
    try {
        if (descriptor_.ownerNotification_ != nullptr)
            descriptor_.ownerNotification_->Run();
    } catch (...) {
        // The change is made; a notification that fails must not turn a
        // completed setter (or one already unwinding) into a crash.
    }
    // Cleared whether the notification ran, was null or threw.
    descriptor_.changed_ = false;
}

int64_t PartialScanDescriptor::ChangeGuard::OpenOnThisThread() noexcept
{
    return openGuards;
}

PartialScanDescriptor::PartialScanDescriptor(IMessenger* device, ChunkDataControl* chunkData,
                                             FrameCombinerControl* frameCombiner, ExposureModeControl* exposureMode,
                                             uint8_t mode, Runnable* ownerNotification)
    : mode_(mode), ownerNotification_(ownerNotification), block_(*device, 0), chunkData_(chunkData),
      frameCombiner_(frameCombiner), exposureMode_(exposureMode)
{
    // The exposure-mode control is dereferenced during inquiry, so it must not be null.
    Inquire();
}

void PartialScanDescriptor::SetFeatureParts(const Array<FeatureInquireable*>& inquiries,
                                            const Array<FeatureController*>& controllers)
{
    featureInquiries_ = inquiries;
    featureControllers_ = controllers;
}

void PartialScanDescriptor::Inquire()
{
    // Offset 0 makes the pointer address absolute; the pointer counts quadlets, so 0x100 puts the
    // block at 0xF0F00400, keeping only the low 16 bits of the byte offset.
    block_.SetOffset(0);
    const uint32_t pointer = block_.ReadQuadlet(ModeBlock::kBlockPointerBase + 4u * mode_);
    block_.SetOffset(ModeBlock::kRegisterBase + ((4u * pointer) & 0xFFFFu));

    // Reset first so a mode whose block is absent offers no feature and scales its frame rate by
    // 100.
    sequencerWord_ = 0;
    features_ = 0;
    modeFlags_ = 0;
    chunkMask_ = 0;
    frameRateScale_ = 100;

    if ((block_.ReadQuadlet(ModeBlock::kValueSetting) & ModeBlock::kBlockPresent) != 0) {
        features_ = block_.ReadQuadlet(ModeBlock::kFeatureWord);
        if (HasFeature(ModeFeature::kUsesModeFlags))
            modeFlags_ = block_.ReadQuadlet(ModeBlock::kModeFlags);
        if (HasFeature(ModeFeature::kSequencerWord)) {
            // An address-error reply makes the mode behave as if it had no sequencer word; other
            // transfer errors propagate.
            try {
                sequencerWord_ = block_.ReadQuadlet(ModeBlock::kSequencerWord);
            } catch (const XFerException& error) {
                // Firmware that announces the word without having it.
                if (error.GetRCode() != kResponseAddressError)
                    throw;
                sequencerWord_ = 0;
                features_ &= ~ModeFeature::kSequencerWord;
            }
        }
        if (GetFrameRateAvailable()) {
            // The code in bits 8..7 divides 100 by ten per step: 0 gives 100, 1 gives 10, 2 gives
            // 1, and 3 would give 0, kept at 1.
            const uint32_t code = (features_ & ModeFeature::kFrameRateScale) >> ModeFeature::kFrameRateScaleShift;
            uint32_t scale = 100;
            for (uint32_t c = code; c > 0; --c)
                scale /= 10;
            frameRateScale_ = static_cast<uint8_t>(scale == 0 ? 1 : scale);
        }
        if (GetADCResolutionAvailable())
            InquireADCResolutions();
        if (GetBinningAvailable())
            InquireBinning();
        exposureMode_->InquireAvailable();
        if (GetExposureModeAvailable())
            exposureWord_ = block_.ReadQuadlet(ModeBlock::kExposureMode);
        if (GetPolarizedOutputAvailable())
            InquirePolarizedOutputs();
    }
    InquireColorCodings();
    RefreshAll(true);
}

void PartialScanDescriptor::InquireADCResolutions()
{
    const uint32_t current = block_.ReadQuadlet(ModeBlock::kADCResolution);
    const uint32_t inquiry = block_.ReadQuadlet(ModeBlock::kADCInquiry);
    // Bit 0 of the current resolution word picks the form of the inquiry word.
    if ((current & 0x1u) == 0) {
        // Range form: every resolution from the minimum to the maximum.
        minADCResolution_ = static_cast<uint8_t>(inquiry >> 16);
        maxADCResolution_ = static_cast<uint8_t>(inquiry);
        adcResolutions_ = Collect<uint8_t>(
            256, [&](uint32_t bits) { return bits >= minADCResolution_ && bits <= maxADCResolution_; },
            [](uint32_t bits) { return static_cast<uint8_t>(bits); });
        return;
    }
    // List form: bit i offers i + 1 bits.
    adcResolutions_ = Collect<uint8_t>(
        32, [&](uint32_t i) { return (inquiry & (1u << i)) != 0; },
        [](uint32_t i) { return static_cast<uint8_t>(i + 1); });
    // Example: inquiry bits 7 and 11 give {8, 12}; no bit set leaves the list empty and both
    // limits 0.
    const size_t count = adcResolutions_.Count();
    minADCResolution_ = count > 0 ? adcResolutions_[0] : 0;
    maxADCResolution_ = count > 0 ? adcResolutions_[count - 1] : 0;
}

void PartialScanDescriptor::InquireBinning()
{
    const uint32_t inquiry = block_.ReadQuadlet(ModeBlock::kBinningInquiry);
    // Vertical factors come from bits 16..22, horizontal from bits 0..6.
    verticalBinnings_ = BinningFactors(inquiry, 16);
    horizontalBinnings_ = BinningFactors(inquiry, 0);
    // Bit 31 offers Sum (0), bit 30 Average (1).
    binningModes_ = Collect<BinningMode>(
        kBinningModeCount, [&](uint32_t id) { return (inquiry & (0x80000000u >> id)) != 0; },
        [](uint32_t id) { return static_cast<BinningMode>(id); });
}

void PartialScanDescriptor::InquirePolarizedOutputs()
{
    const uint32_t word = block_.ReadQuadlet(ModeBlock::kPolarizedOutput);
    // Output id n is bit n counted upward, unlike colour codings, where id 0 is bit 31.
    polarizedOutputs_ = Collect<PolarizedOutput>(
        kPolarizedOutputCount, [&](uint32_t id) { return (word & (1u << id)) != 0; },
        [](uint32_t id) { return static_cast<PolarizedOutput>(id); });
}

void PartialScanDescriptor::InquireColorCodings()
{
    const uint32_t word = block_.ReadQuadlet(ModeBlock::kColorCodingInquiry);
    codings_ = Collect<ColorCoding>(
        ColorCoding::kIdCount, [&](uint32_t id) { return (word & (0x80000000u >> id)) != 0; },
        [](uint32_t id) { return ColorCoding(id); });
}
bool PartialScanDescriptor::MustRead(bool force) noexcept
{
    return force || !GlobalOptions::GetRegisterCacheEnabled();
}

void PartialScanDescriptor::Require(uint32_t feature, const wchar_t* format) const
{
    if (!HasFeature(feature))
        throw InvalidOperationException(StringUtils::Format(format, mode_));
}

bool PartialScanDescriptor::TestModeFlag(uint32_t mask, bool force)
{
    if (MustRead(force))
        modeFlags_ = block_.ReadQuadlet(ModeBlock::kModeFlags);
    return (modeFlags_ & mask) != 0;
}

bool PartialScanDescriptor::SetModeFlag(uint32_t mask, bool on, bool force)
{
    // Compared through TestModeFlag so a forced call refreshes the cache the new word is built
    // from; other bits keep their cached values.
    if (TestModeFlag(mask, force) == on)
        return false;
    const uint32_t flags = on ? (modeFlags_ | mask) : (modeFlags_ & ~mask);
    block_.WriteQuadlet(ModeBlock::kModeFlags, flags);
    // The cache and the mark follow only a write that returned; a write that throws leaves both as
    // they were.
    modeFlags_ = flags;
    changed_ = true;
    return true;
}

void PartialScanDescriptor::WriteValueSettingBit30()
{
    // Each command is written alone, so one write asks for one kind of recomputation.
    block_.WriteQuadlet(ModeBlock::kValueSetting, ModeBlock::kApplyFormat);
}

void PartialScanDescriptor::WriteValueSettingBit28()
{
    block_.WriteQuadlet(ModeBlock::kValueSetting, ModeBlock::kApplyTiming);
}

void PartialScanDescriptor::WriteValueSettingBit29()
{
    block_.WriteQuadlet(ModeBlock::kValueSetting, ModeBlock::kApplyLightMeter);
}

} // namespace CVynUSB3
