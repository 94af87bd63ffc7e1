/*
 * Exposes the reduced camera's trigger through the legacy trigger and trigger delay controls, each
 * public method holding the device lock and most first requiring the trigger feature to be
 * present. Refresh rebuilds the source and external input lists from the sources the camera
 * reports, and SetSource and SoftwareTrigger check against them. The source field carries either
 * the software source or an input number, so storedInput_ keeps the chosen input while Software is
 * selected and is written back when External is selected.
 */
#include "io/BasicTriggerManager.h"

#include "core/Exception.h"
#include "core/List.h"
#include "core/Lock.h"
#include "core/StringUtils.h"
#include "device/IMessenger.h"
#include "io/FieldWidth.h"
#include "io/LegacyTriggerRegisters.h"

#include <algorithm>

namespace CVynUSB3 {

namespace LegacyReg = LegacyTriggerRegisters;

BasicTriggerManager::BasicTriggerManager(IMessenger* device) : device_(device), trigger_(device), delay_(device) {}

bool BasicTriggerManager::GetAvailable()
{
    CVynUSB3::Lock lock = device_->Lock(true);
    return trigger_.IsPresent();
}

void BasicTriggerManager::SetEnabled(bool enable)
{
    CVynUSB3::Lock lock = device_->Lock(true);
    trigger_.EnsurePresent();
    trigger_.SetOn(enable);
}

bool BasicTriggerManager::GetEnabled()
{
    CVynUSB3::Lock lock = device_->Lock(true);
    trigger_.EnsurePresent();
    return trigger_.GetOn();
}

void BasicTriggerManager::EnsureDelay()
{
    // The trigger is checked before the delay, so a camera without the trigger reports that first.
    trigger_.EnsurePresent();
    delay_.EnsurePresent();
}

void BasicTriggerManager::SetDelay(uint32_t delay)
{
    CVynUSB3::Lock lock = device_->Lock(true);
    EnsureDelay();
    delay_.SetValue(delay);
}

uint16_t BasicTriggerManager::GetDelay()
{
    CVynUSB3::Lock lock = device_->Lock(true);
    EnsureDelay();
    return static_cast<uint16_t>(delay_.GetValue());
}

uint16_t BasicTriggerManager::GetMaxDelay()
{
    CVynUSB3::Lock lock = device_->Lock(true);
    EnsureDelay();
    return static_cast<uint16_t>(delay_.GetMax());
}

bool BasicTriggerManager::GetDelayAvailable()
{
    CVynUSB3::Lock lock = device_->Lock(true);
    trigger_.EnsurePresent();
    // Needs the trigger, but only reports the delay's presence instead of raising.
    return delay_.IsPresent();
}

void BasicTriggerManager::SetInvertExternalInput(bool invert)
{
    CVynUSB3::Lock lock = device_->Lock(true);
    trigger_.EnsurePresent();
    // Polarity set means the input is taken as it is.
    trigger_.SetPolarity(!invert);
}

bool BasicTriggerManager::GetInvertExternalInput()
{
    CVynUSB3::Lock lock = device_->Lock(true);
    trigger_.EnsurePresent();
    return !trigger_.GetPolarity();
}

void BasicTriggerManager::SetMode(uint32_t mode)
{
    CVynUSB3::Lock lock = device_->Lock(true);
    trigger_.EnsurePresent();
    trigger_.SetMode(mode);
}

uint8_t BasicTriggerManager::GetMode()
{
    CVynUSB3::Lock lock = device_->Lock(true);
    trigger_.EnsurePresent();
    return trigger_.GetMode();
}

void BasicTriggerManager::SetSource(TriggerSource source)
{
    CVynUSB3::Lock lock = device_->Lock(true);
    trigger_.EnsurePresent();
    if (std::find(sources_.begin(), sources_.end(), source) == sources_.end())
        throw ArgumentException(L"Source",
                                StringUtils::Format(L"Trigger source %s unavailable.", ToText(source)).CStr());
    // External writes storedInput_, the last input chosen or found at Refresh, not a fixed number.
    trigger_.SetSource(source == TriggerSource::Software ? LegacyReg::kSoftwareSource : storedInput_);
}

TriggerSource BasicTriggerManager::GetSource()
{
    CVynUSB3::Lock lock = device_->Lock(true);
    trigger_.EnsurePresent();
    // Any source value other than the software one reads as External.
    return trigger_.GetSource() == LegacyReg::kSoftwareSource ? TriggerSource::Software : TriggerSource::External;
}

uint8_t BasicTriggerManager::GetExternalInput()
{
    CVynUSB3::Lock lock = device_->Lock(true);
    trigger_.EnsurePresent();
    const uint8_t source = trigger_.GetSource();
    // While Software is selected the field holds no input, so the remembered one is returned.
    return source == LegacyReg::kSoftwareSource ? storedInput_ : source;
}

void BasicTriggerManager::SetExternalInput(uint32_t input)
{
    CVynUSB3::Lock lock = device_->Lock(true);
    trigger_.EnsurePresent();
    // With External selected the input is written at once; storedInput_ is updated only after that
    // write returns.
    if (trigger_.GetSource() != LegacyReg::kSoftwareSource)
        trigger_.SetSource(input);
    else if (!FitsField(input, LegacyReg::kSourceBits))
        // Only remembered, but never a number no switch to External could
        // write.
        throw LegacyTriggerControl::SourceUnavailable(input);
    storedInput_ = static_cast<uint8_t>(input);
}

Array<uint8_t> BasicTriggerManager::GetAvailableModes()
{
    CVynUSB3::Lock lock = device_->Lock(true);
    trigger_.EnsurePresent();
    return trigger_.GetAvailableModes();
}

Array<TriggerSource> BasicTriggerManager::GetAvailableSources()
{
    CVynUSB3::Lock lock = device_->Lock(true);
    trigger_.EnsurePresent();
    return sources_;
}

Array<uint8_t> BasicTriggerManager::GetAvailableExternalInputs()
{
    CVynUSB3::Lock lock = device_->Lock(true);
    trigger_.EnsurePresent();
    return inputs_;
}

void BasicTriggerManager::SoftwareTrigger()
{
    CVynUSB3::Lock lock = device_->Lock(true);
    trigger_.EnsurePresent();
    if (std::find(sources_.begin(), sources_.end(), TriggerSource::Software) == sources_.end())
        throw InvalidOperationException(L"Software trigger unavailable.");
    // Reached only when Refresh found the software source among the camera's sources.
    device_->WriteQuadlet(LegacyReg::kSoftwareTrigger, LegacyReg::kSoftwareTriggerFire);
}

void BasicTriggerManager::Refresh()
{
    CVynUSB3::Lock lock = device_->Lock(true);
    // Nothing of the last camera's lists stays, whatever this one has.
    sources_ = Array<TriggerSource>();
    inputs_ = Array<uint8_t>();
    trigger_.RefreshFromDevice();
    // Without the trigger the lists stay empty and neither the stored input nor the delay is read.
    if (!trigger_.IsPresent())
        return;
    List<TriggerSource> sources;
    List<uint8_t> inputs;
    bool external = false;
    // Example: inputs 0 and 2 and the software source give the inputs 0 and 2 and the sources
    // External, Software: each input is listed, External only once, at the place of the first
    // input.
    for (uint8_t source : trigger_.GetAvailableSources()) {
        if (source == LegacyReg::kSoftwareSource) {
            sources.PushBack(TriggerSource::Software);
            continue;
        }
        inputs.PushBack(source);
        if (!external)
            sources.PushBack(TriggerSource::External);
        external = true;
    }
    sources_ = Array<TriggerSource>(sources);
    inputs_ = Array<uint8_t>(inputs);
    const uint8_t current = trigger_.GetSource();
    // Starting on Software leaves 0 as the stored input, the input External writes until
    // SetExternalInput chooses another.
    storedInput_ = current == LegacyReg::kSoftwareSource ? 0 : current;
    // The delay is read only when the trigger exists, as EnsureDelay requires both anyway.
    delay_.RefreshFromDevice();
}

} // namespace CVynUSB3
