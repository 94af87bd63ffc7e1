/*
 * Opens, reopens, refreshes and closes the camera that a Device talks to. SetCamera turns a family
 * index into a list position and opens the master port with retries. OnOpened then opens the slave
 * ports sharing its serial number, scans endpoints, selects the control alt setting, waits on each
 * port for the initialising bit to clear, checks the slave count and reads capabilities and info.
 * Init resets the ports and reopens the same list position with the initialise command. Most entry
 * points take the camera-list mutex first and the device lock second.
 */
#include "core/AllocationGuard.h"
#include "core/Exception.h"
#include "core/StringUtils.h"
#include "device/BusyMarker.h"
#include "device/CameraFamily.h"
#include "device/CameraList.h"
#include "device/CameraListMutex.h"
#include "device/Device.h"
#include "device/DeviceRegistry.h"
#include "platform/usb/UsbPort.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <exception>
#include <string>

namespace CVynUSB3 {
namespace {

// The backend's advice (no permission on the device node, a device claimed
// elsewhere) follows the message, so a user of real hardware learns the mend.
[[noreturn]] void ThrowOpenFailed(size_t listPosition, const Platform::UsbPort& port)
{
    // The message gives the list position, which can differ from the family index the caller
    // passed.
    std::wstring message =
        StringUtils::Format(L"Error opening device %d.", static_cast<int32_t>(listPosition)).CStr();
    const std::wstring advice = port.GetLastErrorText();
    if (!advice.empty())
        message += L" " + advice;
    throw Exception(message.c_str());
}

// The slave ports that the camera reports: one bit each in bits 7..4.
uint32_t ReportedSlavePorts(uint32_t value)
{
    // Example: value 0x30 has bits 5 and 4 set, so popcount gives 2 slave ports; bits 3..0 and any
    // bit above 7 are masked off.
    return static_cast<uint32_t>(std::popcount((value >> 4) & 0xFu));
}

} // namespace

bool Device::OpenDriverDevice(Platform::UsbPort& port, uint32_t number)
{
    // The loop sleeps after every failed attempt, the last one included; the final IsOpen reports
    // the port's state after that last failure.
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        if (port.Open(number))
            return true;
        sleep_(kOpenRetryInterval);
    }
    return port.IsOpen();
}

// Index -1 only closes; an index of 0 or more counts only cameras of this device's family, and
// FindListedCamera maps it to a list position.
void Device::SetCamera(int32_t index)
{
    CVynUSB3::Lock listLock(CameraListMutex());
    CVynUSB3::Lock lock = Lock(false);
    if (index < -1)
        throw ArgumentException(L"Camera");
    ListedCamera camera;
    if (index >= 0)
        camera = FindListedCamera(*registry_->GetCameraList(), familyCode_, index);

    // Closing an open camera runs the closing hook, keeps the alt interfaces and releases the busy
    // marker.
    if (cameraIndex_.load() != -1) {
        CloseAfterClosingHook(false);
    } else {
        busyMarker_.reset(); // kept by a re-initialisation that failed to reopen
    }
    deviceFamily_.store(0);
    if (index == -1)
        return;

    // On failure, ThrowOpenFailed reports the list position and the backend's advice.
    std::shared_ptr<Platform::UsbPort> master = ports_.CreatePort();
    if (!OpenDriverDevice(*master, camera.info.DeviceNumber))
        ThrowOpenFailed(camera.position, *master);
    AttachMasterPort(static_cast<int32_t>(camera.position), master);
    deviceFamily_.store(FamilyOfProduct(master->GetProductId()));
    OnOpened(false);
    hooks_->ResetStreamingDefaults();
}

// Counts family members at positions 0 through the open position, then subtracts one. Example: for
// the list [family, other, family] with position 2, members is 2, so the result is 1. The Count
// bound keeps the loop inside a list that shrank since the open.
int32_t Device::GetCamera()
{
    CVynUSB3::Lock lock = Lock(false);
    const int32_t position = cameraIndex_.load();
    if (position == -1)
        return -1;
    const std::shared_ptr<const CameraList> list = registry_->GetCameraList();
    int32_t members = 0;
    for (size_t i = 0; i <= static_cast<size_t>(position) && i < list->Count(); ++i)
        members += IsOfClassFamily((*list)[i].ProductId) ? 1 : 0;
    return members - 1;
}

// Reads the current snapshot without the camera-list mutex.
Array<String> Device::GetCameraList()
{
    return CameraListTexts(*registry_->GetCameraList(), familyCode_);
}

