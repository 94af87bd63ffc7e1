/*
 * Drives the profilometer block of a custom peripheral through three cached words: thresholds
 * (upper high, left lower low), split (split column high, right lower low) and precision (offered
 * precisions in the top bits, the current one in the low 8). InquireAvailable refuses any block
 * version but 0, then force-reads the capabilities and all three words. Later reads pass through
 * ReadWord, which goes to the camera only when the register cache is off, and writes go through
 * WriteWord, which skips a word equal to its cache. Setters check values against the capability
 * limits and the other thresholds before writing.
 */
#include "io/ProfilometerControl.h"

#include "controls/OfferedValues.h"
#include "controls/PeripheralRegisters.h"
#include "core/Exception.h"
#include "core/GlobalOptions.h"
#include "core/List.h"
#include "core/StringUtils.h"
#include "core/XmlConvert.h"
#include "core/XmlNode.h"
#include "device/IMessenger.h"
#include "video/VideoController.h"

namespace CVynUSB3 {

namespace {

namespace P = PeripheralRegisters;

constexpr uint32_t kProfilometerInfo = 0;
constexpr uint32_t kCapabilities = 4;
constexpr uint32_t kThresholds = 8;
constexpr uint32_t kSplit = 12;
constexpr uint32_t kPrecision = 16;

constexpr uint32_t kLowHalf = 0xFFFF;
constexpr uint32_t kHighHalf = 0xFFFF0000;
constexpr uint32_t kPrecisionField = 0xFF;
constexpr uint8_t kPrecisionCount = 6;

constexpr const wchar_t* kThresholdRange = L"must be in [GetMaxThreshold(), GetMinThreshold()] range";
constexpr const wchar_t* kLowerThresholdRange =
    L"must be in [GetMaxThreshold(), GetMinThreshold()] range and lower than or equal to UpperThreshold";

uint16_t High(uint32_t word)
{
    return static_cast<uint16_t>(word >> 16);
}

uint16_t Low(uint32_t word)
{
    return static_cast<uint16_t>(word & kLowHalf);
}

} // namespace

ProfilometerControl::ProfilometerControl(IMessenger* device, VideoController* videoController)
    : CustomPeripheral(device, P::Index::Profilometer, P::PeripheralName(P::Index::Profilometer)),
      videoController_(videoController)
{
}

void ProfilometerControl::Refresh()
{
    auto lock = device_->Lock(true);
    InquireAvailable();
}

void ProfilometerControl::InquireAvailable()
{
    auto lock = device_->Lock(true);
    CustomPeripheral::InquireAvailable();
    if (!available_)
        return;
    const uint32_t info = device_->ReadQuadlet(GetBaseAddress() + kProfilometerInfo);
    // The version is the top 8 bits; info 0x01000000 means version 1, and the peripheral is marked
    // unavailable before the error is raised.
    if (const uint32_t version = info >> 24; version != 0) {
        available_ = false;
        throw InvalidOperationException(
            StringUtils::Format(L"Profilometer version %d not supported", static_cast<int>(version)));
    }
    info_ = info;
    capabilities_ = device_->ReadQuadlet(GetBaseAddress() + kCapabilities);
    // Forced reads fill the caches even when the register cache is on.
    ReadThresholdWord(true);
    ReadSplitWord(true);
    ReadPrecisionWord(true);
}

// Returns the cache itself, so a caller can read the halves of the word just refreshed or pass it
// on to WriteWord.
uint32_t& ProfilometerControl::ReadWord(uint32_t offset, uint32_t& cached, bool force)
{
    if (force || !GlobalOptions::GetRegisterCacheEnabled())
        cached = device_->ReadQuadlet(GetBaseAddress() + offset);
    return cached;
}

uint32_t& ProfilometerControl::ReadThresholdWord(bool force)
{
    return ReadWord(kThresholds, thresholdWord_, force);
}

uint32_t& ProfilometerControl::ReadSplitWord(bool force)
{
    return ReadWord(kSplit, splitWord_, force);
}

uint32_t& ProfilometerControl::ReadPrecisionWord(bool force)
{
    return ReadWord(kPrecision, precisionWord_, force);
}

void ProfilometerControl::WriteWord(uint32_t offset, uint32_t& cached, uint32_t word)
{
    // With the register cache on, the comparison is against the cached word, not the camera's.
    if (word == cached)
        return;
    device_->WriteQuadlet(GetBaseAddress() + offset, word);
    cached = word;
}

// Limits and thresholds.

uint16_t ProfilometerControl::GetMaxThreshold()
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    // Capabilities hold the minimum threshold in the high half and the maximum in the low half:
    // 0x000A03FF gives a range of 10 to 1023.
    return Low(capabilities_);
}

