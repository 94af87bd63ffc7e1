/*
 * Drives a camera's fixed-pattern-noise calibration: DSNU offsets and PRNU gains in list banks,
 * the black level and defect pixel controls, the init, reset and erase commands, and flash load
 * and save. Refresh fills the info word, flash index limit and sensor size and name, and the other
 * calls gate on those fields, so it must run first. Written coefficients go from an image-sized or
 * sensor-sized array through version-dependent gain encoding and widening to the sensor, then
 * split into layout runs written chunked to the working bank; reads take the same path backwards.
 * Public calls take the device lock and inner calls take it again while it is held.
 */
#include "calibration/CalibrationControl.h"

#include "calibration/CalibrationGains.h"
#include "calibration/CalibrationLayout.h"
#include "controls/BasicControlInquiry.h"
#include "controls/PeripheralRegisters.h"
#include "core/Exception.h"
#include "core/StringUtils.h"
#include "device/ChunkedTransfer.h"
#include "device/IMessenger.h"
#include "video/VideoController.h"

#include <algorithm>
#include <cmath>

namespace CVynUSB3 {

namespace {

namespace CalP = PeripheralRegisters;
namespace Gains = CalibrationGains;

// The "FPNParameters" block.
constexpr uint32_t kCalDsnuWritten = 4;
// Byte offsets added to GetBaseAddress(), like kCalDsnuWritten above.
constexpr uint32_t kCalPrnuShift = 12;
constexpr uint32_t kCalCommand = 16;
constexpr uint32_t kCalInfo = 20;

// Command words written to kCalCommand, one top bit each; kCalShiftMask keeps the low five bits of
// the PRNU shift word when it is read back.
constexpr uint32_t kCalInitialise = 0x80000000u;
constexpr uint32_t kCalReset = 0x40000000u;
constexpr uint32_t kCalErase = 0x20000000u;
constexpr uint32_t kCalShiftMask = 0x1F;

// Info word.
constexpr uint32_t kCalDsnuFlag = 1u << 0;
constexpr uint32_t kCalPrnuFlag = 1u << 1;
constexpr uint32_t kCalDsnuPresent = 1u << 2;
constexpr uint32_t kCalPrnuPresent = 1u << 3;
constexpr uint32_t kCalInitAvailable = 1u << 4;
constexpr uint32_t kCalResetAvailable = 1u << 5;
constexpr uint32_t kCalFlashAvailable = 1u << 6;
constexpr uint32_t kCalInitNotDuringAcquisition = 1u << 7;
constexpr uint32_t kCalResetNotDuringAcquisition = 1u << 8;
constexpr uint32_t kCalEraseAvailable = 1u << 9;
// What a camera without the info register has: version 0, bits 0 to 6.
constexpr uint32_t kCalInfoWithoutRegister = 0x7F;
// The reply code Refresh takes to mean the info register is absent; any other transfer error is
// rethrown.
constexpr uint32_t kCalRcodeAddressError = 7;

// Camera registers.
constexpr uint32_t kCalStatusWord = 0xF0F00000;
// Tested against the word read from CalP::kCapabilities before the head features are read.
constexpr uint32_t kCalHeadFeaturesPresent = 1u << 4; // in 0xF0F00408
constexpr uint32_t kCalHeadFeatures = 0xF0F00420;
// Bits of the head features word: without a reported size Refresh throws, while the name is
// optional.
constexpr uint32_t kCalSensorSizeReported = 1u << 31;
constexpr uint32_t kCalSensorNameReported = 1u << 30;
// The size word holds the width in its upper 16 bits and the line count in its lower 16.
constexpr uint32_t kCalSensorSize = 0xF0F00F80;
constexpr uint32_t kCalSensorName = 0xF0F00F84;
constexpr size_t kCalSensorNameBytes = 12;

// List 0.
constexpr uint8_t kCalWorkingBank = 8;
// Coefficients are written and read in the working bank; Save and Load copy between it and the
// flash bank, then touch word 0 of the handshake bank.
constexpr uint8_t kCalFlashBank = 4;
constexpr uint8_t kCalHandshakeBank = 1;
// Byte offsets inside a bank; run offsets are added to them and the sum is cast to 16 bits.
constexpr uint16_t kCalDsnuOffset = 0;
constexpr uint16_t kCalPrnuOffset = 32768;

// Bit of the boot status that IsAcquiring tests.
constexpr uint64_t kCalAcquiringBit = 1ull << 62;

const wchar_t* const kCalUnavailable = L"Non uniformity coefficient list control unavailable.";
const wchar_t* const kCalUnsupportedVersion = L"Unsupported calibration control version.";
const wchar_t* const kCalFlashUnavailable = L"Load and save operations not available.";
const wchar_t* const kCalDsnuArgument = L"DSNUCoeffs";
const wchar_t* const kCalPrnuArgument = L"PRNUCoeffs";

// The message names the one length accepted, for example "Array length must be 1048576.".
[[noreturn]] void RefuseLength(const wchar_t* argumentName, size_t expected)
{
    throw ArgumentException(argumentName,
                            StringUtils::Format(L"Array length must be %llu.", static_cast<unsigned long long>(expected)).CStr());
}

[[noreturn]] void RefuseGains(double least, double most)
{
    throw ArgumentException(kCalPrnuArgument,
                            StringUtils::Format(L"All values must be between %f and %f.", least, most).CStr());
}

} // namespace

// Both bases address the same device: one through the FPNParameters peripheral block and one
// through the FPN list; the black level and defect pixel controls also share it.
CalibrationControl::CalibrationControl(IMessenger* device, VideoController* videoController)
    : CustomPeripheral(device, CalP::Index::FPNParameters, CalP::PeripheralName(CalP::Index::FPNParameters)),
      ListControl(device, CalP::List::FPN, CalP::ListName(CalP::List::FPN)), videoController_(videoController),
      blackLevel_(device), defectPixels_(device)
{
}

void CalibrationControl::Refresh()
{
    auto lock = Device().Lock(true);
    // Nothing of the last camera opened on this object may stay.
    info_ = 0;
    maxFlashIndex_ = 0;
    sensorWidth_ = 0;
    sensorLines_ = 0;
    sensorName_ = String();

    // The feature presence mask is read once and handed to both sub-controls.
    const uint64_t presence = BasicControlInquiry::ReadFeaturePresenceMask(&Device());
    blackLevel_.Refresh(presence);
    defectPixels_.Refresh(presence);

    CustomPeripheral::InquireAvailable();
    if (CustomPeripheral::available_) {
        try {
            info_ = Device().ReadQuadlet(GetBaseAddress() + kCalInfo);
        } catch (const XFerException& error) {
            if (error.GetRCode() != kCalRcodeAddressError)
                throw;
            // Such a camera counts as version 0 with bits 0 to 6 set: both flags, both present
            // bits, init, reset and flash.
            info_ = kCalInfoWithoutRegister;
        }
    }
    if ((info_ & kCalFlashAvailable) != 0)
        maxFlashIndex_ = static_cast<uint16_t>((Device().ReadQuadlet(kCalStatusWord) >> 16) & 0xF);
    // Without either list the method returns before the list and sensor checks, so such a camera
    // never throws here and the sensor size stays 0.
    if ((info_ & (kCalDsnuPresent | kCalPrnuPresent)) == 0)
        return;

    ListControl::InquireAvailable();
    if (!ListControl::available_)
        throw InvalidOperationException(L"Calibartion list control not available.");
    if ((Device().ReadQuadlet(CalP::kCapabilities) & kCalHeadFeaturesPresent) == 0)
        throw InvalidOperationException(L"Head features not available.");
    const uint32_t headFeatures = Device().ReadQuadlet(kCalHeadFeatures);
    if ((headFeatures & kCalSensorSizeReported) == 0)
        throw InvalidOperationException(L"Sensor size information unavailable.");
    const uint32_t size = Device().ReadQuadlet(kCalSensorSize);
    // Example: a size word of 0x08000600 gives 2048 columns and 1536 lines.
    sensorWidth_ = size >> 16;
    sensorLines_ = size & 0xFFFF;
    if ((headFeatures & kCalSensorNameReported) != 0) {
        uint8_t bytes[kCalSensorNameBytes] = {};
        Device().ReadBlock(bytes, kCalSensorName, kCalSensorNameBytes);
        std::wstring name;
        // The name ends at the first zero byte or after 12 bytes; each byte becomes one wide
        // character.
        for (size_t i = 0; i < kCalSensorNameBytes && bytes[i] != 0; ++i)
            name.push_back(static_cast<wchar_t>(bytes[i]));
        sensorName_ = String(name.c_str());
    }
}

// Only controls found present are re-read; Init and Load call this after their commands.
void CalibrationControl::RefreshControls()
{
    auto lock = Device().Lock(true);
    if (blackLevel_.IsPresent())
        blackLevel_.Refresh();
    if (defectPixels_.IsPresent())
        defectPixels_.Refresh();
}

bool CalibrationControl::GetAvailable()
{
    auto lock = Device().Lock(true);
    // True when any one part exists, even if the peripheral block itself is absent.
    return CustomPeripheral::available_ || blackLevel_.IsPresent() || defectPixels_.IsPresent();
}

bool CalibrationControl::HasInfoBit(uint32_t bit)
{
    auto lock = Device().Lock(true);
    return (info_ & bit) != 0;
}

bool CalibrationControl::IsAcquiring()
{
    // Takes no lock; every caller already holds it.
    return (Device().GetBootStatus() & kCalAcquiringBit) != 0;
}

// Example: horizontal binning 2 and an image 640 wide from X 100 give 1280 columns from 200.
// Without a video controller the image is the whole sensor from column 0, and monochrome keeps its
// default true.
CalibrationColumns CalibrationControl::Columns()
{
    CalibrationColumns columns;
    columns.lines = static_cast<size_t>(sensorLines_);
    columns.sensorWidth = static_cast<size_t>(sensorWidth_);
    if (videoController_ == nullptr) {
        columns.width = columns.sensorWidth;
        return columns;
    }
    const size_t factor = videoController_->GetBinningAvailable() ? videoController_->GetHorizontalBinning() : 1;
    columns.width = size_t{videoController_->GetImageSizeX()} * factor;
    columns.start = size_t{videoController_->GetImageStartX()} * factor;
    columns.monochrome = videoController_->GetMonochromatic();
    return columns;
}

// Coefficient lists.

bool CalibrationControl::GetDSNUAvailable()
{
    auto lock = Device().Lock(true);
    // Version 0 needs both the flag and the present bit; version 1 needs the present bit only; any
    // other version throws.
    switch (Version()) {
    case 0:
        return (info_ & (kCalDsnuPresent | kCalDsnuFlag)) == (kCalDsnuPresent | kCalDsnuFlag);
    case 1:
        return (info_ & kCalDsnuPresent) != 0;
    default:
        throw InvalidOperationException(kCalUnsupportedVersion);
    }
}

bool CalibrationControl::GetPRNUAvailable()
{
    auto lock = Device().Lock(true);
    switch (Version()) {
    case 0:
        return (info_ & (kCalPrnuPresent | kCalPrnuFlag)) == (kCalPrnuPresent | kCalPrnuFlag);
    case 1:
        return (info_ & kCalPrnuPresent) != 0;
    default:
        throw InvalidOperationException(kCalUnsupportedVersion);
    }
}

double CalibrationControl::GetMaxPRNU()
{
    auto lock = Device().Lock(true);
    switch (Version()) {
    case 0:
        // For version 0 this is the largest gain at shift 0.
        return Gains::MaxGainV0(0);
    case 1:
        return Gains::kMaxGainV1;
    default:
        throw InvalidOperationException(kCalUnsupportedVersion);
    }
}

double CalibrationControl::GetMinPRNU()
{
    auto lock = Device().Lock(true);
    if (Version() > 1)
        throw InvalidOperationException(kCalUnsupportedVersion);
    return 0.0;
}

// Only image-sized arrays are taken here; WriteDSNU also takes sensor-sized ones.
void CalibrationControl::SetDSNU(const uint16_t* values, size_t count)
{
    auto lock = Device().Lock(true);
    if (!GetDSNUAvailable())
        throw InvalidOperationException(kCalUnavailable);
    if (const size_t expected = Columns().ImageCount(); count != expected)
        RefuseLength(kCalDsnuArgument, expected);
    WriteDSNU(values, count);
}

void CalibrationControl::SetPRNU(const double* values, size_t count)
{
    auto lock = Device().Lock(true);
    if (!GetPRNUAvailable())
        throw InvalidOperationException(kCalUnavailable);
    if (const size_t expected = Columns().ImageCount(); count != expected)
        RefuseLength(kCalPrnuArgument, expected);
    WritePRNU(values, count);
}

Array<uint16_t> CalibrationControl::GetDSNU()
{
    auto lock = Device().Lock(true);
    if (!GetDSNUAvailable())
        throw InvalidOperationException(kCalUnavailable);
    return ReadDSNU(false);
}

Array<double> CalibrationControl::GetPRNU()
{
    auto lock = Device().Lock(true);
    if (!GetPRNUAvailable())
        throw InvalidOperationException(kCalUnavailable);
    return ReadPRNU(false);
}

// Both the sensor and the image length are accepted, but a refusal names the sensor length.
void CalibrationControl::CheckStoredLength(size_t count, const wchar_t* argumentName)
{
    const CalibrationColumns columns = Columns();
    if (count != columns.SensorCount() && count != columns.ImageCount())
        RefuseLength(argumentName, columns.SensorCount());
}

std::vector<uint16_t> CalibrationControl::ToSensorWords(std::vector<uint16_t> words, const wchar_t* argumentName)
{
    const CalibrationColumns columns = Columns();
    // A sensor-length array passes unchanged and unchecked, also when the image spans the whole
    // sensor and both counts are equal.
    if (words.size() == columns.SensorCount())
        return words;
    CheckCalibrationColumns(columns, argumentName);
    return WidenToSensor(words.data(), columns);
}

void CalibrationControl::WriteDSNU(const uint16_t* values, size_t count)
{
    auto lock = Device().Lock(true);
    CheckStoredLength(count, kCalDsnuArgument);
    const std::vector<uint16_t> words = ToSensorWords(std::vector<uint16_t>(values, values + count), kCalDsnuArgument);
    WriteRegion(words, kCalDsnuOffset);
    // Only cameras with the DSNU flag are told with a zero write that new offsets are in place.
    if ((info_ & kCalDsnuFlag) != 0)
        Device().WriteQuadlet(GetBaseAddress() + kCalDsnuWritten, 0);
}

std::vector<uint16_t> CalibrationControl::EncodeGains(const double* values, size_t count, uint32_t& shift)
{
    shift = 0;
    // NaN is tested on its own because every comparison with NaN is false, so the range tests
    // below would let it through.
    const bool anyNaN = std::any_of(values, values + count, [](double v) { return std::isnan(v); });
    const auto [smallest, largest] =
        count == 0 ? std::pair<const double*, const double*>{nullptr, nullptr} : std::minmax_element(values, values + count);
    std::vector<uint16_t> words(count);
    switch (Version()) {
    case 1:
        // Version 1 takes each gain in its fixed range, with no shift.
        if (anyNaN || (count != 0 && (*smallest < Gains::kMinGainV1 || *largest > Gains::kMaxGainV1)))
            RefuseGains(Gains::kMinGainV1, Gains::kMaxGainV1);
        std::transform(values, values + count, words.begin(), [](double g) { return Gains::EncodeV1(g); });
        return words;
    case 0: {
        if (anyNaN)
            RefuseGains(Gains::MinGainV0(0), Gains::MaxGainV0(0));
        // Version 0 picks one shift for the whole array from its smallest and largest gain; an
        // empty array gets kMaxShift and no shift that fits refuses the array. The refusal names
        // the range at shift 0.
        const std::optional<uint32_t> chosen =
            count == 0 ? std::optional<uint32_t>(Gains::kMaxShift) : Gains::ChooseShiftV0(*smallest, *largest);
        if (!chosen)
            RefuseGains(Gains::MinGainV0(0), Gains::MaxGainV0(0));
        shift = *chosen;
        std::transform(values, values + count, words.begin(), [&](double g) { return Gains::EncodeV0(g, shift); });
        return words;
    }
    default:
        throw InvalidOperationException(kCalUnsupportedVersion);
    }
}

void CalibrationControl::WritePRNU(const double* values, size_t count)
{
    auto lock = Device().Lock(true);
    CheckStoredLength(count, kCalPrnuArgument);
    uint32_t shift = 0;
    std::vector<uint16_t> encoded = EncodeGains(values, count, shift);
    // Every refusal comes before the first write: a refused array changes
    // neither the coefficients nor the shift they are read with.
    const std::vector<uint16_t> words = ToSensorWords(std::move(encoded), kCalPrnuArgument);
    CalibrationLayoutRuns(sensorName_, words.size());
    // Only version 0 decodes gains with a stored shift; the shift is written before the
    // coefficients it applies to.
    if (Version() == 0)
        Device().WriteQuadlet(GetBaseAddress() + kCalPrnuShift, shift);
    WriteRegion(words, kCalPrnuOffset);
}

// Each run gathers sensor words firstWord, firstWord + stride, ... into one contiguous piece and
// writes it to the working bank at offset + byteOffset. Example: firstWord 1, stride 2, 3 words
// takes words 1, 3 and 5.
void CalibrationControl::WriteRegion(const std::vector<uint16_t>& sensorWords, uint16_t offset)
{
    const std::vector<CalibrationRun> runs = CalibrationLayoutRuns(sensorName_, sensorWords.size());
    std::vector<uint16_t> piece;
    for (const CalibrationRun& run : runs) {
        piece.resize(run.words);
        for (size_t k = 0; k < run.words; ++k)
            piece[k] = sensorWords[run.firstWord + k * run.stride];
        DeviceWriteChunked(Device(), GetAddress(static_cast<uint16_t>(offset + run.byteOffset), kCalWorkingBank),
                           reinterpret_cast<const uint8_t*>(piece.data()), piece.size() * sizeof(uint16_t),
                           ChunkAddressing::Advancing);
    }
}

std::vector<uint16_t> CalibrationControl::ReadRegion(uint16_t offset)
{
    // The count comes from the sensor size Refresh read, not from the columns; words that no run
    // covers stay 0.
    const size_t count = static_cast<size_t>(sensorLines_ * sensorWidth_);
    const std::vector<CalibrationRun> runs = CalibrationLayoutRuns(sensorName_, count);
    std::vector<uint16_t> words(count, 0);
    std::vector<uint16_t> piece;
    for (const CalibrationRun& run : runs) {
        piece.assign(run.words, 0);
        DeviceReadChunked(Device(), GetAddress(static_cast<uint16_t>(offset + run.byteOffset), kCalWorkingBank),
                          reinterpret_cast<uint8_t*>(piece.data()), piece.size() * sizeof(uint16_t),
                          ChunkAddressing::Advancing);
        for (size_t k = 0; k < run.words; ++k)
            words[run.firstWord + k * run.stride] = piece[k];
    }
    return words;
}

std::vector<uint16_t> CalibrationControl::ReadWords(uint16_t offset, bool wholeSensor, const wchar_t* argumentName)
{
    const CalibrationColumns columns = Columns();
    // Cutting applies only when the image is narrower than the sensor; the columns are checked
    // before any read, so bad columns fail without bus traffic.
    const bool cut = !wholeSensor && columns.SensorCount() != columns.ImageCount();
    if (cut)
        CheckCalibrationColumns(columns, argumentName);
    std::vector<uint16_t> words = ReadRegion(offset);
    return cut ? CutImageColumns(words.data(), columns) : words;
}

Array<uint16_t> CalibrationControl::ReadDSNU(bool wholeSensor)
{
    auto lock = Device().Lock(true);
    const std::vector<uint16_t> words = ReadWords(kCalDsnuOffset, wholeSensor, kCalDsnuArgument);
    Array<uint16_t> values(words.size());
    std::copy(words.begin(), words.end(), values.begin());
    return values;
}

Array<double> CalibrationControl::ReadPRNU(bool wholeSensor)
{
    auto lock = Device().Lock(true);
    const uint32_t version = Version();
    if (version > 1)
        throw InvalidOperationException(kCalUnsupportedVersion);
    const std::vector<uint16_t> words = ReadWords(kCalPrnuOffset, wholeSensor, kCalPrnuArgument);
    // The shift is masked to five bits; version 1 reads no shift.
    const uint32_t shift = version == 0 ? Device().ReadQuadlet(GetBaseAddress() + kCalPrnuShift) & kCalShiftMask : 0;
    Array<double> gains(words.size());
    for (size_t i = 0; i < words.size(); ++i)
        gains[i] = version == 0 ? Gains::DecodeV0(words[i], shift) : Gains::DecodeV1(words[i]);
    return gains;
}

// Black level and defect pixels.

bool CalibrationControl::GetBlackLevelOffsetAvailable()
{
    return blackLevel_.IsPresent();
}

void CalibrationControl::SetBlackLevelOffset(uint32_t value)
{
    // Only the setter takes the lock here; the other black level and defect pixel calls go
    // straight to the sub-controls.
    auto lock = Device().Lock(true);
    blackLevel_.SetValue(value);
}

uint32_t CalibrationControl::GetBlackLevelOffset()
{
    return blackLevel_.GetValue();
}

uint32_t CalibrationControl::GetMaxBlackLevelOffset()
{
    return blackLevel_.GetMax();
}

uint32_t CalibrationControl::GetMinBlackLevelOffset()
{
    return blackLevel_.GetMin();
}

bool CalibrationControl::GetAutoBlackLevelOffsetAvailable()
{
    return blackLevel_.IsPresent() && blackLevel_.GetAutoCapability();
}

void CalibrationControl::SetAutoBlackLevelOffset(bool on)
{
    blackLevel_.SetAuto(on);
}

bool CalibrationControl::GetAutoBlackLevelOffset()
{
    return blackLevel_.GetAuto();
}

bool CalibrationControl::GetDefectPixelCorrectionAvailable()
{
    return defectPixels_.IsPresent();
}

void CalibrationControl::SetDefectPixelCorrectionEnabled(bool on)
{
    defectPixels_.SetOn(on);
}

bool CalibrationControl::GetDefectPixelCorrectionEnabled()
{
    return defectPixels_.GetOn();
}

// Commands.

bool CalibrationControl::GetInitAvailable()
{
    return HasInfoBit(kCalInitAvailable);
}

void CalibrationControl::Init()
{
    auto lock = Device().Lock(true);
    if ((info_ & kCalInitAvailable) == 0)
        throw InvalidOperationException(L"Init operation not available.");
    // Version 0 always refuses during acquisition; later versions refuse only when their info bit
    // says so.
    if ((Version() == 0 || (info_ & kCalInitNotDuringAcquisition) != 0) && IsAcquiring())
        throw InvalidOperationException(L"Cannot call calibration init during acquisition.");
    Device().WriteQuadlet(GetBaseAddress() + kCalCommand, kCalInitialise);
    RefreshControls();
}

bool CalibrationControl::GetResetAvailable()
{
    return HasInfoBit(kCalResetAvailable);
}

void CalibrationControl::Reset()
{
    auto lock = Device().Lock(true);
    if ((info_ & kCalResetAvailable) == 0)
        throw InvalidOperationException(L"Reset operation not available.");
    // The reverse of Init: version 0 never checks acquisition, and after the command only the
    // black level is re-read.
    if (Version() != 0 && (info_ & kCalResetNotDuringAcquisition) != 0 && IsAcquiring())
        throw InvalidOperationException(L"Cannot call calibration reset during acquisition.");
    Device().WriteQuadlet(GetBaseAddress() + kCalCommand, kCalReset);
    if (blackLevel_.IsPresent())
        blackLevel_.Refresh();
}

// Flash channels.

bool CalibrationControl::GetLoadSaveAvailable()
{
    return HasInfoBit(kCalFlashAvailable);
}

bool CalibrationControl::GetEraseAvailable()
{
    return HasInfoBit(kCalEraseAvailable);
}

uint16_t CalibrationControl::GetMaxFlashIndex()
{
    auto lock = Device().Lock(true);
    if ((info_ & kCalFlashAvailable) == 0)
        throw InvalidOperationException(kCalFlashUnavailable);
    return maxFlashIndex_;
}

void CalibrationControl::EnsureFlashIndex(uint16_t index)
{
    // Valid indexes run from 0 to maxFlashIndex_ inclusive, so with no flash every index but 0 is
    // refused.
    if (index > maxFlashIndex_)
        throw ArgumentOutOfRangeException(L"index");
}

// The index, kept to four bits, goes to bits 12 to 15 of the status word; index 3 writes 0x3000.
void CalibrationControl::SelectFlashChannel(uint16_t index)
{
    // No command bit: the write only selects the channel.
    Device().WriteQuadlet(kCalStatusWord, static_cast<uint32_t>(index & 15u) << 12);
}

void CalibrationControl::CopyRegion(uint8_t fromBank, uint8_t toBank, uint16_t offset)
{
    // The whole region is read into memory, then written to the other bank at the same offset.
    std::vector<uint8_t> bytes(kCalibrationRegionBytes);
    DeviceReadChunked(Device(), GetAddress(offset, fromBank), bytes.data(), bytes.size(), ChunkAddressing::Advancing);
    DeviceWriteChunked(Device(), GetAddress(offset, toBank), bytes.data(), bytes.size(), ChunkAddressing::Advancing);
}

void CalibrationControl::Save(uint16_t index)
{
    auto lock = Device().Lock(true);
    if ((info_ & kCalFlashAvailable) == 0)
        throw InvalidOperationException(kCalFlashUnavailable);
    if (IsAcquiring())
        throw InvalidOperationException(L"Cannot save calibration data during acquisition.");
    EnsureFlashIndex(index);
    // The channel is selected before the copies, and the handshake write comes last, after every
    // present region is in the flash bank.
    SelectFlashChannel(index);
    if ((info_ & kCalDsnuPresent) != 0)
        CopyRegion(kCalWorkingBank, kCalFlashBank, kCalDsnuOffset);
    if ((info_ & kCalPrnuPresent) != 0)
        CopyRegion(kCalWorkingBank, kCalFlashBank, kCalPrnuOffset);
    Device().WriteQuadlet(GetAddress(0, kCalHandshakeBank), 0);
}

void CalibrationControl::Load(uint16_t index)
{
    auto lock = Device().Lock(true);
    if ((info_ & kCalFlashAvailable) == 0)
        throw InvalidOperationException(kCalFlashUnavailable);
    if (IsAcquiring())
        throw InvalidOperationException(L"Cannot load calibration data during acquisition.");
    EnsureFlashIndex(index);
    SelectFlashChannel(index);
    if ((info_ & kCalDsnuPresent) != 0)
        CopyRegion(kCalFlashBank, kCalWorkingBank, kCalDsnuOffset);
    if ((info_ & kCalPrnuPresent) != 0)
        CopyRegion(kCalFlashBank, kCalWorkingBank, kCalPrnuOffset);
    // The handshake read follows the copies; the present controls are then re-read.
    Device().ReadQuadlet(GetAddress(0, kCalHandshakeBank));
    RefreshControls();
}

void CalibrationControl::Erase(uint16_t index)
{
    auto lock = Device().Lock(true);
    if ((info_ & kCalEraseAvailable) == 0)
        throw InvalidOperationException(L"Erase operation not available.");
    if (IsAcquiring())
        throw InvalidOperationException(L"Cannot erase calibration data during acquisition.");
    EnsureFlashIndex(index);
    SelectFlashChannel(index);
    // Erase copies nothing; it only selects the channel and sends the command.
    Device().WriteQuadlet(GetBaseAddress() + kCalCommand, kCalErase);
}

} // namespace CVynUSB3
