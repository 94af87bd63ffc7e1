#include "cameras/GenericCamera.h"

#include "cameras/CameraFamilyCode.h"

namespace CVynUSB3 {

GenericCamera::GenericCamera(std::shared_ptr<Platform::UsbBackend> backend)
    : GenericCamera(CameraFamilyCode::Generic, std::move(backend))
{
}

GenericCamera::GenericCamera(uint32_t familyCode, std::shared_ptr<Platform::UsbBackend> backend)
    : CameraCore(familyCode, std::move(backend)), triggers_(&GetDevice()), pio_(&GetDevice()),
      flash_(&GetDevice(), &userConfig_, &calibration_),
      flashFeature_(&GetDevice(), &GetStreamingController(), &GetVideoSource()),
      userLut_(&GetDevice()),
      calibration_(&GetDevice(), &GetVideoController()),
      userConfig_(
          &GetDevice(), this, [this] { GetDevice().Refresh(); }, [this] { flashFeature_.Restore(); },
          [this] { flashFeature_.Store(); }),
      sequencer_(&GetDevice(), &GetVideoController(), &GetPageRefresher()),
      profilometer_(&GetDevice(), &GetVideoController()), uart_(&GetDevice())
{
    // The sequencer guards the settings it manages.
    sequencerGuard_ = ScopedRegistration(
        [this] {
            GetVideoController().SetSequencerGuard(&sequencer_);
            GetFeatureController().SetSequencer(&sequencer_);
            pio_.SetSequencer(&sequencer_);
        },
        [this] {
            pio_.SetSequencer(nullptr);
            GetFeatureController().SetSequencer(nullptr);
            GetVideoController().SetSequencerGuard(nullptr);
        });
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

ITriggerManager& GenericCamera::GetTriggerManagerInterface()
{
    return triggers_;
}

ISequencerControl& GenericCamera::GetSequencer()
{
    return sequencer_;
}

IPIOController& GenericCamera::GetPIOControllerInterface()
{
    return pio_;
}

IProfilometerControl& GenericCamera::GetProfilometer()
{
    return profilometer_;
}

IUARTControl& GenericCamera::GetUART()
{
    return uart_;
}

IUserLutControl& GenericCamera::GetUserLut()
{
    return userLut_;
}

IUserConfig& GenericCamera::GetUserConfigInterface()
{
    return userConfig_;
}

void GenericCamera::Save(uint16_t index)
{
    flash_.Save(index);
}

void GenericCamera::Load(uint16_t index)
{
    flash_.Load(index);
}

bool GenericCamera::GetEraseAvailable()
{
    return flash_.GetEraseAvailable();
}

void GenericCamera::Erase(uint16_t index)
{
    flash_.Erase(index);
}

uint16_t GenericCamera::GetMaxFlashIndex()
{
    return flash_.GetMaxFlashIndex();
}

ICalibrationControl& GenericCamera::GetCalibration()
{
    return calibration_;
}

void GenericCamera::InitFromCamera(bool initialize)
{
    // The streaming controller's step, then the feature inquiry and the
    // feature controller.
    CameraCore::InitFromCamera(initialize);
    // Then each part's refresh, in this order.
    triggers_.Refresh();
    pio_.Refresh();
    flashFeature_.Refresh();
    userLut_.Refresh();
    calibration_.Refresh();
    userConfig_.Refresh();
    sequencer_.Refresh();
    profilometer_.Refresh();
    uart_.Refresh();
}

void GenericCamera::RefreshSequencerManagedParts()
{
    // Descriptors, feature controller, head 0's flip.
    CameraCore::RefreshSequencerManagedParts();
    // Then every I/O port of the I/O controller.
    pio_.RefreshSequencerManaged();
}

} // namespace CVynUSB3
