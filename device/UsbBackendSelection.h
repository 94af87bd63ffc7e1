#pragma once

#include <memory>

namespace CVynUSB3 {

namespace Platform {
class UsbBackend;
}

// The USB backend a device takes when its owner names none: the one set
// last, or, until one is set, a backend that lists no device. A device keeps
// the backend it was built with; devices of different backends live side by
// side.
std::shared_ptr<Platform::UsbBackend> GetCurrentUsbBackend();
// Null returns to the backend without devices. Refused with
// InvalidOperationException "The USB backend cannot be changed while devices
// exist." while any device exists, so that no device silently keeps a
// backend its owner believes replaced.
void SetCurrentUsbBackend(std::shared_ptr<Platform::UsbBackend> backend);

// The load-order step that holds the choice from library load to unload, so
// that it outlives every camera object, those in a host's static storage
// too; the unload lets the chosen backend go. Before the start and after the
// stop the calls above raise "Out of memory.".
void StartUsbBackendSelection();
void StopUsbBackendSelection() noexcept;

} // namespace CVynUSB3