// The name and serial are cleared so ReadDeviceInfo fills them anew. Slaves open before the
// endpoint scan so the scan covers every port. The alt setting is chosen before the first register
// access.
void Device::OnOpened(bool initialize)
{
    name_ = String();
    serialNumber_ = String();
    OpenSlavePorts();
    FindStreamingEndpoints();
    SelectAltInterface(ports_.GetControlAltSetting(), initialize);
    if (initialize)
        WriteQuadlet(kInitializeRegister, kInitializeCommand);
    WaitForCameraReady();
    CheckSlavePorts(initialize);
    ReadCapabilities();
    ReadDeviceInfo();
    // A monitor started for an earlier camera must not poll this one.
    if ((capabilities_ & kOverTemperatureMonitorCapability) == 0)
        temperatureMonitor_.Stop();
    hooks_->OnOpened(initialize);
}

// Ports of one camera share a serial number and differ by product id, so a port whose product id
// is already in the set, the master included, is skipped.
void Device::OpenSlavePorts()
{
    const std::shared_ptr<const CameraList> list = registry_->GetCameraList();
    const std::wstring masterSerial = ports_.At(0).GetSerialNumber();
    for (size_t position = 0; position < list->Count(); ++position) {
        const DeviceInfo& entry = (*list)[position];
        if (!SameSerialNumber(entry.SerialNumber.View(), masterSerial))
            continue;
        bool portOpen = false;
        for (size_t i = 0; i < ports_.Count() && !portOpen; ++i)
            portOpen = ports_.At(i).GetProductId() == entry.ProductId;
        if (portOpen)
            continue;
        std::shared_ptr<Platform::UsbPort> slave = ports_.CreatePort();
        // The slave joins the set before Open, so it is in the set even when its open fails.
        ports_.Add(slave);
        if (!slave->Open(entry.DeviceNumber))
            ThrowOpenFailed(position, *slave);
    }
}

void Device::FindStreamingEndpoints()
{
    CVynUSB3::Lock transactions = LockTransactions(false);
    ports_.ScanDescriptors();
}

void Device::SelectAltInterfaces(const Array<uint8_t>& settings, bool force)
{
    // Settings need one entry per port, in port order.
    if (settings.Count() != ports_.Count())
        throw InvalidOperationException(L"Unexpected number of USB ports.");
    CVynUSB3::Lock transactions = LockTransactions(false);
    ports_.SelectAltInterfaces(settings, force);
}

void Device::SelectAltInterface(uint8_t setting, bool force)
{
    CVynUSB3::Lock transactions = LockTransactions(false);
    ports_.SelectAltInterface(setting, force);
}

void Device::ResetPorts()
{
    // The reset command goes to the camera before the ports are reset locally.
    WriteQuadlet(kInitializeRegister, kPortResetCommand);
    ports_.ResetPorts();
}

void Device::WaitForCameraReady()
{
    CVynUSB3::Lock transactions = LockTransactions(false);
    // Restores the current port and transfer timeout on every exit, the timeout throw included.
    struct RestoreChannel {
        PortSet& ports;
        ControlChannel& channel;
        uint8_t port;
        uint32_t timeout;
        ~RestoreChannel()
        {
            ports.SetCurrentPort(port);
            channel.SetTransferTimeout(timeout);
        }
    } restore{ports_, channel_, ports_.GetCurrentPort(), channel_.GetTransferTimeout()};

    for (size_t port = 0; port < ports_.Count(); ++port) {
        ports_.SetCurrentPort(static_cast<uint8_t>(port));
        // Each port gets its own deadline. Each poll's transfer timeout is the remaining time,
        // rounded up to whole milliseconds and capped at kReadyPollTransferTimeoutMs; for example,
        // 250.3 ms remaining gives 251 ms before the cap.
        const auto deadline = clock_() + kReadyDeadline;
        bool ready = false;
        for (int poll = 0; poll < kReadyPolls && !ready; ++poll) {
            const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock_());
            if (remaining.count() <= 0)
                break;
            channel_.SetTransferTimeout(
                static_cast<uint32_t>(std::min<int64_t>(remaining.count(), kReadyPollTransferTimeoutMs)));
            // Starts with the busy bit set, so a failed read counts as not ready.
            uint32_t value = kInitializingBit;
            try {
                value = ReadQuadlet(kInitializeRegister);
            } catch (const XFerException&) {
                // A camera still starting may not answer: as good as busy.
            }
            ready = (value & kInitializingBit) == 0;
            if (!ready)
                sleep_(kReadyPollInterval);
        }
        if (!ready)
            throw Exception(L"Timeout waiting for camera initialisation.");
    }
}

void Device::CheckSlavePorts(bool initialize)
{
    // On a plain open, a count that differs from the reported slaves plus the master gets the
    // port-count command. Example: 3 ports open and bits 7..4 equal to 0x1 give 2 expected ports,
    // so the command is written. If the camera still reports 1 slave, 3 > 2 throws. Fewer open
    // ports than reported passes.
    if (!initialize && ports_.Count() != ReportedSlavePorts(ReadQuadlet(kInitializeRegister)) + 1)
        WriteQuadlet(kInitializeRegister, kPortCountCommand);
    if (ports_.Count() > ReportedSlavePorts(ReadQuadlet(kInitializeRegister)) + 1)
        throw Exception(L"Internal error #120: slave device number mismatch.");
}

