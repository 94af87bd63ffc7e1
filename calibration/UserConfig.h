#pragma once

#include "calibration/IUserConfig.h"
#include "core/IXmlNode.h"

#include <cstdint>
#include <functional>

namespace CVynUSB3 {

class IDevice;

// The camera's user sets, commanded through 0xF0F00000 (bits 15..12 the
// index; 0x20000000 save, 0x40000000 load, 0x04000000 erase), and the
// camera's settings in a user-configuration file (one top-level
// "UserConfig" element).
//
// Capabilities come from the camera at each Refresh: bit 5 of 0xF0F00408
// (user sets present), bit 9 (erase supported), bits 19..16 of 0xF0F00000
// (highest index). Until the first Refresh the user sets count as absent.
//
// Around the commands the owning camera's callbacks run, each optional:
// store before a save (the host-side record into the camera), restore after
// a load (the record back to the host-side settings) and refresh after a
// load (every part re-read, since the load changed the registers).
//
// Every operation holds the device lock ("Camera not connected." when
// closed). Those that refresh the camera (Load, LoadXml, LoadFromFile)
// take the camera-list mutex first, as the refresh does, so that the lock
// order holds against an open or a listing on another thread.
class UserConfig : public virtual IUserConfig {
public:
    using Callback = std::function<void()>;

    static constexpr uint32_t kCommandRegister = 0xF0F00000;
    static constexpr uint32_t kCapabilityRegister = 0xF0F00408;
    static constexpr uint32_t kAvailableBit = 1u << 5;
    static constexpr uint32_t kEraseAvailableBit = 1u << 9;
    static constexpr uint32_t kSaveCommand = 0x20000000;
    static constexpr uint32_t kLoadCommand = 0x40000000;
    static constexpr uint32_t kEraseCommand = 0x04000000;
    static constexpr const wchar_t* kXmlElementName = L"UserConfig";

    // Reads nothing. `cameraNode` writes and reads the camera's settings in
    // the file; without one (null) the file operations raise "Not
    // implemented..." after their checks.
    UserConfig(IDevice* device, IXmlNode* cameraNode, Callback refresh, Callback restore, Callback store);
    UserConfig(const UserConfig&) = delete;
    UserConfig& operator=(const UserConfig&) = delete;

    bool GetAvailable() override;
    // The capabilities again; the highest index only while available.
    virtual void Refresh();

    // The cached bit, also without user sets.
    bool GetEraseAvailable() override;
    // "User configuration unavailable." without user sets.
    uint16_t GetMaxFlashIndex() override;
    // Refused in this order: user sets absent ("User configuration
    // unavailable."), the camera acquiring (bit 62 of the boot status:
    // "Cannot access user configuration during acquisition."), an index
    // above the highest (argument "index" out of range). Then the store
    // callback and the command.
    void Save(uint16_t index) override;
    // The same refusals; the command, then the camera-ready wait (the camera
    // is busy while it loads), then the restore and refresh callbacks.
    void Load(uint16_t index) override;
    // As Save, with "User configuration erase unavailable." after the first
    // refusal; no callback.
    void Erase(uint16_t index) override;

    // Refused without user sets or while acquiring, as Save.
    void SaveToFile(const wchar_t* path) override;
    // Reads a user-configuration file, or a camera settings file whose
    // top-level "Device" element holds the "UserConfig" element. A file
    // without one applies nothing.
    void LoadFromFile(const wchar_t* path) override;
    // Node level: the camera node fills the element's children.
    void SaveXml(List<Xml::XmlNode>& children);
    // Node level: the camera is refreshed, then the camera node applies the
    // element. A null element does nothing.
    void LoadXml(const Xml::XmlNode* element);

private:
    void CheckUsable();
    void CheckIndex(uint16_t index) const;
    IXmlNode& CameraNode();

    IDevice* device_;
    IXmlNode* cameraNode_;
    bool available_ = false;
    bool eraseAvailable_ = false;
    uint16_t maxFlashIndex_ = 0;
    Callback refresh_;
    Callback restore_;
    Callback store_;
};

} // namespace CVynUSB3
