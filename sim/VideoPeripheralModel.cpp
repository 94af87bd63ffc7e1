/*
 * Lays out the optional video peripherals of a simulated camera in the register space: chunk data,
 * pattern generator, line delay, frame combiner, exposure mode, subsampling and flip. The config
 * decides which ones appear. Each peripheral's block is first filled with read-only zeros, then
 * its real registers are defined over them. Writable registers that the camera checks go through
 * Judged, which asks a per-register rule and counts refusals in the shared State. Tests read the
 * counters and the current words through the getters, and can force what flip and subsampling read
 * back. Hooks hold State by shared_ptr, so it lives as long as they do.
 */
#include "sim/VideoPeripheralModel.h"

#include "sim/CameraClock.h"
#include "sim/DeviceRegisters.h"
#include "sim/SimFeature.h"

#include <mutex>

namespace CVynUSB3::Sim {

using namespace VideoPeripheral;

// Hooks run under the register space's lock; the counters and read-back
// faults are also read by tests, hence their own mutex.
struct VideoPeripheralModel::State {
    mutable std::mutex mutex;
    uint32_t refusedWrites = 0;
    uint32_t flushes = 0;
    // When set, reads of the flip control show this mode in bits 3..0 in place of the stored mode.
    // The stored word is unchanged.
    std::optional<uint8_t> flipReadBack;
    std::optional<uint8_t> subsamplingReadBack;

