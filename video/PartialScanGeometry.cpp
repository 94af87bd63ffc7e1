/*
 * Checks and applies the image rectangle, colour coding, ADC resolution and binning settings of
 * one partial-scan video mode held in a mode block. Getters call a Refresh method before reading
 * the cached field. Most setters take a ChangeGuard, return early when the value is unchanged,
 * validate, write the packed quadlet to block_, record the new value with Track, mark a
 * value-setting bit and refresh the settings that depend on it. The image rectangle and the
 * light-meter region are both validated by Validate against the same geometry_ units and limits;
 * they differ only in the names and messages taken from GeometryTexts. The binning factors,
 * enabled properties and binning mode share one binning quadlet, mirrored in binningWord_.
 */
#include "video/PartialScanDescriptor.h"

#include "core/Exception.h"
#include "core/StringUtils.h"
#include "video/ModeBlock.h"

#include <algorithm>

namespace CVynUSB3 {

// The argument names and detail texts of one set of geometry checks.
struct PartialScanDescriptor::GeometryTexts {
    // The first six fields name the argument an exception reports: the two starts, the two sizes
    // and the two start-plus-size ends.
    const wchar_t* startX;
    const wchar_t* startY;
    const wchar_t* sizeX;
    const wchar_t* sizeY;
    const wchar_t* endX;
    const wchar_t* endY;
    // Formats taking the value and then its unit, as CheckMultiple passes them.
    const wchar_t* startXMultiple;
    const wchar_t* startYMultiple;
    const wchar_t* sizeXMultiple;
    const wchar_t* sizeYMultiple;
    // Formats taking the size and then its minimum, as CheckMinimum passes them.
    const wchar_t* sizeXMinimum;
    const wchar_t* sizeYMinimum;
    // Formats taking the start, the size and the maximum end, in that order, as CheckEnd passes
    // them.
    const wchar_t* endXMaximum;
    const wchar_t* endYMaximum;
};

namespace {

constexpr PartialScanDescriptor::GeometryTexts kImageTexts{
    L"ImageStartX",
    L"ImageStartY",
    L"ImageSizeX",
    L"ImageSizeY",
    L"ImageStartX + ImageSizeX",
    L"ImageStartY + ImageSizeY",
    L"Invalid value %d: ImageStartX must be a multiple of %d.",
    L"Invalid value %d: ImageStartY must be a multiple of %d.",
    L"Invalid value %d: ImageSizeX must be a multiple of %d.",
    L"Invalid value %d: ImageSizeY must be a multiple of %d.",
    L"Invalid value %d: ImageSizeX cannot be lower than %d.",
    L"Invalid value %d: ImageSizeY cannot be lower than %d.",
    L"Invalid value %d + %d: ImageStartX + ImageSizeX cannot exceed %d.",
    L"Invalid value %d + %d: ImageStartY + ImageSizeY cannot exceed %d.",
};

// The light-meter region reuses the image geometry units and limits, so only these names and
// messages tell its errors apart from image errors.
constexpr PartialScanDescriptor::GeometryTexts kLightMeterTexts{
    L"LightMeterROIStartX",
    L"LightMeterROIStartY",
    L"LightMeterROISizeX",
    L"LightMeterROISizeY",
    L"LightMeterROIStartX + LightMeterROISizeX",
    L"LightMeterROIStartY + LightMeterROISizeY",
    L"Invalid value %d: LightMeterROIStartX must be a multiple of %d.",
    L"Invalid value %d: LightMeterROIStartY must be a multiple of %d.",
    L"Invalid value %d: LightMeterROISizeX must be a multiple of %d.",
    L"Invalid value %d: LightMeterROISizeY must be a multiple of %d.",
    L"Invalid value %d: LightMeterROISizeX cannot be lower than %d.",
    L"Invalid value %d: LightMeterROISizeY cannot be lower than %d.",
    L"Invalid value %d + %d: LightMeterROIStartX + LightMeterROISizeX cannot exceed %d.",
    L"Invalid value %d + %d: LightMeterROIStartY + LightMeterROISizeY cannot exceed %d.",
};

void CheckMultiple(uint16_t value, uint16_t unit, const wchar_t* name, const wchar_t* format)
{
    // Example: a start of 10 with a unit of 4 leaves 2, so the call throws "Invalid value 10:
    // ImageStartX must be a multiple of 4.". A value of 0 passes for any non-zero unit.
    if (value % unit != 0)
        throw ArgumentException(name, StringUtils::Format(format, value, unit).CStr());
}

void CheckMinimum(uint16_t value, uint16_t minimum, const wchar_t* name, const wchar_t* format)
{
    // A broken minimum raises ArgumentOutOfRangeException, while a broken multiple raises
    // ArgumentException, so callers can tell the two apart by type.
    if (value < minimum)
        throw ArgumentOutOfRangeException(name, StringUtils::Format(format, value, minimum).CStr());
}

// An end equal to the maximum passes: start 1000 with size 280 against 1280 is accepted, while
// size 281 is refused.
void CheckEnd(uint16_t start, uint16_t size, uint16_t maximum, const wchar_t* name, const wchar_t* format)
{
    // In 32 bits, so that a start and size past 65535 together cannot wrap into range.
    if (static_cast<uint32_t>(start) + size > maximum)
        throw ArgumentOutOfRangeException(name, StringUtils::Format(format, start, size, maximum).CStr());
}

uint8_t DecodeFactor(uint32_t code) noexcept
{
    // Code 0 means factor 1, and any other code n means factor 2n, so code 2 gives 4. The setters
    // store factor / 2, which maps 1 to code 0 and 2 to code 1.
    return code == 0 ? 1 : static_cast<uint8_t>(2 * code);
}

// Bit 15 of both binning quadlets stands for Centered.
Array<BinningProperty> PropertiesOf(uint32_t word)
{
    // Only this one property is decoded, so the list has at most one entry whatever other bits are
    // set.
    if ((word & 0x8000u) != 0)
        return Array<BinningProperty>{BinningProperty::Centered};
    return Array<BinningProperty>();
}

} // namespace

// Checks run in a fixed order: multiples, then minimums, then ends, with X before Y in each pair.
// The first failure throws, so a value wrong in several ways reports only the earliest check.
// Because the start is never negative, the end check also bounds each size.
void PartialScanDescriptor::Validate(ImagePair start, ImagePair size, const GeometryTexts& texts) const
{
    const ImageGeometryBlock& g = geometry_;
    CheckMultiple(start.x, g.unitImageStartX, texts.startX, texts.startXMultiple);
    CheckMultiple(start.y, g.unitImageStartY, texts.startY, texts.startYMultiple);
    CheckMultiple(size.x, g.unitImageSizeX, texts.sizeX, texts.sizeXMultiple);
    CheckMultiple(size.y, g.unitImageSizeY, texts.sizeY, texts.sizeYMultiple);
    CheckMinimum(size.x, g.minImageSizeX, texts.sizeX, texts.sizeXMinimum);
    CheckMinimum(size.y, g.minImageSizeY, texts.sizeY, texts.sizeYMinimum);
    CheckEnd(start.x, size.x, g.maxImageSizeX, texts.endX, texts.endXMaximum);
    CheckEnd(start.y, size.y, g.maxImageSizeY, texts.endY, texts.endYMaximum);
}

void PartialScanDescriptor::ValidateImageGeometry(ImagePair start, ImagePair size)
{
    // Refreshes the cached geometry first, so the checks read the units and limits that geometry_
    // holds after that refresh.
    RefreshImageGeometry(false);
    Validate(start, size, kImageTexts);
}

void PartialScanDescriptor::ValidateLightMeterROI(ImagePair start, ImagePair size)
{
    RefreshLightMeterROI(false);
    Validate(start, size, kLightMeterTexts);
}

ImagePair PartialScanDescriptor::GetImageSize()
{
    RefreshImageGeometry(false);
    return {geometry_.imageSizeX, geometry_.imageSizeY};
}

uint16_t PartialScanDescriptor::GetImageSizeX()
{
    // Each axis getter goes through GetImageSize, so every call refreshes the cached geometry.
    return GetImageSize().x;
}

uint16_t PartialScanDescriptor::GetImageSizeY()
{
    return GetImageSize().y;
}

ImagePair PartialScanDescriptor::GetImageStart()
{
    RefreshImageGeometry(false);
    return {geometry_.imageStartX, geometry_.imageStartY};
}

uint16_t PartialScanDescriptor::GetImageStartX()
{
    return GetImageStart().x;
}

uint16_t PartialScanDescriptor::GetImageStartY()
{
    return GetImageStart().y;
}

// Reads the cached size and frameCombinerSize_ without a refresh. Profilometer mode makes each
// frame one line high, and the combiner then multiplies the height. Example: 640 x 480 with a
// combiner size of 8 gives 640 x 3840, or 640 x 8 in profilometer mode.
ImageGeometryInfo PartialScanDescriptor::GetImageGeometryInfo()
{
    ImageGeometryInfo info{geometry_.imageSizeX, geometry_.imageSizeY};
    if (GetProfilometerMode())
        info.height = 1;
    if (GetFrameCombinerAvailable())
        info.height *= frameCombinerSize_;
    return info;
}

void PartialScanDescriptor::SetImageSize(ImagePair size)
{
    ChangeGuard guard(*this);
    // GetImageSize refreshes geometry_, so the limits and units read below come from that refresh.
    if (GetImageSize() == size)
        return;
    // Validating with a zero start proves the size fits within the maximum, so the maximum minus
    // the size below cannot go negative.
    ValidateImageGeometry({0, 0}, size);
    // Example: a maximum of 2048, a width of 1000 and a start unit of 8 give (1048 / 2) / 8 = 65
    // in integer division, so startX is 65 * 8 = 520.
    const ImageGeometryBlock& g = geometry_;
    // Centred in the sensor, snapped down to the position unit.
    const ImagePair start{
        static_cast<uint16_t>(g.unitImageStartX * (((g.maxImageSizeX - size.x) / 2) / g.unitImageStartX)),
        static_cast<uint16_t>(g.unitImageStartY * (((g.maxImageSizeY - size.y) / 2) / g.unitImageStartY))};
    // The position goes to 0 before the new size is written, so the block never holds the new size
    // beside an old start that may not fit with it. The centred start is written afterwards.
    block_.WriteQuadlet(ModeBlock::kPosition, 0);
    block_.WriteQuadlet(ModeBlock::kSize, ModeBlock::Pack(size.x, size.y));
    block_.WriteQuadlet(ModeBlock::kPosition, ModeBlock::Pack(start.x, start.y));
    Track(geometry_.imageSizeX, size.x);
    Track(geometry_.imageSizeY, size.y);
    Track(geometry_.imageStartX, start.x);
    Track(geometry_.imageStartY, start.y);
    WriteValueSettingBit30();
    RefreshPacketGroup(true);
}

void PartialScanDescriptor::SetImageSizeX(uint16_t width)
{
    ChangeGuard guard(*this);
    if (GetImageSizeX() == width)
        return;
    // Keeps the current start and height, both refreshed by GetImageSizeX above, and validates the
    // whole rectangle that results.
    ValidateImageGeometry({geometry_.imageStartX, geometry_.imageStartY}, {width, geometry_.imageSizeY});
    block_.WriteQuadlet(ModeBlock::kSize, ModeBlock::Pack(width, geometry_.imageSizeY));
    Track(geometry_.imageSizeX, width);
    WriteValueSettingBit30();
    RefreshPacketGroup(true);
}

void PartialScanDescriptor::SetImageSizeY(uint16_t height)
{
    ChangeGuard guard(*this);
    if (GetImageSizeY() == height)
        return;
    ValidateImageGeometry({geometry_.imageStartX, geometry_.imageStartY}, {geometry_.imageSizeX, height});
    block_.WriteQuadlet(ModeBlock::kSize, ModeBlock::Pack(geometry_.imageSizeX, height));
    Track(geometry_.imageSizeY, height);
    WriteValueSettingBit30();
    RefreshPacketGroup(true);
}

void PartialScanDescriptor::SetImageStart(ImagePair start)
{
    ChangeGuard guard(*this);
    // There is no unchanged-value shortcut, so every call validates, writes and refreshes even
    // when the start stays the same.
    ValidateImageGeometry(start, GetImageSize());
    block_.WriteQuadlet(ModeBlock::kPosition, ModeBlock::Pack(start.x, start.y));
    Track(geometry_.imageStartX, start.x);
    Track(geometry_.imageStartY, start.y);
    WriteValueSettingBit30();
    RefreshPacketGroup(true);
}

void PartialScanDescriptor::SetImageStartX(uint16_t startX)
{
    ChangeGuard guard(*this);
    if (GetImageStartX() == startX)
        return;
    ValidateImageGeometry({startX, geometry_.imageStartY}, {geometry_.imageSizeX, geometry_.imageSizeY});
    block_.WriteQuadlet(ModeBlock::kPosition, ModeBlock::Pack(startX, geometry_.imageStartY));
    Track(geometry_.imageStartX, startX);
    RefreshPacketGroup(true);
}

void PartialScanDescriptor::SetImageStartY(uint16_t startY)
{
    ChangeGuard guard(*this);
    if (GetImageStartY() == startY)
        return;
    ValidateImageGeometry({geometry_.imageStartX, startY}, {geometry_.imageSizeX, geometry_.imageSizeY});
    block_.WriteQuadlet(ModeBlock::kPosition, ModeBlock::Pack(geometry_.imageStartX, startY));
    Track(geometry_.imageStartY, startY);
    WriteValueSettingBit30();
    RefreshPacketGroup(true);
}

ColorCoding PartialScanDescriptor::GetCurrentColorCoding()
{
    RefreshColorCoding(false);
    return ColorCoding(colorCoding_);
}

void PartialScanDescriptor::SetColorCoding(ColorCoding coding)
{
    ChangeGuard guard(*this);
    if (GetCurrentColorCoding() == coding)
        return;
    // Only codings listed in codings_ are accepted, and the message names the coding and mode_.
    if (!Contains(codings_, coding))
        throw ArgumentException(L"ColorCoding", StringUtils::Format(L"ColorCoding %s not supported in video mode %d.",
                                                                    coding.GetText(), mode_)
                                                    .CStr());
    // The coding id sits in the top byte of its quadlet, and the lower 24 bits are written as
    // zero.
    block_.WriteQuadlet(ModeBlock::kColorCoding, coding.GetId() << 24);
    Track(colorCoding_, coding.GetId());
    WriteValueSettingBit30();
    RefreshPacketGroup(true);
}

bool PartialScanDescriptor::GetADCResolutionAvailable() const noexcept
{
    return HasFeature(ModeFeature::kADCResolution);
}

uint8_t PartialScanDescriptor::GetADCResolution()
{
    Require(ModeFeature::kADCResolution, L"ADCResolution unavailable in video mode %d.");
    RefreshADCResolution(false);
    return adcResolution_;
}

void PartialScanDescriptor::SetADCResolution(uint8_t bits)
{
    ChangeGuard guard(*this);
    if (GetADCResolution() == bits)
        return;
    if (!Contains(adcResolutions_, bits))
        throw ArgumentException(
            L"ADCResolution",
            StringUtils::Format(L"ADCResolution of %d bits not supported in video mode %d.", bits, mode_).CStr());
    // The bit count goes into bits 16 to 23 of the quadlet. An ADC change refreshes the
    // shutter-floor group rather than the packet group.
    block_.WriteQuadlet(ModeBlock::kADCResolution, static_cast<uint32_t>(bits) << 16);
    Track(adcResolution_, bits);
    WriteValueSettingBit30();
    RefreshShutterFloorGroup(true);
}

uint8_t PartialScanDescriptor::GetMaxADCResolution()
{
    Require(ModeFeature::kADCResolution, L"ADCResolution unavailable in video mode %d.");
    // The limits come straight from the cache, with no refresh.
    return maxADCResolution_;
}

uint8_t PartialScanDescriptor::GetMinADCResolution()
{
    Require(ModeFeature::kADCResolution, L"ADCResolution unavailable in video mode %d.");
    return minADCResolution_;
}

Array<uint8_t> PartialScanDescriptor::GetAvailableADCResolutions()
{
    Require(ModeFeature::kADCResolution, L"ADCResolution unavailable in video mode %d.");
    return adcResolutions_;
}

bool PartialScanDescriptor::GetBinningAvailable() const noexcept
{
    return HasFeature(ModeFeature::kBinning);
}

bool PartialScanDescriptor::GetIsometricBinning() const noexcept
{
    return HasFeature(ModeFeature::kIsometricBinning);
}

Array<uint8_t> PartialScanDescriptor::GetAvailableVerticalBinnings()
{
    Require(ModeFeature::kBinning, L"Binning unavailable in video mode %d.");
    return verticalBinnings_;
}

Array<uint8_t> PartialScanDescriptor::GetAvailableHorizontalBinnings()
{
    Require(ModeFeature::kBinning, L"Binning unavailable in video mode %d.");
    return horizontalBinnings_;
}

uint8_t PartialScanDescriptor::GetVerticalBinning()
{
    Require(ModeFeature::kBinning, L"Binning unavailable in video mode %d.");
    RefreshBinning(false);
    // The vertical code is bits 16 to 23 of the binning word and the horizontal code is bits 0 to
    // 7. Both pass through DecodeFactor.
    return DecodeFactor((binningWord_ >> 16) & 0xFFu);
}

uint8_t PartialScanDescriptor::GetHorizontalBinning()
{
    Require(ModeFeature::kBinning, L"Binning unavailable in video mode %d.");
    RefreshBinning(false);
    return DecodeFactor(binningWord_ & 0xFFu);
}

void PartialScanDescriptor::SetVerticalBinning(uint8_t factor)
{
    ChangeGuard guard(*this);
    if (GetVerticalBinning() == factor)
        return;
    if (!Contains(verticalBinnings_, factor))
        throw ArgumentException(
            L"VerticalBinning",
            StringUtils::Format(L"VerticalBinning %d not supported in video mode %d.", factor, mode_).CStr());
    // Shifting factor & 0xFE left by 15 puts factor / 2 (integer division) into bits 16 to 23, so
    // factor 4 becomes code 2 and factor 1 becomes code 0. Every other byte of the word is kept.
    const uint32_t word = (binningWord_ & ~0x00FF0000u) | (static_cast<uint32_t>(factor & 0xFEu) << 15);
    block_.WriteQuadlet(ModeBlock::kBinning, word);
    Track(binningWord_, word);
    WriteValueSettingBit30();
    // Changing a factor refreshes the geometry group, which is why FromXml restores binning before
    // the image rectangle.
    RefreshGeometryGroup(true);
}

void PartialScanDescriptor::SetHorizontalBinning(uint8_t factor)
{
    ChangeGuard guard(*this);
    if (GetHorizontalBinning() == factor)
        return;
    if (!Contains(horizontalBinnings_, factor))
        throw ArgumentException(
            L"HorizontalBinning",
            StringUtils::Format(L"HorizontalBinning %d not supported in video mode %d.", factor, mode_).CStr());
    // The horizontal code is factor / 2 in bits 0 to 7, the same encoding as the vertical one, so
    // factor 1 gives 0.
    const uint32_t word = (binningWord_ & ~0x000000FFu) | (factor >> 1);
    block_.WriteQuadlet(ModeBlock::kBinning, word);
    Track(binningWord_, word);
    WriteValueSettingBit30();
    RefreshGeometryGroup(true);
}

void PartialScanDescriptor::RequireBinningMode()
{
    Require(ModeFeature::kBinning, L"Binning unavailable in video mode %d.");
    // A mode that has binning but an empty mode list raises InvalidOperationException rather than
    // the missing-feature error.
    if (binningModes_.Count() == 0)
        throw InvalidOperationException(StringUtils::Format(L"BinningMode unavailable in video mode %d.", mode_));
}

bool PartialScanDescriptor::GetBinningModeAvailable()
{
    Require(ModeFeature::kBinning, L"Binning unavailable in video mode %d.");
    return binningModes_.Count() != 0;
}

Array<BinningMode> PartialScanDescriptor::GetAvailableBinningModes()
{
    RequireBinningMode();
    return binningModes_;
}

BinningMode PartialScanDescriptor::GetBinningMode()
{
    RequireBinningMode();
    RefreshBinning(false);
    // The mode id is the top four bits of the word, and an id of kBinningModeCount or above
    // throws.
    const uint32_t mode = binningWord_ >> 28;
    if (mode >= kBinningModeCount)
        throw ArgumentException::FromSentence(L"Invalid BinningMode id.");
    return static_cast<BinningMode>(mode);
}

void PartialScanDescriptor::SetBinningMode(BinningMode mode)
{
    if (GetBinningMode() == mode)
        return;
    if (!Contains(binningModes_, mode))
        throw ArgumentException(L"BinningMode");
    // Replaces only bits 28 to 31 and keeps the factors and property mask below them. binningWord_
    // is assigned directly, and no other group is refreshed.
    const uint32_t word = (static_cast<uint32_t>(mode) << 28) | (binningWord_ & 0x0FFFFFFFu);
    block_.WriteQuadlet(ModeBlock::kBinning, word);
    binningWord_ = word;
}

Array<BinningProperty> PartialScanDescriptor::GetAvailableBinningProperties()
{
    // Read from the block's inquiry quadlet on every call rather than from a cached field.
    return PropertiesOf(block_.ReadQuadlet(ModeBlock::kBinningInquiry));
}

Array<BinningProperty> PartialScanDescriptor::GetEnabledBinningProperties()
{
    // Reads the binning quadlet from the block rather than from binningWord_, so it reports what
    // the block holds.
    return PropertiesOf(block_.ReadQuadlet(ModeBlock::kBinning));
}

void PartialScanDescriptor::SetEnabledBinningProperties(const Array<BinningProperty>& properties)
{
    uint32_t mask = 0;
    for (BinningProperty property : properties) {
        // Every property is checked before anything is written, so one unsupported entry throws
        // and leaves the word untouched. The availability quadlet is read again for each entry.
        if (!Contains(GetAvailableBinningProperties(), property))
            throw InvalidOperationException(
                StringUtils::Format(L"unable to set %s binning property.", BinningPropertyText(property)));
        // A property with id p sets bit 0x80 >> p of the mask, which is then shifted into bits 8
        // to 15. Id 0 therefore sets bit 15, the bit PropertiesOf reads. A repeated property sets
        // the same bit again.
        mask |= 0x80u >> static_cast<uint32_t>(property);
    }
    // Bits 8 to 15 are replaced as a whole, so an empty list clears every enabled property.
    const uint32_t word = (binningWord_ & ~0x0000FF00u) | (mask << 8);
    block_.WriteQuadlet(ModeBlock::kBinning, word);
    binningWord_ = word;
}

} // namespace CVynUSB3
