/*
 * Chunk-data settings of a mode: the enable flag in the mode flags and the 64-bit field mask.
 * Changes that alter what each frame carries are followed by the apply-format command and a forced
 * re-read of packet size and timing, which the camera recomputes.
 */
#include "video/PartialScanDescriptor.h"

#include "core/Exception.h"
#include "core/StringUtils.h"
#include "video/ChunkDataControl.h"
#include "video/ChunkDataFields.h"
#include "video/ModeBlock.h"

#include <algorithm>

namespace CVynUSB3 {

bool PartialScanDescriptor::GetChunkDataAvailable()
{
    return HasFeature(ModeFeature::kChunkData) && chunkData_->GetAvailable();
}

void PartialScanDescriptor::RequireChunkData()
{
    if (!GetChunkDataAvailable())
        throw InvalidOperationException(L"ChunkData unavailable.");
}

bool PartialScanDescriptor::GetEnableChunkData()
{
    RequireChunkData();
    return TestModeFlag(ModeBlock::kEnableChunkData, false);
}

void PartialScanDescriptor::SetEnableChunkData(bool on)
{
    ChangeGuard guard(*this);
    RequireChunkData();
    // Forced so the comparison uses the camera's flags, not a stale cache; an unchanged flag
    // writes nothing and sends no command.
    if (!SetModeFlag(ModeBlock::kEnableChunkData, on, true))
        return;
    WriteValueSettingBit30();
    RefreshPacketGroup(true);
}

uint64_t PartialScanDescriptor::GetChunkDataMask()
{
    RequireChunkData();
    RefreshModeFlagsAndChunkMask(false);
    return chunkMask_;
}

Array<ChunkDataField> PartialScanDescriptor::GetEnabledChunkDataFields()
{
    return ChunkDataMaskToFields(GetChunkDataMask());
}

void PartialScanDescriptor::WriteChunkMask(uint64_t mask)
{
    // Low half first: bits 31..0 go to the first quadlet, as the block layout requires.
    const Array<uint32_t> quadlets{static_cast<uint32_t>(mask), static_cast<uint32_t>(mask >> 32)};
    block_.WriteBlock(ModeBlock::kChunkMask, quadlets, false);
    Track(chunkMask_, mask);
    // What the camera sends per frame changes only while chunk data is on.
    if (GetEnableChunkData()) {
        WriteValueSettingBit30();
        RefreshPacketGroup(true);
    }
}

void PartialScanDescriptor::SetEnabledChunkDataFields(const Array<ChunkDataField>& fields)
{
    ChangeGuard guard(*this);
    RequireChunkData();
    const uint64_t mask = FieldsToMask(fields);
    // An unchanged mask returns before the fields are checked.
    if (GetChunkDataMask() == mask)
        return;
    const Array<ChunkDataField> offered = chunkData_->GetAvailableFields();
    // Every field is checked before anything is written, so a refused field leaves the camera's
    // mask untouched.
    for (ChunkDataField field : fields)
        if (std::find(offered.begin(), offered.end(), field) == offered.end())
            throw InvalidOperationException(StringUtils::Format(L"%s unavailable.", ChunkDataFieldName(field)));
    WriteChunkMask(mask);
}

void PartialScanDescriptor::EnableChunkDataField(ChunkDataField field)
{
    // No guard here; the mark is cleared first so that afterwards it tells the caller whether this
    // call wrote. Enabling a field already on returns with the mark clear.
    changed_ = false;
    const uint64_t mask = WithChunkField(GetChunkDataMask(), field);
    if (mask == chunkMask_)
        return;
    const Array<ChunkDataField> offered = chunkData_->GetAvailableFields();
    if (std::find(offered.begin(), offered.end(), field) == offered.end())
        throw InvalidOperationException(StringUtils::Format(L"%s unavailable.", ChunkDataFieldName(field)));
    WriteChunkMask(mask);
    changed_ = true;
}

void PartialScanDescriptor::DisableChunkDataField(ChunkDataField field)
{
    changed_ = false;
    // Clearing a field needs no offer check.
    const uint64_t mask = WithoutChunkField(GetChunkDataMask(), field);
    if (mask == chunkMask_)
        return;
    WriteChunkMask(mask);
    changed_ = true;
}

} // namespace CVynUSB3
