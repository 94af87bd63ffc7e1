#pragma once

#include <cstdint>

namespace CVynUSB3 {

// How the sensor exposes a frame.
enum class ExposureMode : uint32_t { GlobalShutter = 0, RollingShutterWithGlobalReset = 1, RollingShutter = 2 };

inline constexpr uint32_t kExposureModeCount = 3;

// "GlobalShutter", "RollingShutterWithGlobalReset", "RollingShutter"; the
// empty text for any other id.
const wchar_t* ToText(ExposureMode mode) noexcept;
// The mode of a text, compared exactly; any other text raises the argument
// error "Invalid ExposureMode id." (sentence form).
ExposureMode ExposureModeFromText(const wchar_t* text);
// The mode of an id; 3 or more raises "Invalid ExposureMode id.".
ExposureMode ExposureModeFromId(uint32_t id);

} // namespace CVynUSB3
