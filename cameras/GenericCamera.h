#pragma once

#include "calibration/CalibrationControl.h"
#include "calibration/FlashCapable.h"
#include "calibration/FlashFeatureHelper.h"
#include "calibration/UserConfig.h"
#include "calibration/UserLutControl.h"
#include "cameras/CameraCore.h"
#include "cameras/IGenericCamera.h"
#include "core/IXmlNode.h"
#include "device/UsbBackendSelection.h"
#include "io/PIOController.h"
#include "io/ProfilometerControl.h"
#include "io/SequencerControl.h"
#include "io/TriggerManager.h"
#include "io/UARTControl.h"

#include <cstdint>
#include <memory>

namespace CVynUSB3 {

// The full camera: the core's parts, and the places of the parts of the
// trigger and I/O subsystem and of the stored-settings subsystem, each
// refreshed at open and after a page change, and destroyed before the core,
// in the order the camera composes them. Every family class derives from it.
//
// Construction reads no register and starts no thread: the camera is closed
// until the host opens one (GetDevice().SetCamera or TryOpen). Destruction
// first shuts the connection down (acquisition stopped on every head,
// every thread joined, no host callback any more), and only then do the
// members and parts go.
//
// The camera is also its settings: a settings file ("Device" with "Info",
// "UserConfig" and "Calibration") holds every part's element, once per
// sequencer page where the camera has a sequencer (page 0 whole, the other
// pages only where they differ from it).
class GenericCamera : public CameraCore, public virtual IGenericCamera, public IXmlNode {
public:
    // Lists and opens the matrix and the linear cameras of the backend.
    explicit GenericCamera(std::shared_ptr<Platform::UsbBackend> backend = GetCurrentUsbBackend());
    ~GenericCamera() override;

    IDevice& GetDeviceInterface() override;
    IVideoSource& GetVideoSourceInterface() override;
    IFeatureInquireable& GetFeatureInquiryInterface() override;
    IFeatureController& GetFeatureControllerInterface() override;
    ITriggerManager& GetTriggerManagerInterface() override;
    ISequencerControl& GetSequencer() override;
    IPIOController& GetPIOControllerInterface() override;
    IProfilometerControl& GetProfilometer() override;
    IUARTControl& GetUART() override;
    IUserLutControl& GetUserLut() override;
    IUserConfig& GetUserConfigInterface() override;

    // The camera's flash: the user set, then the calibration.
    void Save(uint16_t index) override;
    void Load(uint16_t index) override;
    bool GetEraseAvailable() override;
    void Erase(uint16_t index) override;
    uint16_t GetMaxFlashIndex() override;
    ICalibrationControl& GetCalibration() override;

    // The settings file. Saving stops acquisition while it runs and starts
    // it again afterwards; it leaves the sequencer page selected as it was.
    // "Cannot open file %s for writing." when the file cannot be written.
    void SaveToFile(const wchar_t* path) override;
    // Reads the whole file before it applies anything; a file without
    // "UserConfig" or "Calibration" applies nothing. Leaves acquisition off
    // and the page selected before the load. An error of a part names the
    // element it came from; what was applied before it stays applied.
    void LoadFromFile(const wchar_t* path) override;

    // The settings tree inside "UserConfig": the part elements, or with a
    // sequencer one "Page" element per page that differs, then "Sequencer".
    // Stops acquisition while it runs and restores it.
    void SaveXml(List<Xml::XmlNode>& children) override;
    // Applies such a tree; acquisition stays off.
    void LoadXml(const Xml::XmlNode* element) override;

    TriggerManager& GetTriggerManager() noexcept { return triggers_; }
    PIOController& GetPIOController() noexcept { return pio_; }
    SequencerControl& GetSequencerControl() noexcept { return sequencer_; }
    ProfilometerControl& GetProfilometerControl() noexcept { return profilometer_; }
    UARTControl& GetUARTControl() noexcept { return uart_; }
    UserLutControl& GetUserLutControl() noexcept { return userLut_; }
    FlashCapable& GetFlash() noexcept { return flash_; }
    FlashFeatureHelper& GetFlashFeatureHelper() noexcept { return flashFeature_; }
    UserConfig& GetUserConfig() noexcept { return userConfig_; }
    CalibrationControl& GetCalibrationControl() noexcept { return calibration_; }

protected:
    // For a family class: the family code decides which cameras it lists.
    GenericCamera(uint32_t familyCode, std::shared_ptr<Platform::UsbBackend> backend);

    void InitFromCamera(bool initialize) override;
    void RefreshSequencerManagedParts() override;

    // The part elements of one page, in the file's order; each element is
    // written even when its part writes nothing into it. A family class
    // adds its own after these.
    virtual void SaveChildrenXml(List<Xml::XmlNode>& children);
    // Lets each part load its element where the list holds it; a part
    // without an element keeps its settings.
    virtual void LoadChildrenXml(const List<Xml::XmlNode>& children);

private:
    void SavePages(List<Xml::XmlNode>& children);
    void LoadPages(const Xml::XmlNode& element, const Xml::XmlNode& sequencer);
    void LoadIntoEveryPage(const List<Xml::XmlNode>& children);

    // The parts after the core's, each given the connection: the trigger
    // manager, the I/O controller, the flash persistence (with the user
    // configuration and the calibration below)
    // and the flash feature helper (with the streaming controller and head
    // 0's video source).
    TriggerManager triggers_;
    PIOController pio_;
    FlashCapable flash_;
    FlashFeatureHelper flashFeature_;
    // The members, constructed after the parts in this order (and destroyed
    // in reverse before them): the user LUT; the calibration (with the
    // video controller); the user configuration (with the
    // connection's refresh and the flash helper's restore and store as its
    // callbacks); the sequencer (with the video controller and this camera
    // as its page refresh); the profilometer (with the video controller)
    // and the UART.
    UserLutControl userLut_;
    CalibrationControl calibration_;
    UserConfig userConfig_;
    SequencerControl sequencer_;
    ProfilometerControl profilometer_;
    UARTControl uart_;
    // Last: the sequencer is the guard of the video controller, the feature
    // controller and the I/O controller until it goes.
    ScopedRegistration sequencerGuard_;
};

} // namespace CVynUSB3
