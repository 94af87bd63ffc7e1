#pragma once

// The camera's digital I/O and its sequencer, profilometer and serial-port
// objects as the host sees them (lists PIOController.inc, PIOPort.inc,
// IOControls.inc and the controls' own lists).

#include "VynUSB3/Interfaces/IPIOPort.h"
#include "VynUSB3/Interfaces/ISequencerControl.h"
#include "VynUSB3/Interfaces/IUARTControl.h"
#include "VynUSB3/ProfilometerControl.h"
#include "api/FacadeState.h"

#include <memory>
#include <mutex>
#include <vector>

namespace CVynUSB3 {
class IProfilometerControl;
}

namespace VynUSB3::Detail {

struct ProfilometerTarget {
    LivePart<CVynUSB3::IProfilometerControl> part;
};

// Made at set-up over the internal camera's parts; reads no register.
struct IOObjects {
    explicit IOObjects(CameraState& camera);

    const std::shared_ptr<Interfaces::ISequencerControl> sequencer;
    const std::shared_ptr<ProfilometerControl> profilometer;
    const std::shared_ptr<Interfaces::IUARTControl> uart;

    // The kept port list, built at its first read and never again.
    std::once_flag portsBuilt;
    std::vector<std::shared_ptr<Interfaces::IPIOPort>> ports;
};

// The camera's port objects, one per port the opened camera has; none on a
// closed camera.
std::vector<std::shared_ptr<Interfaces::IPIOPort>> MakePortObjects(CameraState& camera);

} // namespace VynUSB3::Detail
