#pragma once

#include "core/String.h"
#include "platform/os/SystemFacts.h"

#include <cstdint>
#include <filesystem>

namespace CVynUSB3::WMI {

// The two management queries the library makes, answered from the operating
// system's own files below root:
//   "SELECT * FROM Win32_Processor", "NumberOfCores": the cores of the first
//     processor package;
//   "SELECT * FROM Win32_ComputerSystem", "Manufacturer" or "Model".
// Another query raises WMI::Exception "ExecQuery failed."; another property,
// or one that cannot be read, "Cannot read property.".
String Query(const wchar_t* query, const wchar_t* property,
             const std::filesystem::path& root = Platform::kSystemRoot);

// The first processor's "NumberOfCores" (at most 255); 1 when it cannot be read.
uint8_t GetNumberOfCores(const std::filesystem::path& root = Platform::kSystemRoot);

// A property of the computer system; the empty text when it cannot be read.
String GetComputerSystemProperty(const wchar_t* property,
                                 const std::filesystem::path& root = Platform::kSystemRoot);

} // namespace CVynUSB3::WMI
