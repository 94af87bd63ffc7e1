#include "device/Device.h"

#include "core/Exception.h"
#include "platform/usb/UsbDevice.h"

#include <ctime>
#include <new>
#include <string>

namespace CVynUSB3 {

Device::Device()
    : transactionMutex_(std::make_shared<Mutex>()), label_(static_cast<uint8_t>(std::time(nullptr) & 0xFF))
{
}

Device::~Device()
{
    try {
        CVynUSB3::Lock lock(deviceLock_);
        DetachPorts();
    } catch (const Exception&) {
        // Closing on the way out: nothing left to report to.
    }
}

void Device::AttachMasterPort(int32_t listPosition, std::shared_ptr<Platform::UsbDevice> port)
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
    if (cameraIndex_.load() == -1 && ports_.empty())
        return;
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

} // namespace CVynUSB3