    void Refused()
    {
        std::lock_guard lock(mutex);
        ++refusedWrites;
    }
};

namespace {

bool Acquiring(const RegisterSpace& space)
{
    // An undefined IsoEnable counts as not acquiring, so rules that refuse writes during
    // acquisition then accept them.
    return space.IsDefined(CameraRegister::IsoEnable) && (space.Peek(CameraRegister::IsoEnable) & 0x80000000u) != 0;
}

// A register whose written value the camera judges: `accept` gets the value
// it held and the value written and answers what it holds now, or nothing
// when it refuses the write (the register keeps its value).
template <class Refused, class Accept>
RegisterDefinition Judged(uint32_t address, uint32_t initial, Refused refused, Accept accept)
{
    // Shared by every copy of the hook, so the accepted value lasts across writes.
    auto held = std::make_shared<uint32_t>(initial); // guarded by the space's lock
    RegisterDefinition definition{initial};
    definition.onWrite = [address, held, refused, accept](RegisterSpace& space, uint32_t written) {
        // The rule sees the last accepted value, not what the write just put in the register.
        const std::optional<uint32_t> taken = accept(space, *held, written);
        if (taken)
            *held = *taken;
        else
            refused();
        // Pokes on refusal too, which puts the held value back over the write. For example, with 5
        // held and 9 refused, the register reads 5 again.
        space.Poke(address, *held);
    };
    return definition;
}

// The camera clock at `when`, in the unit of the exponent that the
// time-stamp control word `control` holds (-3 where it cannot be set).
uint32_t ClockAt(const SimChunkData& chunk, std::chrono::steady_clock::time_point powerUp,
                 std::chrono::steady_clock::time_point when, uint32_t control)
{
    // Bits 19..16 of the control word minus 9. Code 6 gives -3, and code 0 gives -9. When the
    // exponent is not settable it is always -3, whatever the word holds.
    const int exponent = chunk.exponentSettable ? static_cast<int>((control >> 16) & 0xF) - 9 : -3;
    return CameraClockReading(chunk.timeStamp, when - powerUp, exponent);
}

} // namespace

VideoPeripheralModel::VideoPeripheralModel(RegisterSpace& space, PeripheralAreaModel& area,
                                           const SimVideoPeripherals& config)
    : space_(space), area_(area), state_(std::make_shared<State>()), chunk_(config.chunkData),
      powerUp_(std::chrono::steady_clock::now())
{
    if (config.chunkData)
        DefineChunkData(*config.chunkData);
    if (config.patternGenerator)
        DefinePatternGenerator(*config.patternGenerator);
    if (config.lineDelay)
        DefineLineDelay(*config.lineDelay);
    if (config.frameCombiner)
        DefineFrameCombiner(*config.frameCombiner);
    if (config.exposureMode)
        DefineExposureMode(*config.exposureMode);
    if (config.subsampling)
        DefineSubsampling(*config.subsampling);
    if (config.flip)
        DefineFlip(*config.flip);
}

std::function<void()> VideoPeripheralModel::Refuser() const
{
    // Each hook gets its own copy of the State pointer, so the hooks can count refusals without
    // the model.
    return [state = state_] { state->Refused(); };
}

void VideoPeripheralModel::LayBlock(uint32_t index)
{
    area_.AddPeripheral(index);
    const uint32_t base = GetBlockAddress(index);
    // Quadlet registers in place of the plain window, so that the camera can
    // judge each write; what no peripheral uses reads 0.
    space_.Remove(base);
    for (uint32_t offset = 0; offset < PeripheralRegister::BlockSize; offset += 4)
        space_.Define(base + offset, {0, RegisterAccess::ReadOnly});
}

void VideoPeripheralModel::DefineChunkData(const SimChunkData& chunk)
{
    LayBlock(ChunkDataIndex);
    const uint32_t base = GetBlockAddress(ChunkDataIndex);
    // Line grouping goes in bits 31..24, readable in bit 15, settable in bit 14, and bytes per
    // field in bits 13..10 (4 bits, masked).
    const uint32_t inquiry = static_cast<uint32_t>(chunk.lineGrouping) << 24 | (chunk.timeStampReadable ? 1u << 15 : 0u) |
                             (chunk.exponentSettable ? 1u << 14 : 0u) | (chunk.bytesPerField & 0xFu) << 10;
    space_.Define(base + ChunkInquiry, {inquiry, RegisterAccess::ReadOnly});
    // Little-endian over two quadlets: +0x04 bits 31..0, +0x08 bits 63..32.
    space_.Define(base + ChunkFieldsLow, {static_cast<uint32_t>(chunk.offeredFields), RegisterAccess::ReadOnly});
    space_.Define(base + ChunkFieldsHigh, {static_cast<uint32_t>(chunk.offeredFields >> 32), RegisterAccess::ReadOnly});
    space_.Define(base + ChunkRawSize, {chunk.rawStreamSize, RegisterAccess::ReadOnly});

    const uint32_t offered = chunk.offeredExponents;
    const bool settable = chunk.exponentSettable;
    // The current code sits in bits 19..16 and the offered-exponent mask in the low bits. Both are
    // read back from this one word.
    const uint32_t control = static_cast<uint32_t>(chunk.exponentCode & 0xF) << 16 | offered;
    space_.Define(base + ChunkTimeStampControl,
                  Judged(base + ChunkTimeStampControl, control, Refuser(),
                         [offered, settable](RegisterSpace&, uint32_t held, uint32_t written) -> std::optional<uint32_t> {
                             const uint32_t code = (written >> 16) & 0xF;
                             // A write is refused when the exponent is not settable or the code's
                             // bit is not offered. With offered 0x48, code 6 is taken and code 5
                             // is refused.
                             if (!settable || ((offered >> code) & 1) == 0)
                                 return std::nullopt;
                             // Only bits 19..16 change. The offered mask and any other held bits
                             // are kept, whatever was written there.
                             return (held & ~0xF0000u) | code << 16;
                         }));

    RegisterDefinition clock{chunk.timeStamp, RegisterAccess::ReadOnly};
    // Computed on each read from the current time and the current control word, so a change of
    // exponent shows at once. The stored value is ignored.
    clock.onRead = [chunk, powerUp = powerUp_, base](RegisterSpace& space, uint32_t) {
        return ClockAt(chunk, powerUp, std::chrono::steady_clock::now(), space.Peek(base + ChunkTimeStampControl));
    };
    space_.Define(base + ChunkTimeStamp, std::move(clock));
}

void VideoPeripheralModel::DefinePatternGenerator(const SimPatternGenerator& pattern)
{
    LayBlock(PatternGeneratorIndex);
    const uint32_t base = GetBlockAddress(PatternGeneratorIndex);
    space_.Define(base + 0, {static_cast<uint32_t>(pattern.version) << 24, RegisterAccess::ReadOnly});
    space_.Define(base + 4, {pattern.capability, RegisterAccess::ReadOnly});
    // The enable register has no rule, so any written value stays.
    space_.Define(base + 8, {pattern.enabled ? 1u : 0u});
}

void VideoPeripheralModel::DefineLineDelay(const SimLineDelay& lineDelay)
{
    LayBlock(LineDelayIndex);
    const uint32_t base = GetBlockAddress(LineDelayIndex);
    // Bit 1 is enabled and bit 0 is reverse.
    const uint32_t initial = (lineDelay.enabled ? 2u : 0u) | (lineDelay.reverse ? 1u : 0u);
    space_.Define(base, Judged(base, initial, Refuser(),
                               [](RegisterSpace& space, uint32_t, uint32_t written) -> std::optional<uint32_t> {
                                   // While acquiring, a write is refused. Otherwise the whole
                                   // written word is taken as is.
                                   if (Acquiring(space))
                                       return std::nullopt;
                                   return written;
                               }));
}

void VideoPeripheralModel::DefineFrameCombiner(const SimFrameCombiner& combiner)
{
    LayBlock(FrameCombinerIndex);
    const uint32_t base = GetBlockAddress(FrameCombinerIndex);
    // Version in bits 31..24, external flush in bit 16, and the maximum size ORed unmasked into
    // the low bits.
    const uint32_t information =
        static_cast<uint32_t>(combiner.version) << 24 | (combiner.externalFlush ? 1u << 16 : 0u) | combiner.maxSize;
    space_.Define(base + CombinerInformation, {information, RegisterAccess::ReadOnly});
    space_.Define(base + CombinerMaxTimeout, {combiner.maxTimeout, RegisterAccess::ReadOnly});

    const uint32_t maxTimeout = combiner.maxTimeout;
    space_.Define(base + CombinerTimeout,
                  Judged(base + CombinerTimeout, combiner.timeout, Refuser(),
                         [maxTimeout](RegisterSpace&, uint32_t, uint32_t written) -> std::optional<uint32_t> {
                             // A timeout equal to the maximum is taken. Only values above it are
                             // refused.
                             if (written > maxTimeout)
                                 return std::nullopt;
                             return written;
                         }));

    // Bit 0 flushes now and never reads back set.
    RegisterDefinition flags{combiner.flags & ~1u};
    // The write hook still sees bit 0, so a flush is counted even though reads show it clear.
    flags.selfClearingBits = 1;
    std::shared_ptr<State> state = state_;
    flags.onWrite = [state](RegisterSpace&, uint32_t written) {
        if ((written & 1) != 0) {
            std::lock_guard lock(state->mutex);
            ++state->flushes;
        }
    };
    space_.Define(base + CombinerFlags, std::move(flags));

    const uint32_t offered = static_cast<uint32_t>(combiner.offeredInputs) << 16;
    space_.Define(base + CombinerInput,
                  Judged(base + CombinerInput, offered | (combiner.selectedInput & 0xFu), Refuser(),
                         [offered](RegisterSpace&, uint32_t held, uint32_t written) -> std::optional<uint32_t> {
                             const uint32_t input = written & 0xF;
                             // Input i is offered when bit 31 - i is set, which is bit 15 - i of
                             // offeredInputs. Input 0 needs bit 15 and input 15 needs bit 0.
                             if (((offered >> (31 - input)) & 1) == 0)
                                 return std::nullopt;
                             return (held & ~0xFu) | input;
                         }));
}

void VideoPeripheralModel::DefineExposureMode(const SimExposureMode& exposure)
{
    LayBlock(ExposureModeIndex);
    // Only the capability word at +4 is defined. The other quadlets of the block stay read-only
    // zeros.
    space_.Define(GetBlockAddress(ExposureModeIndex) + 4, {exposure.capability, RegisterAccess::ReadOnly});
}

void VideoPeripheralModel::DefineSubsampling(const SimSubsampling& subsampling)
{
    LayBlock(SubsamplingIndex);
    const uint32_t base = GetBlockAddress(SubsamplingIndex);
    space_.Define(base + 0, {subsampling.capability, RegisterAccess::ReadOnly});
    const uint32_t capability = subsampling.capability;
    RegisterDefinition mode =
        Judged(base + 4, subsampling.mode, Refuser(),
               [capability](RegisterSpace& space, uint32_t held, uint32_t written) -> std::optional<uint32_t> {
                   const uint32_t value = written & 0xFF;
                   // Only values 0 and 1 can be taken, and only when their capability bit is set
                   // and the camera is not acquiring. The upper 24 bits are kept from the held
                   // value.
                   if (Acquiring(space) || value >= 2 || ((capability >> value) & 1) == 0)
                       return std::nullopt;
                   return (held & ~0xFFu) | value;
               });
    std::shared_ptr<State> state = state_;
    mode.onRead = [state](RegisterSpace&, uint32_t stored) {
        std::lock_guard lock(state->mutex);
        // The read-back override changes only the low byte of what is read, never the stored word.
        return state->subsamplingReadBack ? (stored & ~0xFFu) | *state->subsamplingReadBack : stored;
    };
    space_.Define(base + 4, std::move(mode));
}

void VideoPeripheralModel::DefineFlip(const SimFlip& flip)
{
    // Inquiry: present as an integer feature, readable and writable.
    const uint32_t inquiry =
        FeatureRegister::PresenceInteger | FeatureRegister::Readable | FeatureRegister::Writable | (flip.offered & 0xFu);
    space_.Define(FlipInquiry, {inquiry, RegisterAccess::ReadOnly});
    // The high word of the presence mask holds mask bits 63..32. OR-ing keeps the bits other
    // models set there.
    const uint32_t bit = 1u << (63 - 32 - FlipInquiryIndex); // bit 35 of the mask, in its high word
    if (space_.IsDefined(FeatureRegister::PresenceMaskHigh))
        space_.Poke(FeatureRegister::PresenceMaskHigh, space_.Peek(FeatureRegister::PresenceMaskHigh) | bit);
    else
        space_.Define(FeatureRegister::PresenceMaskHigh, {bit, RegisterAccess::ReadOnly});
    // Defines the low word as zero when absent, so both halves of the mask can be read.
    if (!space_.IsDefined(FeatureRegister::PresenceMaskLow))
        space_.Define(FeatureRegister::PresenceMaskLow, {0, RegisterAccess::ReadOnly});

    const uint32_t fixed = flip.notWritableWhileAcquiring ? FeatureRegister::NotWritableDuringAcquisition : 0u;
    const uint32_t offered = flip.offered & 0xFu;
    RegisterDefinition control = Judged(
        FlipControl, fixed | (flip.mode & 0xFu), Refuser(),
        [fixed, offered](RegisterSpace& space, uint32_t, uint32_t written) -> std::optional<uint32_t> {
            const uint32_t mode = written & 0xF;
            // Modes 0 to 3 are allowed, and only the offered ones. The acquisition check applies
            // only when the camera marks the feature not writable during acquisition.
            if ((fixed != 0 && Acquiring(space)) || mode >= 4 || ((offered >> mode) & 1) == 0)
                return std::nullopt;
            // Bit 27 is the camera's; the one-push bit never stays set.
            return ((written & ~(FeatureRegister::NotWritableDuringAcquisition | FeatureRegister::OnePush)) | fixed);
        });
    std::shared_ptr<State> state = state_;
    control.onRead = [state](RegisterSpace&, uint32_t stored) {
        std::lock_guard lock(state->mutex);
        return state->flipReadBack ? (stored & ~0xFu) | *state->flipReadBack : stored;
    };
    space_.Define(FlipControl, std::move(control));
}

uint32_t VideoPeripheralModel::GetRefusedWrites() const
{
    std::lock_guard lock(state_->mutex);
    return state_->refusedWrites;
}

uint32_t VideoPeripheralModel::GetFlushes() const
{
    std::lock_guard lock(state_->mutex);
    return state_->flushes;
}

void VideoPeripheralModel::SetFlipReadBack(std::optional<uint8_t> mode)
{
    std::lock_guard lock(state_->mutex);
    state_->flipReadBack = mode;
}

void VideoPeripheralModel::SetSubsamplingReadBack(std::optional<uint8_t> mode)
{
    std::lock_guard lock(state_->mutex);
    state_->subsamplingReadBack = mode;
}

// Answers 0 for a peripheral that was not configured, so a getter cannot tell an absent register
// from one holding 0.
uint32_t VideoPeripheralModel::PeekIfDefined(uint32_t address) const
{
    return space_.IsDefined(address) ? space_.Peek(address) : 0;
}

uint32_t VideoPeripheralModel::GetFlipControl() const
{
    return PeekIfDefined(FlipControl);
}

uint32_t VideoPeripheralModel::GetLineDelayControl() const
{
    return PeekIfDefined(GetBlockAddress(LineDelayIndex));
}

uint32_t VideoPeripheralModel::GetSubsamplingMode() const
{
    return PeekIfDefined(GetBlockAddress(SubsamplingIndex) + 4);
}

uint32_t VideoPeripheralModel::GetTimeStampControl() const
{
    return PeekIfDefined(GetBlockAddress(ChunkDataIndex) + ChunkTimeStampControl);
}

uint32_t VideoPeripheralModel::GetTimeStampAt(std::chrono::steady_clock::time_point when) const
{
    // Without chunk data the time-stamp registers do not exist, so this answers 0 instead of
    // reading them.
    if (!chunk_)
        return 0;
    return ClockAt(*chunk_, powerUp_, when, space_.Peek(GetBlockAddress(ChunkDataIndex) + ChunkTimeStampControl));
}

uint32_t VideoPeripheralModel::GetFrameCombinerFlags() const
{
    return PeekIfDefined(GetBlockAddress(FrameCombinerIndex) + CombinerFlags);
}

uint32_t VideoPeripheralModel::GetFrameCombinerTimeout() const
{
    return PeekIfDefined(GetBlockAddress(FrameCombinerIndex) + CombinerTimeout);
}

uint32_t VideoPeripheralModel::GetFrameCombinerInput() const
{
    return PeekIfDefined(GetBlockAddress(FrameCombinerIndex) + CombinerInput);
}

uint32_t VideoPeripheralModel::GetPatternControl() const
{
    return PeekIfDefined(GetBlockAddress(PatternGeneratorIndex) + 8);
}

} // namespace CVynUSB3::Sim
