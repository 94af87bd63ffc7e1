#pragma once

#include "core/Exception.h"
#include "video/VideoController.h"

#include <string>

namespace CVynUSB3 {

// Where a settings load failed, added to the error's message: the element
// of the part that refused (' (element "FeatureController")') and the
// sequencer page it belonged to (' (page 2)').
inline std::wstring SettingsElementContext(const wchar_t* name)
{
    return std::wstring(L" (element \"") + name + L"\")";
}

inline std::wstring SettingsPageContext(int page)
{
    return L" (page " + std::to_wstring(page) + L")";
}

// Runs `step`; an error of the library's family leaves with `context`
// added to its message, keeping its kind.
template <class Step>
void WithErrorContext(const std::wstring& context, Step step)
{
    try {
        step();
    } catch (Exception& error) {
        error.AppendToMessage(context.c_str());
        throw;
    }
}

// Acquisition again after a failed save, when it ran before; the failure
// is the error to report.
inline void RestartAfterFailure(VideoController& video, bool wasOn) noexcept
{
    if (!wasOn)
        return;
    try {
        video.SetAcquire(true);
    } catch (...) {
    }
}

} // namespace CVynUSB3
