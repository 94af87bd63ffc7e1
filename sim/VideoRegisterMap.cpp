/*
 * Builds a simulated camera's video format and mode registers in a RegisterSpace from a SimVideo.
 * Each offered mode gets a ModeBlockModel and a read-only pointer to its block, and the inquiry
 * words are derived from the offered set. The current mode and format registers have write hooks
 * that latch only values the camera can follow. The optional extended inquiry also sets a
 * capability bit. The accessors read the current mode and format back from bits 31..29 of those
 * registers.
 */
#include "sim/VideoRegisterMap.h"

#include "core/Exception.h"
#include "sim/DeviceRegisters.h"

namespace CVynUSB3::Sim {

using namespace VideoRegister;

namespace {

constexpr uint32_t NumberBits = 0xE0000000u; // bits 31..29

// Keeps bits 31..29 only, so the result is always 0..7 and can index blocks_ directly; 0x60000000
// gives 3.
uint32_t Number(uint32_t word) { return word >> 29; }

} // namespace

VideoRegisterMap::VideoRegisterMap(RegisterSpace& space, const SimVideo& video, FeatureRegisterModel* features)
    : space_(space)
{
    uint32_t offered = 0;
    for (const VideoModeModel& mode : video.modes) {
        // blocks_ holds 8 entries, so a mode of 8 or more, or a mode listed twice, throws before
        // anything is defined for it.
        if (mode.mode >= blocks_.size() || blocks_[mode.mode] != nullptr)
            throw ArgumentException(L"video", L"Each simulated mode is 0 to 7 and offered once.");
        blocks_[mode.mode] = std::make_unique<ModeBlockModel>(space, mode, features);
        space.Define(PointerAddress(mode.mode), {blocks_[mode.mode]->GetPointerValue(), RegisterAccess::ReadOnly});
        // Mode 0 sets bit 31 and mode 7 sets bit 24; offering modes 0 and 2 gives 0xA0000000.
        offered |= 1u << (31 - mode.mode);
    }
    // Both inquiries read 0 on a camera without partial scan, even when modes are offered.
    space.Define(FormatInquiry, {video.partialScan ? 1u << 24 : 0u, RegisterAccess::ReadOnly});
    space.Define(ModeInquiry, {video.partialScan ? offered : 0u, RegisterAccess::ReadOnly});

    // A write the camera cannot follow leaves the register as it was.
    RegisterDefinition mode{uint32_t{video.currentMode} << 29};
    // The kept value comes from the Poke in the hook, masked to bits 31..29, so the low bits of a
    // write never stay.
    mode.selfClearingBits = ~0u;
    // A write of 0x40000000 (mode 2) on a camera offering only modes 0 and 1 finds a null block
    // and pokes nothing.
    mode.onWrite = [this](RegisterSpace& registers, uint32_t written) {
        if (blocks_[Number(written)] != nullptr)
            registers.Poke(CurrentMode, written & NumberBits);
    };
    space.Define(CurrentMode, std::move(mode));
    RegisterDefinition format{uint32_t{video.currentFormat} << 29};
    format.selfClearingBits = ~0u;
    // Only the partialScan flag is captured, by value; every format except PartialScanFormat is
    // accepted on any camera.
    format.onWrite = [partialScan = video.partialScan](RegisterSpace& registers, uint32_t written) {
        if (Number(written) != PartialScanFormat || partialScan)
            registers.Poke(CurrentFormat, written & NumberBits);
    };
    space.Define(CurrentFormat, std::move(format));

    if (video.extendedInquiry) {
        space.Define(ExtendedInquiry, {*video.extendedInquiry, RegisterAccess::ReadOnly});
        // ORing into an existing word keeps whatever bits were defined before this constructor
        // ran.
        if (space.IsDefined(CameraRegister::CapabilityInquiry)) // the device's and features' bits stay
            space.Poke(CameraRegister::CapabilityInquiry,
                       space.Peek(CameraRegister::CapabilityInquiry) | ExtendedInquiryPresent);
        else
            space.Define(CameraRegister::CapabilityInquiry, {ExtendedInquiryPresent, RegisterAccess::ReadOnly});
        if ((*video.extendedInquiry & HasSensorType) != 0)
            space.Define(SensorType, {video.sensorType, RegisterAccess::ReadOnly});
        if ((*video.extendedInquiry & HasLineGrouping) != 0)
            space.Define(LineGrouping, {video.lineGrouping, RegisterAccess::ReadOnly});
    }
    // Runs only when the configured current mode was offered; a starting format of partial scan
    // moves that block's shutter range once, here.
    if (ModeBlockModel* current = GetModeBlock(video.currentMode);
        current != nullptr && video.currentFormat == PartialScanFormat)
        current->MoveShutterRange();
}

ModeBlockModel* VideoRegisterMap::GetModeBlock(uint8_t mode) noexcept
{
    // Null both for numbers above 7 and for modes that were not offered.
    return mode < blocks_.size() ? blocks_[mode].get() : nullptr;
}

bool VideoRegisterMap::HasUnappliedValues() const
{
    for (const auto& block : blocks_)
        if (block != nullptr && block->HasUnappliedValues())
            return true;
    return false;
}

uint8_t VideoRegisterMap::GetCurrentMode() const
{
    // Reads back whatever the hook last accepted, or the configured starting mode.
    return static_cast<uint8_t>(Number(space_.Peek(CurrentMode)));
}

uint8_t VideoRegisterMap::GetCurrentFormat() const
{
    return static_cast<uint8_t>(Number(space_.Peek(CurrentFormat)));
}

} // namespace CVynUSB3::Sim
