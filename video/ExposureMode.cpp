/*
 * Converts exposure modes to and from their texts and numeric ids, raising the same argument error
 * for an unknown text or id.
 */
#include "video/ExposureMode.h"

#include "core/Exception.h"

#include <cwchar>

namespace CVynUSB3 {

namespace {

// Indexed by mode id, so this order must match ExposureMode's values.
constexpr const wchar_t* kExposureModeTexts[kExposureModeCount] = {L"GlobalShutter", L"RollingShutterWithGlobalReset",
                                                       L"RollingShutter"};

[[noreturn]] void ThrowInvalidId()
{
    throw ArgumentException::FromSentence(L"Invalid ExposureMode id.");
}

} // namespace

const wchar_t* ToText(ExposureMode mode) noexcept
{
    const auto id = static_cast<uint32_t>(mode);
    return id < kExposureModeCount ? kExposureModeTexts[id] : L"";
}

ExposureMode ExposureModeFromText(const wchar_t* text)
{
    for (uint32_t id = 0; text != nullptr && id < kExposureModeCount; ++id)
        if (std::wcscmp(text, kExposureModeTexts[id]) == 0)
            return static_cast<ExposureMode>(id);
    // A null text skips the loop and ends here as well; because ThrowInvalidId is noreturn, no
    // return statement is needed after it.
    ThrowInvalidId();
}

ExposureMode ExposureModeFromId(uint32_t id)
{
    if (id >= kExposureModeCount)
        ThrowInvalidId();
    return static_cast<ExposureMode>(id);
}

} // namespace CVynUSB3
