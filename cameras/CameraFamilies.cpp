#include "cameras/CameraFamilies.h"

namespace CVynUSB3 {

void VantorProfCamera::InitFromCamera(bool initialize)
{
    GenericCamera::InitFromCamera(initialize);
    // Place of the profilometer's second refresh (its thresholds follow the
    // modes that the generic step has just read).
}

void ZeltProfCamera::InitFromCamera(bool initialize)
{
    GenericCamera::InitFromCamera(initialize);
    // Place of the profilometer's second refresh, as for the Vantor model.
}

} // namespace CVynUSB3
