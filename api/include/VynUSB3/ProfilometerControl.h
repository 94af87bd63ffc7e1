#pragma once

#include "VynUSB3/Export.h"
#include "VynUSB3/Interfaces/IProfilometerControl.h"

#include <memory>

namespace VynUSB3 {

namespace Detail {
struct ProfilometerTarget;
}

// The profilometer object a camera hands out (GenericCamera::GetProfilometer).
// It owns nothing: the camera does, and the object is valid while its camera
// is.
class VYNUSB3_API ProfilometerControl final : public Interfaces::IProfilometerControl {
public:
    ProfilometerControl(const ProfilometerControl&) = delete;
    ProfilometerControl& operator=(const ProfilometerControl&) = delete;
    ~ProfilometerControl() override;

#include "VynUSB3/lists/OverrideMembers.h"
#include "VynUSB3/lists/ProfilometerControl.inc"
#include "VynUSB3/lists/EndMembers.h"

    // For the library: over the camera's own control.
    explicit ProfilometerControl(std::unique_ptr<Detail::ProfilometerTarget> target);

private:
    std::unique_ptr<Detail::ProfilometerTarget> state_;
};

} // namespace VynUSB3
