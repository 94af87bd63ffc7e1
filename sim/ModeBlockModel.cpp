/*
 * Lays one video mode's register block and models the camera's deferred settings: writes to
 * latched fields stay pending until a write to ValueSetting carries their command bit, then
 * Recompute derives the largest size, units, packet size, frame-rate and line-period limits and
 * the shutter floor. When the mode is current, the Shutter feature's longest exposure follows the
 * frame period. Hooks capture this and check state->attached first, so they do nothing after
 * destruction. Lock order is the register space, then the state mutex; the feature model's lock is
 * only taken with the state mutex released.
 */
#include "sim/ModeBlockModel.h"

#include "sim/FeatureRegisterModel.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace CVynUSB3::Sim {

using namespace ModeBlock;

namespace {

constexpr uint32_t All = 0xFFFFFFFFu;
// The low byte of each half: horizontal code in 7..0, vertical in 23..16.
constexpr uint32_t BinningFactors = 0x00FF00FFu;
constexpr uint32_t PolarizedOffered = 0x3FFFu;
constexpr uint32_t AdcListForm = 1u << 0;

// Hi is the X or width half and Lo the Y or height half, as Recompute reads them.
uint32_t Hi(uint32_t word) { return word >> 16; }
uint32_t Lo(uint32_t word) { return word & 0xFFFF; }

// A binning code c stands for the factor 2·c, and 0 for 1.
uint32_t Factor(uint32_t code) { return code == 0 ? 1 : 2 * code; }

// A unit of 0 stays 0 (no step); otherwise the result is at least 1: unit 4 with factor 8 gives 1,
// not 0.
uint32_t Divided(uint32_t unit, uint32_t factor) { return unit == 0 ? 0 : std::max<uint32_t>(1, unit / factor); }

// The largest multiple of unit not above value (value when unit is 0).
uint32_t SnappedDown(uint32_t value, uint32_t unit) { return unit == 0 ? value : value / unit * unit; }

// Id 0 sets bit 31, id 31 bit 0; ids of 32 or more are dropped and duplicates change nothing.
uint32_t OfferedCodings(const std::vector<uint8_t>& ids)
{
    uint32_t word = 0;
    for (uint8_t id : ids)
        if (id < 32)
            word |= 1u << (31 - id);
    return word;
}

} // namespace

// Each entry: offset, the bits held back, and the command bit that applies them. Position holds
// only its low half, so a written X start takes effect at once. Flags appears twice with different
// masks and commands.
const std::array<ModeBlockModel::Latch, ModeBlockModel::LatchCount> ModeBlockModel::Latches{{
    {Position, 0x0000FFFFu, ApplyValues},
    {Size, All, ApplyValues},
    {ColorCoding, All, ApplyValues},
    {CombinerSize, All, ApplyValues},
    {ShutterFloor, All, ApplyValues},
    {ExposureMode, All, ApplyValues},
    {Binning, BinningFactors, ApplyValues},
    {AdcResolution, All & ~AdcListForm, ApplyValues},
    {ChunkMask, All, ApplyValues},
    {ChunkMask + 4, All, ApplyValues},
    {Flags, EnableChunkData | DualVideoOutputEnable, ApplyValues},
    {PacketSize, All, ApplyPacketSize},
    {Flags, PreserveRates | DisableOverlap, ApplyPacketSize},
    {LightMeterStart, All, ApplyLightMeter},
    {LightMeterSize, All, ApplyLightMeter},
}};

// Without a block pointer the block sits at 0x3C4A00 + 0x40 per mode: mode 2 gives 0x3C4A80.
// Registers must exist before Recompute(true) reads them.
ModeBlockModel::ModeBlockModel(RegisterSpace& space, VideoModeModel model, FeatureRegisterModel* features)
    : space_(space), model_(std::move(model)), features_(features),
      pointer_(model_.blockPointer.value_or(0x3C4A00u + 0x40u * model_.mode)), state_(std::make_shared<State>())
{
    DefineRegisters();
    state_->framePeriod = Recompute(true);
}

// Hooks outlive this object through state; clearing attached under the mutex stops them from
// reaching this.
ModeBlockModel::~ModeBlockModel()
{
    std::lock_guard lock(state_->mutex);
    state_->attached = false;
}

