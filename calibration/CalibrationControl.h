#pragma once

#include "calibration/CalibrationColumns.h"
#include "calibration/ICalibrationControl.h"
#include "calibration/IFlashCalibrationStep.h"
#include "controls/BlackLevelOffsetControl.h"
#include "controls/CustomPeripheral.h"
#include "controls/DefectPixelCorrectionControl.h"
#include "controls/ListControl.h"
#include "core/IXmlNode.h"
#include "core/String.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace CVynUSB3 {

class IMessenger;
class VideoController;

// The camera's fixed-pattern-noise calibration: custom peripheral 4
// "FPNParameters" (+4 written with 0 after a DSNU write when info bit 0 is
// set; +12 the version-0 PRNU shift; +16 commands: 0x80000000 initialise,
// 0x40000000 reset, 0x20000000 erase; +20 the info word) and list 0
// "FPNList" (bank 8 the working coefficients, DSNU at 0 and PRNU at 32768;
// bank 4 the flash copy of the selected channel; bank 1 the flash
// handshake word). It owns the black-level offset and the defect-pixel
// correction controls and forwards to them.
//
// The camera stores coefficients for the whole sensor in a layout chosen by
// the sensor's name; the host works with the current image columns, read
// from the video controller at every call. Every operation takes the device
// lock; lists move in the largest blocks the camera allows.
// It is also the calibration's step of the camera-level flash operations.
class CalibrationControl : public CustomPeripheral, public ListControl, public virtual ICalibrationControl,
                           public IXmlNode, public IFlashCalibrationStep {
public:
    static constexpr const wchar_t* kXmlElementName = L"Calibration";

    // Reads nothing; the video controller (not owned) may be null, which
    // makes the image as wide as the sensor.
    CalibrationControl(IMessenger* device, VideoController* videoController);

    // The camera's open step: the two controls, the info word, the highest
    // flash channel and, with coefficients, the sensor's size and name.
    virtual void Refresh();
    // Re-reads the black-level and defect-pixel controls, each when present.
    virtual void RefreshControls();
    // The whole sensor (wholeSensor) or the image's columns of it.
    virtual Array<uint16_t> ReadDSNU(bool wholeSensor);
    virtual Array<double> ReadPRNU(bool wholeSensor);
    // An image-sized or sensor-sized array, without the setters' checks.
    virtual void WriteDSNU(const uint16_t* values, size_t count);
    virtual void WritePRNU(const double* values, size_t count);

    // The peripheral, else the black-level control, else the defect-pixel
    // control.
    bool GetAvailable() override;

    bool GetDSNUAvailable() override;
    void SetDSNU(const uint16_t* values, size_t count) override;
    Array<uint16_t> GetDSNU() override;
    bool GetPRNUAvailable() override;
    void SetPRNU(const double* values, size_t count) override;
    Array<double> GetPRNU() override;
    double GetMaxPRNU() override;
    double GetMinPRNU() override;

    bool GetBlackLevelOffsetAvailable() override;
    void SetBlackLevelOffset(uint32_t value) override;
    uint32_t GetBlackLevelOffset() override;
    uint32_t GetMaxBlackLevelOffset() override;
    uint32_t GetMinBlackLevelOffset() override;
    bool GetAutoBlackLevelOffsetAvailable() override;
    void SetAutoBlackLevelOffset(bool on) override;
    bool GetAutoBlackLevelOffset() override;

    bool GetInitAvailable() override;
    void Init() override;
    bool GetResetAvailable() override;
    void Reset() override;
    bool GetLoadSaveAvailable() override;

    bool GetDefectPixelCorrectionAvailable() override;
    void SetDefectPixelCorrectionEnabled(bool on) override;
    bool GetDefectPixelCorrectionEnabled() override;

    void Save(uint16_t index) override;
    void Load(uint16_t index) override;
    bool GetEraseAvailable() override;
    void Erase(uint16_t index) override;
    uint16_t GetMaxFlashIndex() override;

    // "DefectPixelCorrectionEnabled", "BlackLevelOffset",
    // "AutoBlackLevelOffset", then the whole-sensor "DSNU" and "PRNU" as
    // binary arrays, each where available.
    void SaveXml(List<Xml::XmlNode>& children) override;
    // The same children, each where available; arrays in the binary or the
    // plain form, as long as the sensor or as the image.
    void LoadXml(const Xml::XmlNode* element) override;
    // A file of one "Calibration" element; the reader also takes a camera
    // settings file, whose "Device" holds it.
    void SaveToFile(const wchar_t* path) override;
    void LoadFromFile(const wchar_t* path) override;

    uint32_t GetInfo() const noexcept { return info_; }
    uint64_t GetSensorWidth() const noexcept { return sensorWidth_; }
    uint64_t GetSensorLines() const noexcept { return sensorLines_; }
    const String& GetSensorName() const noexcept { return sensorName_; }

private:
    IMessenger& Device() const noexcept { return *CustomPeripheral::device_; }
    uint32_t Version() const noexcept { return info_ >> 24; }
    bool HasInfoBit(uint32_t bit);
    bool IsAcquiring();
    CalibrationColumns Columns();
    void EnsureFlashIndex(uint16_t index);
    void SelectFlashChannel(uint16_t index);
    void CopyRegion(uint8_t fromBank, uint8_t toBank, uint16_t offset);
    void WriteRegion(const std::vector<uint16_t>& sensorWords, uint16_t offset);
    std::vector<uint16_t> ReadRegion(uint16_t offset);
    std::vector<uint16_t> ToSensorWords(std::vector<uint16_t> words, const wchar_t* argumentName);
    std::vector<uint16_t> ReadWords(uint16_t offset, bool wholeSensor, const wchar_t* argumentName);
    std::vector<uint16_t> EncodeGains(const double* values, size_t count, uint32_t& shift);
    void CheckStoredLength(size_t count, const wchar_t* argumentName);

    uint32_t info_ = 0;
    VideoController* videoController_;
    BlackLevelOffsetControl blackLevel_;
    DefectPixelCorrectionControl defectPixels_;
    uint64_t sensorWidth_ = 0;
    uint64_t sensorLines_ = 0;
    String sensorName_;
    uint16_t maxFlashIndex_ = 0;
};

} // namespace CVynUSB3
