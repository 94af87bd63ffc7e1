/*
 * Builds the USB descriptions and identities of simulated cameras. DescribePort turns a
 * CameraModel into each port's USB device description, using StandardAltSettings when the model
 * gives no alternate settings. GetDeviceFamily maps the master's product ID to a family through
 * SimProductIds. The static factories start from ForFamily or WithIdentity and switch on the
 * optional register blocks that a given kind of camera needs.
 */
#include "sim/CameraModel.h"

#include "core/Exception.h"
#include "sim/SimProductIds.h"

namespace CVynUSB3::Sim {

using Platform::UsbAltSetting;
using Platform::UsbEndpointDescriptor;
using Platform::UsbEndpointType;

std::vector<UsbAltSetting> CameraModel::StandardAltSettings(uint16_t bcdUsb)
{
    // A bcdUsb of 0x0300 or more counts as SuperSpeed.
    const bool superSpeed = bcdUsb >= 0x0300;
    const uint32_t controlPacket = superSpeed ? 1024 : 512;
    const UsbEndpointDescriptor out{0x01, UsbEndpointType::Bulk, controlPacket};
    const UsbEndpointDescriptor in{0x81, UsbEndpointType::Bulk, controlPacket};
    std::vector<UsbAltSetting> settings{{0, {out, in}}};
    const uint32_t isoSettings = superSpeed ? 4 : 3;
    const uint32_t isoStep = superSpeed ? 8192 : 1024;
    // Setting i carries i * isoStep bytes on 0x83: below SuperSpeed 1024, 2048 and 3072; on
    // SuperSpeed 8192 up to 32768.
    for (uint32_t i = 1; i <= isoSettings; ++i)
        settings.push_back({static_cast<uint8_t>(i), {out, in, {0x83, UsbEndpointType::Isochronous, i * isoStep}}});
    // The last setting, 4 below SuperSpeed and 5 on it, has a bulk 0x83 with the control packet
    // size.
    settings.push_back({static_cast<uint8_t>(isoSettings + 1), {out, in, {0x83, UsbEndpointType::Bulk, controlPacket}}});
    return settings;
}

Platform::UsbDeviceDescription CameraModel::DescribePort(size_t index) const
{
    if (index >= GetPortCount())
        throw ArgumentOutOfRangeException(L"index");
    Platform::UsbDeviceDescription port;
    port.identity.vendorId = vendorId;
    // Port n > 0 takes slaveProductIds[n - 1], so a two-port camera's slave uses the first entry.
    port.identity.productId = index == 0 ? productId : slaveProductIds[index - 1];
    port.identity.bcdUsb = bcdUsb;
    port.identity.manufacturer = manufacturer;
    port.identity.product = product;
    port.identity.serialNumber = serialNumber;
    // Only the master uses a custom description. For product SIM-F5 with two ports, the defaults
    // are "SIM-F5 SuperSpeed Camera Master" and "SIM-F5 SuperSpeed Camera Slave 1".
    if (index == 0)
        port.identity.description =
            !description.empty() ? description
                                 : product + L" SuperSpeed Camera" + (GetPortCount() > 1 ? L" Master" : L"");
    else
        port.identity.description = product + L" SuperSpeed Camera Slave " + std::to_wstring(index);
    port.altSettings = altSettings.empty() ? StandardAltSettings(bcdUsb) : altSettings;
    // The override also applies to custom alternate settings, on every 0x01 and 0x81 endpoint.
    if (controlPacketBytes)
        for (auto& setting : port.altSettings)
            for (auto& endpoint : setting.endpoints)
                if (endpoint.address == 0x01 || endpoint.address == 0x81)
                    endpoint.maxPacketSize = *controlPacketBytes;
    return port;
}

uint32_t CameraModel::GetDeviceFamily() const
{
    // The order decides product IDs that stand in several lists: one in the lists of both families
    // 8 and 10 reports 8.
    static constexpr uint32_t lookupOrder[] = {5,  6,  8,  9,  10, 27, 28, 7,  11, 12, 13, 26,
                                               23, 24, 22, 20, 21, 19, 15, 16, 17, 25, 18};
    // Any other vendor's device has no family.
    if (vendorId != SimProductIds::VendorId)
        return 0;
    for (uint32_t family : lookupOrder) {
        if (SimProductIds::InFamilyList(family, productId))
            return family;
    }
    return 0;
}

CameraModel CameraModel::ForFamily(uint32_t familyCode, const std::wstring& serialNumber, size_t ports)
{
    if (!SimProductIds::IsListedFamily(familyCode))
        throw ArgumentException(L"familyCode", L"The family has no product list.");
    // A camera has 1 to 5 ports, so at most four slave product IDs.
    if (ports == 0 || ports > 5)
        throw ArgumentOutOfRangeException(L"ports");
    CameraModel model;
    model.vendorId = SimProductIds::VendorId;
    model.productId = SimProductIds::OfFamily(familyCode);
    model.serialNumber = serialNumber;
    model.product = L"SIM-F" + std::to_wstring(familyCode);
    // The candidates start from the master's ID with bit 15 set. For master 0x0010, the first
    // candidate tried is 0x8010 + 0x1001 = 0x9011.
    uint16_t candidate = static_cast<uint16_t>(0x8000 | model.productId);
    while (model.slaveProductIds.size() + 1 < ports) {
        // The step is odd, so the 16-bit candidate cycles through all 65536 values and the loop
        // ends. IDs that are known products, or equal the master's, are skipped.
        candidate = static_cast<uint16_t>(candidate + 0x1001); // odd step: visits every ID
        if (!SimProductIds::IsKnownProduct(candidate) && candidate != model.productId)
            model.slaveProductIds.push_back(candidate);
    }
    return model;
}

CameraModel CameraModel::ForFullOpen(uint32_t familyCode, const std::wstring& serialNumber, size_t ports)
{
    CameraModel model = ForFamily(familyCode, serialNumber, ports);
    model.maxFlashIndex = 15;
    // The revision register keeps `revision` instead of taking the feature set into bits 31..16.
    model.revisionFromFeatureSet = false; // current firmware: the port count register exists
    model.fullFeatureSet = 2;
    model.video = SimVideo{};
    SimVideoPeripherals peripherals;
    peripherals.chunkData = SimChunkData{};
    peripherals.frameCombiner = SimFrameCombiner{};
    peripherals.exposureMode = SimExposureMode{};
    peripherals.flip = SimFlip{};
    model.videoPeripherals = peripherals;
    model.triggers = SimTriggers{};
    model.sequencer = SimSequencer{};
    model.uart = SimUART{};
    model.profilometer = SimProfilometer{};
    model.userLut = SimUserLut{};
    model.pio = SimPIO{};
    model.userSets = SimUserSets{};
    // The calibration, the second head, the basic I/O and the legacy trigger stay unset.
    return model;
}

CameraModel CameraModel::ForReducedCamera(const std::wstring& serialNumber)
{
    // A single-port camera, with no video peripherals or triggers, so its peripheral area is the
    // feature set's.
    CameraModel model = ForFamily(5, serialNumber);
    model.revisionFromFeatureSet = false;
    model.fullFeatureSet = 2;
    model.video = SimVideo{};
    model.legacyTrigger = SimLegacyTrigger{};
    model.basicIO = SimBasicIO{};
    // User sets in flash, without the vendor peripherals' flash record.
    model.maxFlashIndex = 3;
    model.userSets = SimUserSets{};
    // With flashFeature off, Camera does not add peripheral 16.
    model.userSets->flashFeature = false;
    return model;
}

} // namespace CVynUSB3::Sim

