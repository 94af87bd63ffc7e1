#pragma once

#include "controls/CustomPeripheral.h"
#include "core/IXmlNode.h"
#include "io/IProfilometerControl.h"

#include <cstdint>

namespace CVynUSB3 {

class IMessenger;
class VideoController;

// The profile thresholds (custom peripheral 15 "Profilometer"): +0 info
// (31..24 version, only 0), +4 limits (31..16 minimum, 15..0 maximum),
// +8 upper (31..16) and left lower (15..0) threshold, +12 split column
// (31..16) and right lower threshold (15..0), +16 precisions offered (bit
// 31 - p offers p, 0 to 5) and the precision (7..0).
//
// Each setter checks its value against the limits and the other
// thresholds, replaces only its own field and writes the word only when it
// changes. Every operation runs under the device lock, so a read, check
// and write is one step that no other thread's setter splits.
class ProfilometerControl : public CustomPeripheral, public virtual IProfilometerControl, public IXmlNode {
public:
    static constexpr const wchar_t* kXmlElementName = L"Profilometer";

    // Reads nothing; the video controller gives the image width.
    ProfilometerControl(IMessenger* device, VideoController* videoController);

    // Presence and, with it, the limits and the three data words. A version
    // other than 0 raises "Profilometer version %d not supported" and leaves
    // the control unavailable.
    void InquireAvailable() override;
    // InquireAvailable under the device lock (the camera's open step).
    void Refresh();
    bool GetAvailable() override { return CustomPeripheral::GetAvailable(); }

    uint16_t GetMaxThreshold() override;
    uint16_t GetMinThreshold() override;
    uint16_t GetUpperThreshold() override;
    // Not above the maximum nor below either lower threshold.
    void SetUpperThreshold(uint16_t value) override;
    uint16_t GetLeftLowerThreshold() override;
    // Not above the upper threshold nor below the minimum (both lowers).
    void SetLeftLowerThreshold(uint16_t value) override;
    uint16_t GetRightLowerThreshold() override;
    void SetRightLowerThreshold(uint16_t value) override;
    uint16_t GetLowerThresholdSplitColumn() override;
    // All three whatever they held before: every value is checked before
    // anything is written, then the range is opened wide and the values set.
    void SetThresholds(uint16_t leftLower, uint16_t rightLower, uint16_t upper) override;
    // 0 to the image width - 1.
    void SetLowerThresholdSplitColumn(uint16_t value) override;
    // In increasing order, up to all six.
    Array<uint8_t> GetAvailablePrecisions() override;
    // An offered precision, or the one the camera holds (256 is neither):
    // argument error for "Precision" otherwise; written when it changes.
    void SetPrecision(uint32_t value) override;
    uint8_t GetPrecision() override;

    void SaveXml(List<Xml::XmlNode>& children) override;
    // The three thresholds only together, then "Precision", then the split
    // column; a failing step leaves the earlier ones applied.
    void LoadXml(const Xml::XmlNode* element) override;

private:
    uint32_t& ReadWord(uint32_t offset, uint32_t& cached, bool force);
    uint32_t& ReadThresholdWord(bool force);
    uint32_t& ReadSplitWord(bool force);
    uint32_t& ReadPrecisionWord(bool force);
    // Writes the word when it changed and keeps it as the cache.
    void WriteWord(uint32_t offset, uint32_t& cached, uint32_t word);
    // The low half of the threshold or the split word.
    void SetLowerThreshold(uint16_t value, const wchar_t* name, uint32_t offset, uint32_t& cached);

    VideoController* videoController_;
    uint32_t info_ = 0;
    uint32_t capabilities_ = 0;
    uint32_t thresholdWord_ = 0;
    uint32_t splitWord_ = 0;
    uint32_t precisionWord_ = 0;
};

} // namespace CVynUSB3
