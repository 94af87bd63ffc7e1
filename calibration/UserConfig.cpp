/*
 * Drives the camera's user sets through one command register and saves or loads the camera's
 * settings as an XML file. Refresh caches three capabilities: availability, erase support and the
 * highest index. Every later check reads those cached values, so Refresh must run before the other
 * operations can succeed. Each operation takes the device lock and checks, in order, availability,
 * acquisition state and index, then issues the command. The owner's callbacks carry the host-side
 * record around a save and a load, and re-read the camera after a load.
 */
#include "calibration/UserConfig.h"

#include "core/Exception.h"
#include "core/Mutex.h"
#include "core/XmlFile.h"
#include "device/CameraListMutex.h"
#include "device/IDevice.h"

namespace CVynUSB3 {

namespace {

// This boot-status bit marks an acquisition in progress; every user-set access except
// GetMaxFlashIndex is refused while it is set.
constexpr uint64_t kUserConfigAcquiringBit = uint64_t{1} << 62;

uint32_t UserSetCommand(uint32_t command, uint16_t index)
{
    // The index goes into bits 15..12; the mask keeps it out of the command bits. Example: load of
    // index 3 gives 0x40000000 | 0x3000 = 0x40003000.
    return command | static_cast<uint32_t>(index & 15u) << 12;
}

const Xml::XmlNode* FindUserConfigElement(const Xml::XmlDocument& document)
{
    // A full camera settings file nests the element under Device, so that is tried first. A bare
    // user-configuration file has the element at the top level.
    if (const Xml::XmlNode* device = Xml::XmlNode::FindChild(document.nodes, L"Device"))
        return Xml::XmlNode::FindChild(device->children, UserConfig::kXmlElementName);
    return Xml::XmlNode::FindChild(document.nodes, UserConfig::kXmlElementName);
}

} // namespace

UserConfig::UserConfig(IDevice* device, IXmlNode* cameraNode, Callback refresh, Callback restore, Callback store)
    : device_(device), cameraNode_(cameraNode), refresh_(std::move(refresh)), restore_(std::move(restore)),
      store_(std::move(store))
{
}

bool UserConfig::GetAvailable()
{
    auto lock = device_->Lock(true);
    return available_;
}

void UserConfig::Refresh()
{
    auto lock = device_->Lock(true);
    const uint32_t capabilities = device_->ReadQuadlet(kCapabilityRegister);
    available_ = (capabilities & kAvailableBit) != 0;
    eraseAvailable_ = (capabilities & kEraseAvailableBit) != 0;
    if (available_)
        maxFlashIndex_ = static_cast<uint16_t>((device_->ReadQuadlet(kCommandRegister) >> 16) & 15u);
}

bool UserConfig::GetEraseAvailable()
{
    auto lock = device_->Lock(true);
    return eraseAvailable_;
}

uint16_t UserConfig::GetMaxFlashIndex()
{
    auto lock = device_->Lock(true);
    if (!available_)
        throw Exception(L"User configuration unavailable.");
    return maxFlashIndex_;
}

void UserConfig::CheckUsable()
{
    // This takes no lock of its own; every caller already holds the device lock.
    if (!available_)
        throw Exception(L"User configuration unavailable.");
}

void UserConfig::CheckIndex(uint16_t index) const
{
    // With a highest index of 0, only index 0 passes.
    if (index > maxFlashIndex_)
        throw ArgumentOutOfRangeException(L"index");
}

void UserConfig::Save(uint16_t index)
{
    auto lock = device_->Lock(true);
    CheckUsable();
    if ((device_->GetBootStatus() & kUserConfigAcquiringBit) != 0)
        throw InvalidOperationException(L"Cannot access user configuration during acquisition.");
    CheckIndex(index);
    // The store callback runs before the save command, so the record written into the camera is
    // part of what the command saves.
    if (store_)
        store_();
    device_->WriteQuadlet(kCommandRegister, UserSetCommand(kSaveCommand, index));
}

void UserConfig::Load(uint16_t index)
{
    CVynUSB3::Lock listLock(CameraListMutex());
    auto lock = device_->Lock(true);
    CheckUsable();
    if ((device_->GetBootStatus() & kUserConfigAcquiringBit) != 0)
        throw InvalidOperationException(L"Cannot access user configuration during acquisition.");
    CheckIndex(index);
    device_->WriteQuadlet(kCommandRegister, UserSetCommand(kLoadCommand, index));
    // The camera is busy until the set is loaded: a record read before then
    // would be the one it held before.
    device_->WaitForCameraReady();
    if (restore_)
        restore_();
    // Restore applies the record to the host-side settings first; refresh then re-reads the
    // registers that the load changed.
    if (refresh_)
        refresh_();
}

void UserConfig::Erase(uint16_t index)
{
    auto lock = device_->Lock(true);
    CheckUsable();
    // Erase support is tested after availability, so a camera without user sets reports that
    // first.
    if (!eraseAvailable_)
        throw Exception(L"User configuration erase unavailable.");
    if ((device_->GetBootStatus() & kUserConfigAcquiringBit) != 0)
        throw InvalidOperationException(L"Cannot access user configuration during acquisition.");
    CheckIndex(index);
    device_->WriteQuadlet(kCommandRegister, UserSetCommand(kEraseCommand, index));
}

void UserConfig::SaveToFile(const wchar_t* path)
{
    auto lock = device_->Lock(true);
    CheckUsable();
    if ((device_->GetBootStatus() & kUserConfigAcquiringBit) != 0)
        throw InvalidOperationException(L"Cannot access user configuration during acquisition.");
    Xml::XmlDocument document;
    // The written document holds only the UserConfig element at the top level. On reading back,
    // FindUserConfigElement finds it on its second lookup.
    Xml::XmlNode& element = Xml::XmlNode::AddChild(document.nodes, kXmlElementName);
    SaveXml(element.children);
    Xml::WriteFile(document, path);
}

void UserConfig::LoadFromFile(const wchar_t* path)
{
    CVynUSB3::Lock listLock(CameraListMutex());
    auto lock = device_->Lock(true);
    CheckUsable();
    if ((device_->GetBootStatus() & kUserConfigAcquiringBit) != 0)
        throw InvalidOperationException(L"Cannot access user configuration during acquisition.");
    Xml::XmlDocument document;
    Xml::ReadFile(document, path);
    // A file without the element gives null here, and LoadXml then returns without refreshing or
    // applying anything.
    LoadXml(FindUserConfigElement(document));
}

IXmlNode& UserConfig::CameraNode()
{
    // A missing camera node is only reported here, after the caller's own checks have passed.
    if (cameraNode_ == nullptr)
        throw Exception(L"Not implemented...");
    return *cameraNode_;
}

void UserConfig::SaveXml(List<Xml::XmlNode>& children)
{
    CameraNode().SaveXml(children);
}

void UserConfig::LoadXml(const Xml::XmlNode* element)
{
    if (element == nullptr)
        return;
    CVynUSB3::Lock listLock(CameraListMutex());
    auto lock = device_->Lock(true);
    if (refresh_)
        refresh_();
    CameraNode().LoadXml(element);
}

} // namespace CVynUSB3