void ModeBlockModel::DefineRegisters()
{
    const VideoModeModel& m = model_;
    // A latched register keeps the bits in effect when written; its hook
    // holds the written ones until their command.
    const auto heldBits = [](uint32_t offset) {
        uint32_t held = 0;
        for (const Latch& latch : Latches)
            if (latch.offset == offset)
                held |= latch.mask;
        if (offset == AdcResolution)
            held |= AdcListForm; // the camera's own bit
        if (offset == PolarizedOutput)
            held |= PolarizedOffered; // the outputs the camera offers
        return held;
    };
    const auto define = [&](uint32_t offset, uint32_t value, RegisterAccess access = RegisterAccess::ReadWrite) {
        RegisterDefinition definition{value, access};
        definition.selfClearingBits = heldBits(offset);
        space_.Define(AddressOf(offset), std::move(definition));
    };
    // A size of 0 means the full sensor.
    const uint32_t sizeX = m.sizeX != 0 ? m.sizeX : m.sensorWidth;
    const uint32_t sizeY = m.sizeY != 0 ? m.sizeY : m.sensorHeight;

    define(MaxSize, Pair(m.sensorWidth, m.sensorHeight), RegisterAccess::ReadOnly);
    define(UnitSize, Pair(m.unitSizeX, m.unitSizeY), RegisterAccess::ReadOnly);
    define(Position, Pair(m.startX, m.startY));
    define(Size, Pair(sizeX, sizeY));
    define(ColorCoding, uint32_t{m.colorCoding} << 24);
    define(ColorCodingInquiry, OfferedCodings(m.offeredCodings), RegisterAccess::ReadOnly);
    define(CombinerSize, m.combinerSize);
    define(ShutterFloorLimits, Pair(m.shutterFloorMinimum, 0), RegisterAccess::ReadOnly);
    define(ShutterFloor, uint32_t{m.shutterFloor} << 16);
    define(ExposureMode, uint32_t{m.exposureMode} << 16);
    define(PolarizedOutput, uint32_t{m.polarizedOutput} << 24 | (m.offeredPolarizedOutputs & PolarizedOffered));
    define(BinningInquiry, m.binningInquiry, RegisterAccess::ReadOnly);
    define(Binning, m.binning);
    define(PacketSizeLimits, 0, RegisterAccess::ReadOnly);
    define(PacketSize, uint32_t{m.packetSize} << 16);
    define(FrameRateLimits, 0, RegisterAccess::ReadOnly);
    // The rate is stored as raw float bits; 0 when unset, and Recompute(true) then puts the
    // largest rate there.
    define(FrameRate, m.frameRate ? std::bit_cast<uint32_t>(*m.frameRate) : 0);
    define(AdcInquiry, m.adcInquiry, RegisterAccess::ReadOnly);
    define(AdcResolution, uint32_t{m.adcBits} << 16 | (m.adcListForm ? AdcListForm : 0));
    define(UnitPosition, Pair(m.unitStartX, m.unitStartY), RegisterAccess::ReadOnly);
    define(LinePeriodMinimum, 0, RegisterAccess::ReadOnly);
    define(LinePeriodMaximum, 0, RegisterAccess::ReadOnly);
    define(LinePeriod, 0);
    define(LightMeterStart, m.lightMeterStart);
    define(LightMeterSize, m.lightMeterSize != 0 ? m.lightMeterSize : Pair(sizeX, sizeY));
    if (m.minSizeWord)
        define(MinSize, *m.minSizeWord, RegisterAccess::ReadOnly);
    define(ChunkMask, static_cast<uint32_t>(m.chunkMask));
    // The 64-bit chunk mask: low word first, high word at +4.
    define(ChunkMask + 4, static_cast<uint32_t>(m.chunkMask >> 32));
    if ((m.features & HasSequencerWord) != 0 && !m.sequencerWordMissing)
        define(SequencerWord, m.sequencerWord, RegisterAccess::ReadOnly);
    define(FeatureWord, m.features, RegisterAccess::ReadOnly);
    define(Flags, m.flags);
    define(SecondPolarizedOutput, uint32_t{m.secondPolarizedOutput} << 24);

    // Reads show bit 0; every write is a command.
    RegisterDefinition command{m.blockPresent ? BlockPresent : 0u};
    command.selfClearingBits = All;
    // The mutex is released before OnCommand, which takes it again.
    command.onWrite = [this, state = state_](RegisterSpace&, uint32_t written) {
        {
            std::lock_guard lock(state->mutex);
            if (!state->attached)
                return;
        }
        OnCommand(written);
    };
    space_.Define(AddressOf(ValueSetting), std::move(command));

    // One hook per latch, so Flags receives two hooks, each handling its own mask.
    for (size_t i = 0; i < Latches.size(); ++i)
        space_.AddWriteHook(AddressOf(Latches[i].offset), [this, state = state_, i](RegisterSpace&, uint32_t written) {
            {
                std::lock_guard lock(state->mutex);
                if (!state->attached)
                    return;
            }
            OnLatchedWrite(i, written);
        });
}

