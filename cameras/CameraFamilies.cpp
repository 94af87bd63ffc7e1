#include "cameras/CameraFamilies.h"

namespace CVynUSB3 {

void VantorProfCamera::InitFromCamera(bool initialize)
{
    GenericCamera::InitFromCamera(initialize);
    // The profilometer once more: its thresholds follow the modes that the
    // generic step has just read.
    GetProfilometerControl().Refresh();
}

void ZeltProfCamera::InitFromCamera(bool initialize)
{
    GenericCamera::InitFromCamera(initialize);
    // The profilometer once more, as for the Vantor model.
    GetProfilometerControl().Refresh();
}

} // namespace CVynUSB3
