#include "device/Device.h"

#include "core/Exception.h"
#include "device/BusyMarker.h"
#include "device/CameraFamily.h"
#include "device/CameraListMutex.h"
#include "device/DeviceStatics.h"
#include "platform/usb/UsbPort.h"

#include <ctime>
#include <new>
#include <string>
#include <thread>

namespace CVynUSB3 {

Device::Device()
    : transactionMutex_(std::make_shared<Mutex>()), label_(static_cast<uint8_t>(std::time(nullptr) & 0xFF)),
      sleep_([](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); })
{
    // Enabled before the device joins the registry, so that no refresh
    // raises them while they would drop the raise.
    plugged_.Enable();
    unplugged_.Enable();
    cameraListChanged_.Enable();
    CVynUSB3::Lock listLock(CameraListMutex());
    statics_ = DeviceStatics::Join(*this);
}

Device::~Device()
{
    Retire();
    try {
        CVynUSB3::Lock listLock(CameraListMutex());
        {
            CVynUSB3::Lock lock(deviceLock_);
            try {
                CloseInterfaces(true);
            } catch (const Exception&) {
                // Closing on the way out: nothing left to report to.
            }
        }
        DeviceStatics::Leave(*this);
    } catch (const Exception&) {
        // Only a failed lock gets here; the statics then stay for the next device.
    }
    // statics_ goes last, outside the camera-list mutex.
}

bool Device::IsOfClassFamily(uint16_t productId) const
{
    return IsOfFamily(familyCode_, productId);
}

std::shared_ptr<Platform::UsbPort> Device::CreateDriverObject() const
{
    try {
        return std::make_shared<Platform::UsbPort>(statics_->GetBackend());
    } catch (const std::bad_alloc&) {
        ThrowOutOfMemory();
    }
}

void Device::AttachMasterPort(int32_t listPosition, std::shared_ptr<Platform::UsbPort> port)
{
    const std::wstring name = port->GetManufacturer() + L"-" + port->GetProduct() + L"-" + port->GetSerialNumber();
    std::shared_ptr<Mutex> transactions;
    try {
        transactions = std::make_shared<Mutex>(String(name));
        ports_.push_back(std::move(port));
    } catch (const std::bad_alloc&) {
        ThrowOutOfMemory();
    }
    currentPort_ = 0;
    cameraIndex_.store(listPosition);
    transactionMutex_ = std::move(transactions);
}

void Device::DetachPorts()
{
    while (!ports_.empty()) {
        if (ports_.back()->IsOpen())
            ports_.back()->Close();
        ports_.pop_back();
    }
    currentPort_ = 0;
    cameraIndex_.store(-1);
}

void Device::ReadCapabilities()
{
    const bool present = (ReadQuadlet(kCapabilityInquiryRegister) & (1u << 4)) != 0;
    capabilities_ = present ? ReadQuadlet(kCapabilityRegister) : 0;
}

void Device::ReadDeviceInfo()
{
    const uint32_t revision = ReadQuadlet(kRevisionRegister);
    revisionLow_ = static_cast<uint16_t>(revision & 0xFFFF);
    revision_ = static_cast<uint16_t>(revision >> 16);
    firmwareVersion_ = FirmwareVersion::FromRegister(ReadQuadlet(kFirmwareVersionRegister));
    versionText_ = firmwareVersion_.text;
}

bool Device::GetSuperSpeed()
{
    CVynUSB3::Lock lock = Lock(true);
    for (const auto& port : ports_)
        if (!port->IsSuperSpeed())
            return false;
    return true;
}

String Device::GetName()
{
    CVynUSB3::Lock lock = Lock(true);
    if (name_.IsEmpty())
        name_ = String(ports_.at(0)->GetProduct());
    return name_;
}

String Device::GetSerialNumber()
{
    CVynUSB3::Lock lock = Lock(true);
    if (serialNumber_.IsEmpty())
        serialNumber_ = String(ports_.at(0)->GetSerialNumber());
    return serialNumber_;
}

uint32_t Device::GetActiveInterfaces()
{
    CVynUSB3::Lock lock = Lock(true);
    return static_cast<uint32_t>(ports_.size());
}

} // namespace CVynUSB3