void Device::CloseInterfaces(bool releaseBusyMarker)
{
    // A closed device may still hold the marker: a re-initialisation keeps
    // it across its close, also when its reopen then fails.
    if (cameraIndex_.load() != -1)
        DetachPorts();
    // Init passes false, so its marker survives the close.
    if (releaseBusyMarker)
        busyMarker_.reset();
}

void Device::Close()
{
    CVynUSB3::Lock lock = Lock(false);
    CloseAfterClosingHook(true);
}

void Device::CloseAfterClosingHook(bool resetAltInterfaces)
{
    // The closing step of the parts may fail (a camera that no longer
    // answers); the device closes all the same, then reports it.
    std::exception_ptr failure;
    // The first failure is kept and the later ones are dropped. CloseInterfaces runs in every
    // case, and the kept failure is rethrown only after it.
    try {
        hooks_->OnDeviceClosing(false);
    } catch (...) {
        failure = std::current_exception();
    }
    if (resetAltInterfaces) {
        try {
            ports_.ResetAltInterfaces();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    CloseInterfaces(true);
    if (failure)
        std::rethrow_exception(failure);
}

// Keeps the ports and position; OnOpened(false) opens any slave ports listed since.
void Device::Refresh()
{
    CVynUSB3::Lock listLock(CameraListMutex());
    CVynUSB3::Lock lock = Lock(true);
    hooks_->OnDeviceClosing(false);
    OnOpened(false);
}

void Device::Init()
{
    CVynUSB3::Lock listLock(CameraListMutex());
    CVynUSB3::Lock lock = Lock(true);
    // The transaction lock is held across the close and reopen.
    CVynUSB3::Lock transactions = LockTransactions(true);
    const int32_t position = cameraIndex_.load();
    hooks_->OnDeviceClosing(true);
    ports_.ResetAltInterfaces();
    ResetPorts();
    CloseInterfaces(false);

    const std::shared_ptr<const CameraList> list = registry_->GetCameraList();
    // The list position is read before the close and indexes the current snapshot.
    const DeviceInfo& entry = (*list)[static_cast<size_t>(position)];
    std::shared_ptr<Platform::UsbPort> master = ports_.CreatePort();
    if (!OpenDriverDevice(*master, entry.DeviceNumber))
        throw InvalidOperationException(L"Error during device initialization.");
    // The transaction mutex keeps its name: this process holds it throughout.
    ports_.Add(std::move(master));
    ports_.SetCurrentPort(0);
    // The position is stored again once the master is in the set, so OnOpened works on the same
    // camera.
    cameraIndex_.store(position);
    OnOpened(true);
    hooks_->ResetStreamingDefaults();
}

bool Device::IsBusy(int32_t index)
{
    if (index < 0)
        throw ArgumentException(L"Camera");
    CVynUSB3::Lock listLock(CameraListMutex());
    CVynUSB3::Lock lock = Lock(false);
    const ListedCamera camera = FindListedCamera(*registry_->GetCameraList(), familyCode_, index);
    // True when the camera's marker is held by some other holder.
    return BusyMarker::IsHeldElsewhere(camera.info);
}

bool Device::HoldsBusyMarker()
{
    CVynUSB3::Lock lock(deviceLock_);
    // A closed device may still hold one (see CloseInterfaces): it guards
    // no camera then.
    return cameraIndex_.load() != -1 && busyMarker_ != nullptr;
}

bool Device::TryOpen(int32_t index)
{
    if (index < 0)
        throw ArgumentException(L"Camera");
    CVynUSB3::Lock listLock(CameraListMutex());
    CVynUSB3::Lock lock = Lock(false);
    const ListedCamera camera = FindListedCamera(*registry_->GetCameraList(), familyCode_, index);
    const String name = BusyMarker::NameOf(camera.info);

    // The new marker is had before anything is closed: a busy camera leaves
    // this device as it was, its own marker included.
    std::unique_ptr<BusyMarker> marker;
    // Reuses this device's marker when it names the same camera; otherwise TryTake returns null
    // for a busy camera, which returns false with nothing changed.
    if (busyMarker_ != nullptr && busyMarker_->GetName() == name)
        marker = std::move(busyMarker_); // the camera this device holds already
    else
        marker = BusyMarker::TryTake(name);
    if (marker == nullptr)
        return false;
    try {
        SetCamera(index);
    } catch (const Exception&) {
        // A failed open is closed fully before the original exception is rethrown. The taken
        // marker is released when it goes out of scope.
        try {
            SetCamera(-1);
        } catch (const Exception&) {
            // The open's own error is the one to report.
        }
        throw;
    }
    busyMarker_ = std::move(marker);
    return true;
}

} // namespace CVynUSB3