uint16_t ProfilometerControl::GetMinThreshold()
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    return High(capabilities_);
}

uint16_t ProfilometerControl::GetUpperThreshold()
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    return High(ReadThresholdWord(false));
}

uint16_t ProfilometerControl::GetLeftLowerThreshold()
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    return Low(ReadThresholdWord(false));
}

uint16_t ProfilometerControl::GetRightLowerThreshold()
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    return Low(ReadSplitWord(false));
}

uint16_t ProfilometerControl::GetLowerThresholdSplitColumn()
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    return High(ReadSplitWord(false));
}

void ProfilometerControl::SetUpperThreshold(uint16_t value)
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    // Refreshed first so that the low half kept below is current; the upper threshold must not
    // exceed the maximum and must not fall below either lower threshold.
    ReadThresholdWord(false);
    if (value > GetMaxThreshold() || value < GetLeftLowerThreshold() || value < GetRightLowerThreshold())
        throw ArgumentOutOfRangeException(L"UpperThreshold");
    WriteWord(kThresholds, thresholdWord_, static_cast<uint32_t>(value) << 16 | (thresholdWord_ & kLowHalf));
}

void ProfilometerControl::SetLowerThreshold(uint16_t value, const wchar_t* name, uint32_t offset, uint32_t& cached)
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    ReadWord(offset, cached, false);
    // A lower threshold lies between the minimum and the current upper: with a minimum of 10 and
    // an upper of 200, both 5 and 201 are refused.
    if (value > GetUpperThreshold() || value < GetMinThreshold())
        throw ArgumentOutOfRangeException(name);
    // Keeps the word's high half, which is the upper threshold in the thresholds word and the
    // split column in the split word.
    WriteWord(offset, cached, (cached & kHighHalf) | value);
}

void ProfilometerControl::SetLeftLowerThreshold(uint16_t value)
{
    SetLowerThreshold(value, L"LeftLowerThreshold", kThresholds, thresholdWord_);
}

void ProfilometerControl::SetRightLowerThreshold(uint16_t value)
{
    SetLowerThreshold(value, L"RightLowerThreshold", kSplit, splitWord_);
}

void ProfilometerControl::SetThresholds(uint16_t leftLower, uint16_t rightLower, uint16_t upper)
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    const uint16_t lowest = GetMinThreshold();
    const uint16_t highest = GetMaxThreshold();
    // All three values are checked before any write, so a refusal leaves the camera untouched.
    if (upper < lowest || upper > highest)
        throw ArgumentOutOfRangeException(L"upper", kThresholdRange);
    if (rightLower > upper || rightLower < lowest || rightLower > highest)
        throw ArgumentOutOfRangeException(L"rightLower", kLowerThresholdRange);
    if (leftLower > upper || leftLower < lowest || leftLower > highest)
        throw ArgumentOutOfRangeException(L"leftLower", kLowerThresholdRange);
    // The widest range first, so that no new value fails against an old one.
    SetUpperThreshold(highest);
    SetRightLowerThreshold(lowest);
    SetLeftLowerThreshold(lowest);
    // With old lowers of 80 and a new upper of 50, setting the upper first would fail against the
    // lower of 80; once the lowers have dropped to the minimum, it passes.
    SetUpperThreshold(upper);
    SetRightLowerThreshold(rightLower);
    SetLeftLowerThreshold(leftLower);
}

