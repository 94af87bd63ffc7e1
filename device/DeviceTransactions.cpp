/*
 * Takes the device and transaction locks and passes register access straight to the channel. Every
 * query and transaction first takes the device lock with the closed-check, so on a closed camera
 * it raises before the channel is touched. Nested calls, such as the register reads inside
 * GetBootStatus, take the re-entrant device lock a second time.
 */
#include "core/Exception.h"
#include "device/Device.h"

namespace CVynUSB3 {

CVynUSB3::Lock Device::Lock(bool throwIfClosed)
{
    CVynUSB3::Lock lock(deviceLock_);
    if (throwIfClosed && cameraIndex_.load() == -1) {
        // The lock is let go before the raise, so a refused call leaves the device lock untaken.
        lock.Release();
        throw InvalidOperationException(L"Camera not connected.");
    }
    return lock;
}

CVynUSB3::Lock Device::LockTransactions(bool throwIfClosed)
{
    CVynUSB3::Lock lock = channel_.LockTransactions();
    if (throwIfClosed && cameraIndex_.load() == -1) {
        lock.Release();
        throw InvalidOperationException(L"Camera not connected.");
    }
    return lock;
}

bool Device::IsOpen()
{
    CVynUSB3::Lock lock(deviceLock_);
    // Only the device lock is taken here, without the closed-check, so this query never raises on
    // a closed camera.
    return cameraIndex_.load() != -1;
}

uint64_t Device::GetBootStatus()
{
    CVynUSB3::Lock lock = Lock(true);
    uint64_t status = ReadQuadlet(kBootStatusLowRegister);
    // High 0x40000000 with low 0x00000005 gives 0x4000000000000005, with bit 62 (acquiring) set. A
    // camera without the high register yields only the low 32 bits.
    if ((capabilities_ & kBootStatusHighCapability) != 0)
        status |= uint64_t{ReadQuadlet(kBootStatusHighRegister)} << 32;
    return status;
}

String Device::GetVersion()
{
    CVynUSB3::Lock lock = Lock(true);
    return versionText_;
}

uint16_t Device::GetRevision()
{
    CVynUSB3::Lock lock = Lock(true);
    return revision_;
}

uint32_t Device::GetMaxReadBlockBytes()
{
    CVynUSB3::Lock lock = Lock(true);
    return channel_.GetMaxReadBlockBytes();
}

uint32_t Device::GetMaxWriteBlockBytes()
{
    CVynUSB3::Lock lock = Lock(true);
    return channel_.GetMaxWriteBlockBytes();
}

void Device::WriteQuadlet(uint32_t address, uint32_t value)
{
    CVynUSB3::Lock lock = Lock(true);
    channel_.WriteQuadlet(address, value);
}

void Device::WriteBlock(uint32_t address, const uint8_t* source, size_t bytes)
{
    // The check comes before the lock, so an empty write does nothing and does not raise even on a
    // closed camera.
    if (source == nullptr || bytes == 0)
        return;
    CVynUSB3::Lock lock = Lock(true);
    channel_.WriteBlock(address, source, bytes);
}

uint32_t Device::ReadQuadlet(uint32_t address)
{
    CVynUSB3::Lock lock = Lock(true);
    return channel_.ReadQuadlet(address);
}

void Device::ReadBlock(uint8_t* destination, uint32_t address, size_t bytes)
{
    if (destination == nullptr || bytes == 0)
        return;
    CVynUSB3::Lock lock = Lock(true);
    channel_.ReadBlock(destination, address, bytes);
}

} // namespace CVynUSB3
