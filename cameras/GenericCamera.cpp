#include "cameras/GenericCamera.h"

#include "cameras/CameraFamilyCode.h"

namespace CVynUSB3 {

GenericCamera::GenericCamera(std::shared_ptr<Platform::UsbBackend> backend)
    : GenericCamera(CameraFamilyCode::Generic, std::move(backend))
{
}

GenericCamera::GenericCamera(uint32_t familyCode, std::shared_ptr<Platform::UsbBackend> backend)
    : CameraCore(familyCode, std::move(backend))
{
    // Registration place: the sequencer becomes the sequencer guard of the
    // video controller, the feature controller and the I/O controller.
}

GenericCamera::~GenericCamera()
{
    // Nothing of the device reaches a member once this returns; the members
    // then go in reverse order (UART, profilometer, sequencer, user
    // configuration, calibration, user LUT), then the core's parts.
    Shutdown();
}

IDevice& GenericCamera::GetDeviceInterface()
{
    return GetDevice();
}

IVideoSource& GenericCamera::GetVideoSourceInterface()
{
    return GetVideoSource();
}

IFeatureInquireable& GenericCamera::GetFeatureInquiryInterface()
{
    return GetFeatureInquiry();
}

IFeatureController& GenericCamera::GetFeatureControllerInterface()
{
    return GetFeatureController();
}

void GenericCamera::InitFromCamera(bool initialize)
{
    // The streaming controller's step, then the feature inquiry and the
    // feature controller.
    CameraCore::InitFromCamera(initialize);
    // Then, in this order, each part's refresh: trigger manager, I/O
    // controller, flash feature helper, user LUT, calibration, user
    // configuration, sequencer, profilometer, UART.
}

void GenericCamera::RefreshSequencerManagedParts()
{
    // Descriptors, feature controller, head 0's flip.
    CameraCore::RefreshSequencerManagedParts();
    // Then every I/O port of the I/O controller.
}

} // namespace CVynUSB3