void ProfilometerControl::SetLowerThresholdSplitColumn(uint16_t value)
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    // Without a video controller the width is 0, and every column is refused, since none is at
    // most -1; with a width of 640, the last column allowed is 639.
    const int32_t width = videoController_ != nullptr ? videoController_->GetImageSizeX() : 0;
    if (static_cast<int32_t>(value) > width - 1)
        throw ArgumentOutOfRangeException(L"LowerThresholdSplitColumn");
    ReadSplitWord(false);
    // Keeps the low half, the right lower threshold.
    WriteWord(kSplit, splitWord_, static_cast<uint32_t>(value) << 16 | (splitWord_ & kLowHalf));
}

// Precision.

Array<uint8_t> ProfilometerControl::GetAvailablePrecisions()
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    const uint32_t word = ReadPrecisionWord(false);
    List<uint8_t> offered;
    // Bit 31 minus p offers precision p: a word with 0xA0000000 set offers precisions 0 and 2.
    for (uint8_t p = 0; p < kPrecisionCount; ++p)
        if (((word >> (31 - p)) & 1u) != 0)
            offered.PushBack(p);
    return Array<uint8_t>(offered);
}

uint8_t ProfilometerControl::GetPrecision()
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    return static_cast<uint8_t>(ReadPrecisionWord(false) & kPrecisionField);
}

void ProfilometerControl::SetPrecision(uint32_t value)
{
    auto lock = device_->Lock(true);
    EnsureAvailable();
    ReadPrecisionWord(false);
    // With the register cache off, this reads the precision word again.
    const Array<uint8_t> offered = GetAvailablePrecisions();
    // The value stays 32 bits wide, so 256 is refused rather than read as precision 0.
    if (!IsOfferedOrHeld(offered, value, static_cast<uint32_t>(precisionWord_ & kPrecisionField)))
        throw ArgumentException(L"Precision");
    // Only an offered precision (at most 5) or the held one (at most 255) gets here, so the value
    // fits the 8-bit field.
    WriteWord(kPrecision, precisionWord_, (precisionWord_ & ~kPrecisionField) | value);
}

// Settings file.

void ProfilometerControl::SaveXml(List<Xml::XmlNode>& children)
{
    auto lock = device_->Lock(true);
    using Xml::XmlNode;
    XmlNode::AddTextChild(children, L"UpperThreshold", Xml::ToText(GetUpperThreshold()));
    XmlNode::AddTextChild(children, L"LeftLowerThreshold", Xml::ToText(GetLeftLowerThreshold()));
    XmlNode::AddTextChild(children, L"RightLowerThreshold", Xml::ToText(GetRightLowerThreshold()));
    XmlNode::AddTextChild(children, L"LowerThresholdSplitColumn", Xml::ToText(GetLowerThresholdSplitColumn()));
    XmlNode::AddTextChild(children, L"Precision", Xml::ToText(static_cast<unsigned int>(GetPrecision())));
}

void ProfilometerControl::LoadXml(const Xml::XmlNode* element)
{
    if (element == nullptr)
        return;
    using Xml::XmlNode;
    auto lock = device_->Lock(true);
    const XmlNode* upper = XmlNode::FindChild(element->children, L"UpperThreshold");
    const XmlNode* leftLower = XmlNode::FindChild(element->children, L"LeftLowerThreshold");
    const XmlNode* rightLower = XmlNode::FindChild(element->children, L"RightLowerThreshold");
    // The thresholds are applied together through SetThresholds, and only when all three keys are
    // present; a file with just one or two of them changes no threshold.
    if (upper != nullptr && leftLower != nullptr && rightLower != nullptr) {
        const auto upperValue = Xml::Parse<unsigned short>(*upper);
        const auto rightValue = Xml::Parse<unsigned short>(*rightLower);
        const auto leftValue = Xml::Parse<unsigned short>(*leftLower);
        SetThresholds(leftValue, rightValue, upperValue);
    }
    // Precision is applied before the split column, whose check uses the image width in force at
    // load time.
    if (const XmlNode* precision = XmlNode::FindChild(element->children, L"Precision"))
        SetPrecision(Xml::Parse<unsigned int>(*precision));
    if (const XmlNode* split = XmlNode::FindChild(element->children, L"LowerThresholdSplitColumn"))
        SetLowerThresholdSplitColumn(Xml::Parse<unsigned short>(*split));
}

} // namespace CVynUSB3
