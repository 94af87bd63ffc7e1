#include "device/Device.h"

#include "core/Exception.h"
#include "device/BusyMarker.h"
#include "device/CameraFamily.h"
#include "device/CameraListMutex.h"
#include "device/DeviceRegistry.h"
#include "platform/usb/UsbPort.h"

#include <string>
#include <thread>

namespace CVynUSB3 {

Device::Device(uint32_t familyCode, IDeviceHooks* hooks, std::shared_ptr<Platform::UsbBackend> backend)
    : familyCode_(familyCode), sleep_([](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }),
      clock_([] { return std::chrono::steady_clock::now(); }),
      ports_(std::move(backend)), channel_(ports_, [this] { return cameraIndex_.load() != -1; })
{
    channel_.SetGoneHandler([this] { OnTransferFoundDeviceGone(); });
    // The hot-plug refresh runs the hooks only for an open device, and
    // nothing opens this one before its owner is built.
    if (hooks != nullptr)
        hooks_ = hooks;
    // Enabled before the device joins the registry, so that no refresh
    // raises them while they would drop the raise.
    plugged_.Enable();
    unplugged_.Enable();
    cameraListChanged_.Enable();
    try {
        CVynUSB3::Lock listLock(CameraListMutex());
        registry_ = DeviceRegistry::Join(*this, ports_.GetBackend());
    } catch (...) {
        StopBackgroundAccess();
        throw;
    }
}

Device::~Device()
{
    Shutdown();
    // The parts go with the members; the registry last, outside every lock.
}

void Device::Shutdown() noexcept
{
    // Nothing but the owner reaches the device after this.
    StopBackgroundAccess();
    try {
        CVynUSB3::Lock lock(deviceLock_);
        if (shutDown_)
            return;
        shutDown_ = true;
        try {
            // Acquisition stops and every streaming thread is joined before
            // the ports close, the closing step running even on a closed
            // device (a half-failed open may have left threads).
            CloseAfterClosingHook(cameraIndex_.load() != -1);
        } catch (...) {
            // Closing on the way out: nothing left to report to.
        }
        hooks_ = &noHooks_;
        // What this device claimed or noted must not speak for a later
        // device at the same address.
        registry_->GetStreamingLedger().Forget(*this);
    } catch (...) {
        // Only a failed lock gets here; the port set closes the ports all the same.
    }
}

bool Device::IsOfClassFamily(uint16_t productId) const
{
    return IsOfFamily(familyCode_, productId);
}

void Device::AttachMasterPort(int32_t listPosition, std::shared_ptr<Platform::UsbPort> port)
{
    const std::wstring name = port->GetManufacturer() + L"-" + port->GetProduct() + L"-" + port->GetSerialNumber();
    channel_.NameTransactions(name);
    ports_.Add(std::move(port));
    ports_.SetCurrentPort(0);
    lost_.store(false);
    cameraIndex_.store(listPosition);
}

void Device::DetachPorts()
{
    ports_.CloseAll();
    cameraIndex_.store(-1);
}

void Device::ReadCapabilities()
{
    const bool present = (ReadQuadlet(kCapabilityInquiryRegister) & kCapabilityRegisterPresentBit) != 0;
    capabilities_ = present ? ReadQuadlet(kCapabilityRegister) : 0;
}

void Device::ReadDeviceInfo()
{
    const uint32_t revision = ReadQuadlet(kRevisionRegister);
    revisionLow_ = static_cast<uint16_t>(revision & 0xFFFF);
    revision_ = static_cast<uint16_t>(revision >> 16);
    firmwareVersion_ = FirmwareVersion::FromRegister(ReadQuadlet(kFirmwareVersionRegister));
    versionText_ = firmwareVersion_.text;
    hooks_->OnDeviceInfoRead();
}

bool Device::GetSuperSpeed()
{
    CVynUSB3::Lock lock = Lock(true);
    for (size_t i = 0; i < ports_.Count(); ++i)
        if (!ports_.At(i).IsSuperSpeed())
            return false;
    return true;
}

String Device::GetName()
{
    CVynUSB3::Lock lock = Lock(true);
    if (name_.IsEmpty())
        name_ = String(ports_.At(0).GetProduct());
    return name_;
}

String Device::GetSerialNumber()
{
    CVynUSB3::Lock lock = Lock(true);
    if (serialNumber_.IsEmpty())
        serialNumber_ = String(ports_.At(0).GetSerialNumber());
    return serialNumber_;
}

uint32_t Device::GetActiveInterfaces()
{
    CVynUSB3::Lock lock = Lock(true);
    return static_cast<uint32_t>(ports_.Count());
}

} // namespace CVynUSB3