namespace CVynUSB3::Sim {

namespace {

// Every other field keeps its CameraModel default.
CameraModel WithIdentity(uint16_t vendorId, uint16_t productId, const std::wstring& serialNumber,
                         const wchar_t* product)
{
    CameraModel model;
    model.vendorId = vendorId;
    model.productId = productId;
    model.serialNumber = serialNumber;
    model.product = product;
    return model;
}

} // namespace

// The master's product ID is SimProductIds::SharedProductId.
CameraModel CameraModel::OfSharedProduct(const std::wstring& serialNumber)
{
    return WithIdentity(SimProductIds::VendorId, SimProductIds::SharedProductId,
                        serialNumber, L"SIM-SHARED");
}

// The master's product ID is SimProductIds::UnknownProductId.
CameraModel CameraModel::OfUnknownProduct(const std::wstring& serialNumber)
{
    return WithIdentity(SimProductIds::VendorId, SimProductIds::UnknownProductId,
                        serialNumber, L"SIM-UNKNOWN");
}

// The manufacturer string differs too, and GetDeviceFamily returns 0 for this camera.
CameraModel CameraModel::OfAnotherVendor(const std::wstring& serialNumber)
{
    CameraModel model = WithIdentity(SimProductIds::ForeignVendorId, SimProductIds::ForeignProductId,
                                     serialNumber, L"OTHER-DEVICE");
    model.manufacturer = L"Other Vendor";
    return model;
}

} // namespace CVynUSB3::Sim