// Hooks run under the register space's lock, so the block does not change
// between the reads and writes below.
void ModeBlockModel::OnLatchedWrite(size_t latch, uint32_t written)
{
    // The written bits are compared with those in effect: with 640×480 in effect, writing 640×480
    // clears a pending value and 320×240 sets one.
    const Latch& l = Latches[latch];
    const uint32_t inEffect = Read(l.offset) & l.mask;
    const uint32_t bits = written & l.mask;
    std::lock_guard lock(state_->mutex);
    const bool chunkDataOff = (Read(Flags) & EnableChunkData) == 0;
    // While chunk data is off, chunk-mask bits go straight into the register and nothing stays
    // pending.
    if ((l.offset == ChunkMask || l.offset == ChunkMask + 4) && chunkDataOff) {
        Write(l.offset, (Read(l.offset) & ~l.mask) | bits); // sends nothing yet: nothing to recompute
        state_->pending[latch].reset();
    } else if (bits == inEffect)
        state_->pending[latch].reset(); // written back to the value in effect
    else
        state_->pending[latch] = bits;
}

// One write may carry several command bits; each is counted and its pending latches applied in
// table order.
void ModeBlockModel::OnCommand(uint32_t command)
{
    uint32_t framePeriod = 0;
    bool recomputed = false;
    {
        std::lock_guard lock(state_->mutex);
        if ((command & ApplyValues) != 0)
            ++state_->valueCommands;
        if ((command & ApplyPacketSize) != 0)
            ++state_->packetCommands;
        if ((command & ApplyLightMeter) != 0)
            ++state_->lightMeterCommands;
        for (size_t i = 0; i < Latches.size(); ++i) {
            const Latch& l = Latches[i];
            if ((command & l.command) == 0 || !state_->pending[i])
                continue;
            Write(l.offset, (Read(l.offset) & ~l.mask) | *state_->pending[i]);
            state_->pending[i].reset();
        }
        // Only value and packet-size commands recompute; a light-meter command alone just applies
        // its latches.
        if ((command & (ApplyValues | ApplyPacketSize)) != 0) {
            framePeriod = state_->framePeriod = Recompute(false);
            recomputed = true;
        }
    }
    // The Shutter belongs to the mode in use; the feature model's lock is
    // never taken under ours.
    if (recomputed && IsCurrentMode())
        FollowShutter(framePeriod);
}

// Compares the top three bits of the current mode with this mode and of the current format with
// the partial-scan format; false when the mode register is not defined.
bool ModeBlockModel::IsCurrentMode() const
{
    using namespace VideoRegister;
    return space_.IsDefined(CurrentMode) && space_.Peek(CurrentMode) >> 29 == model_.mode &&
           space_.Peek(CurrentFormat) >> 29 == PartialScanFormat;
}

// Uses the frame period from the last recompute, copied under the mutex and applied without it.
void ModeBlockModel::MoveShutterRange()
{
    uint32_t framePeriod;
    {
        std::lock_guard lock(state_->mutex);
        framePeriod = state_->framePeriod;
    }
    FollowShutter(framePeriod);
}

