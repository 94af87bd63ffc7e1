/*
 * Joins the user-set and calibration flash steps behind one interface. Each method takes the
 * device lock and asks both parts whether they can take part. It throws when neither can, and
 * otherwise runs the user set's step and then the calibration's. A null part never takes part.
 */
#include "calibration/FlashCapable.h"

#include "calibration/IFlashCalibrationStep.h"
#include "calibration/UserConfig.h"
#include "core/Exception.h"
#include "core/Mutex.h"
#include "device/CameraListMutex.h"
#include "device/IDevice.h"

namespace CVynUSB3 {

FlashCapable::FlashCapable(IDevice* device, UserConfig* userConfig, IFlashCalibrationStep* calibration)
    : device_(device), userConfig_(userConfig), calibration_(calibration)
{
}

bool FlashCapable::UserSetsPresent()
{
    return userConfig_ != nullptr && userConfig_->GetAvailable();
}

bool FlashCapable::CalibrationLoadSave()
{
    // The calibration must be available at all and must also offer load and save; both Save and
    // Load use this test.
    return calibration_ != nullptr && calibration_->GetAvailable() && calibration_->GetLoadSaveAvailable();
}

bool FlashCapable::UserSetErase()
{
    return UserSetsPresent() && userConfig_->GetEraseAvailable();
}

bool FlashCapable::CalibrationErase()
{
    return calibration_ != nullptr && calibration_->GetAvailable() && calibration_->GetEraseAvailable();
}

void FlashCapable::Save(uint16_t index)
{
    auto lock = device_->Lock(true);
    // Both tests run before either step, so the user set's step cannot change whether the
    // calibration's step runs.
    const bool userSets = UserSetsPresent();
    const bool calibration = CalibrationLoadSave();
    if (!userSets && !calibration)
        throw InvalidOperationException(L"Save operation unavailable.");
    if (userSets)
        userConfig_->Save(index);
    if (calibration)
        calibration_->Save(index);
}

void FlashCapable::Load(uint16_t index)
{
    // Only a load takes the camera-list mutex, and it takes it before the device lock, so both
    // stay held across both steps.
    CVynUSB3::Lock listLock(CameraListMutex());
    auto lock = device_->Lock(true);
    const bool userSets = UserSetsPresent();
    const bool calibration = CalibrationLoadSave();
    if (!userSets && !calibration)
        throw InvalidOperationException(L"Load operation unavailable.");
    if (userSets)
        userConfig_->Load(index);
    if (calibration)
        calibration_->Load(index);
}

bool FlashCapable::GetEraseAvailable()
{
    auto lock = device_->Lock(true);
    return UserSetErase() || CalibrationErase();
}

void FlashCapable::Erase(uint16_t index)
{
    auto lock = device_->Lock(true);
    const bool userSets = UserSetErase();
    const bool calibration = CalibrationErase();
    if (!userSets && !calibration)
        throw InvalidOperationException(L"Erase operation unavailable.");
    if (userSets)
        userConfig_->Erase(index);
    if (calibration)
        calibration_->Erase(index);
}

uint16_t FlashCapable::GetMaxFlashIndex()
{
    auto lock = device_->Lock(true);
    if (userConfig_ == nullptr)
        throw Exception(L"User configuration unavailable.");
    return userConfig_->GetMaxFlashIndex();
}

} // namespace CVynUSB3
