#pragma once

namespace CVynUSB3 {

class Mutex;

// The process-wide camera-list mutex: it guards the device registries, the
// registry of live devices, opening, try-open, the busy test, refresh and
// re-initialisation. Locks nest in the order camera-list mutex, device lock,
// transaction mutex. It exists from library load to unload (one step of the
// load order); raises "Out of memory." when that step could not build it.
Mutex& CameraListMutex();

// The load-order step that builds and destroys it.
void StartCameraListMutex();
void StopCameraListMutex() noexcept;

} // namespace CVynUSB3