// Called with the state mutex held by OnCommand, or from the constructor without it.
uint32_t ModeBlockModel::Recompute(bool initial)
{
    const VideoModeModel& m = model_;
    // Largest size and units follow the binning factors.
    const uint32_t binning = Read(Binning);
    // Example: binning 0x00010002 gives vertical factor 2 and horizontal factor 4, so a 2048×1536
    // sensor allows 512×768.
    const uint32_t vertical = Factor(binning >> 16 & 0xFF), horizontal = Factor(binning & 0xFF);
    const uint32_t maxX = m.sensorWidth / horizontal, maxY = m.sensorHeight / vertical;
    const uint32_t unitX = Divided(m.unitSizeX, horizontal), unitY = Divided(m.unitSizeY, vertical);
    // When no start unit is configured the size unit is used, yet UnitPosition shows 0.
    const uint32_t startUnitX = Divided(m.unitStartX != 0 ? m.unitStartX : m.unitSizeX, horizontal);
    const uint32_t startUnitY = Divided(m.unitStartY != 0 ? m.unitStartY : m.unitSizeY, vertical);
    Write(MaxSize, Pair(maxX, maxY));
    Write(UnitSize, Pair(unitX, unitY));
    Write(UnitPosition, Pair(m.unitStartX != 0 ? startUnitX : 0, m.unitStartY != 0 ? startUnitY : 0));

    // A geometry that no longer fits is clamped into the largest size; so is
    // the light-meter region, whose limits are the image's.
    const auto clampIntoLargest = [&](uint32_t sizeOffset, uint32_t startOffset) {
        uint32_t sizeX = Hi(Read(sizeOffset)), sizeY = Lo(Read(sizeOffset));
        uint32_t startX = Hi(Read(startOffset)), startY = Lo(Read(startOffset));
        if (sizeX > maxX)
            sizeX = SnappedDown(maxX, unitX);
        if (sizeY > maxY)
            sizeY = SnappedDown(maxY, unitY);
        if (startX + sizeX > maxX)
            startX = SnappedDown(maxX - sizeX, startUnitX);
        if (startY + sizeY > maxY)
            startY = SnappedDown(maxY - sizeY, startUnitY);
        Write(sizeOffset, Pair(sizeX, sizeY));
        Write(startOffset, Pair(startX, startY));
    };
    clampIntoLargest(Size, Position);
    if ((m.features & HasLightMeter) != 0)
        clampIntoLargest(LightMeterSize, LightMeterStart);
    const uint32_t sizeX = Hi(Read(Size)), sizeY = Lo(Read(Size));

    const uint32_t flags = Read(Flags);
    // After construction rates are kept only with PreserveRates; otherwise the rate goes to its
    // largest and the line period to its minimum.
    const bool keepRates = !initial && (flags & PreserveRates) != 0;
    ModeTimingInput input;
    input.sizeX = static_cast<uint16_t>(sizeX);
    input.sizeY = static_cast<uint16_t>(sizeY);
    input.colorCoding = static_cast<uint8_t>(Read(ColorCoding) >> 24);
    input.combinerSize = Read(CombinerSize);
    input.adcBits = static_cast<uint8_t>(Read(AdcResolution) >> 16);
    input.packetSize = static_cast<uint16_t>(Hi(Read(PacketSize)));
    // At start an unset packet size asks for 0xFFFF; the packet size written back is the one
    // ComputeModeTiming returns.
    if (initial && input.packetSize == 0)
        input.packetSize = 0xFFFF; // the largest
    input.disableOverlap = (flags & DisableOverlap) != 0;
    const ModeTimingLimits limits = ComputeModeTiming(m, input);

    Write(PacketSizeLimits, Pair(limits.minimumPacketSize, limits.maximumPacketSize));
    Write(PacketSize, uint32_t{limits.packetSize} << 16);

    // The limits are integers of rate × scale; the value follows them exactly.
    const uint32_t scale = FrameRateScale(m.features);
    // Limits are integers of rate × scale, capped at 65535 and lowest never above highest.
    // Example: scale 100, maximum 30.5 and minimum 1.234 give 3050 and 124.
    const uint32_t highest = static_cast<uint32_t>(std::min(std::floor(double(limits.maximumFrameRate) * scale), 65535.0));
    const uint32_t lowest = std::min(highest, static_cast<uint32_t>(std::ceil(double(limits.minimumFrameRate) * scale)));
    Write(FrameRateLimits, Pair(lowest, highest));
    const float maxRate = static_cast<float>(highest) / static_cast<float>(scale);
    const float minRate = static_cast<float>(lowest) / static_cast<float>(scale);
    // A mode running at the unrounded rate may hold the exact maximum, above the rounded limit.
    const float largest = m.runsAtUnroundedRate ? std::max(maxRate, limits.maximumFrameRate) : maxRate;
    float rate = largest;
    // At start a configured rate is taken unclamped.
    if (initial && m.frameRate)
        rate = *m.frameRate;
    else if (keepRates)
        rate = std::clamp(std::bit_cast<float>(Read(FrameRate)), minRate, largest);
    Write(FrameRate, std::bit_cast<uint32_t>(rate));

    Write(LinePeriodMinimum, limits.minimumLinePeriod);
    Write(LinePeriodMaximum, limits.maximumLinePeriod);
    const uint32_t linePeriod =
        keepRates ? std::clamp(Read(LinePeriod), limits.minimumLinePeriod, limits.maximumLinePeriod)
                  : limits.minimumLinePeriod;
    Write(LinePeriod, linePeriod);

    // Microseconds at the highest rate: 3000 at scale 100 is 30 per second, 33333 µs; a highest of
    // 0 gives 0.
    const uint32_t framePeriod = highest == 0 ? 0 : static_cast<uint32_t>(1e6 / (double(highest) / scale));
    // The frame period capped at 0xFFFF and not below the floor minimum; a floor above it is
    // lowered to it.
    const uint32_t floorMaximum = std::max<uint32_t>(m.shutterFloorMinimum, std::min<uint32_t>(framePeriod, 0xFFFF));
    Write(ShutterFloorLimits, Pair(m.shutterFloorMinimum, floorMaximum));
    if (Hi(Read(ShutterFloor)) > floorMaximum)
        Write(ShutterFloor, floorMaximum << 16);
    return framePeriod;
}

// The Shutter's longest exposure is the frame period at the largest rate.
void ModeBlockModel::FollowShutter(uint32_t framePeriodMicroseconds)
{
    // Without the feature model, or with the Shutter absent, nothing changes.
    if (features_ == nullptr || !features_->HasFeature(ShutterIndex))
        return;
    const SimFeature shutter = features_->GetFeature(ShutterIndex);
    if (!shutter.IsPresent())
        return;
    if (shutter.HasAbsoluteBlock()) {
        const uint32_t current = features_->GetAbsoluteValue(ShutterIndex);
        uint32_t maximum = std::max(framePeriodMicroseconds, shutter.absoluteMinimum);
        uint32_t value = std::min(current, maximum);
        // The float form compares in seconds: 33333 µs becomes about 0.033333, and a current value
        // above it is replaced by that maximum.
        if (shutter.IsFloat()) { // raw float bits, in seconds
            const float seconds = std::max(static_cast<float>(framePeriodMicroseconds) * 1e-6f,
                                           std::bit_cast<float>(shutter.absoluteMinimum));
            maximum = std::bit_cast<uint32_t>(seconds);
            value = std::bit_cast<float>(current) > seconds ? maximum : current;
        }
        features_->SetAbsoluteRange(ShutterIndex, shutter.absoluteMinimum, maximum);
        if (value != current)
            features_->SetAbsoluteValue(ShutterIndex, value);
        return;
    }
    // Without an absolute block the 12-bit inquiry maximum becomes the frame period, capped at
    // 0xFFF and not below the inquiry's minimum; the control value is lowered if above it.
    const uint32_t minimum = shutter.inquiry >> 12 & 0xFFF;
    const uint32_t maximum = std::max(minimum, std::min<uint32_t>(framePeriodMicroseconds, 0xFFF));
    features_->SetInquiry(ShutterIndex, (shutter.inquiry & ~0xFFFu) | maximum);
    const uint32_t control = features_->GetControl(ShutterIndex);
    if ((control & 0xFFF) > maximum)
        features_->SetControl(ShutterIndex, (control & ~0xFFFu) | maximum);
}

// Sorted and deduplicated, since both Flags latches may be pending.
std::vector<uint32_t> ModeBlockModel::GetUnappliedOffsets() const
{
    std::vector<uint32_t> offsets;
    {
        std::lock_guard lock(state_->mutex);
        for (size_t i = 0; i < Latches.size(); ++i)
            if (state_->pending[i])
                offsets.push_back(Latches[i].offset);
    }
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    return offsets;
}

// Takes exactly one command bit; a combined mask or any other value returns 0.
uint32_t ModeBlockModel::GetCommandCount(uint32_t command) const
{
    std::lock_guard lock(state_->mutex);
    switch (command) {
    case ApplyValues:
        return state_->valueCommands;
    case ApplyPacketSize:
        return state_->packetCommands;
    case ApplyLightMeter:
        return state_->lightMeterCommands;
    default:
        return 0;
    }
}

} // namespace CVynUSB3::Sim
