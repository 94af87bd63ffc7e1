#include "core/GlobalOptions.h"

#include "core/Exception.h"
#include "core/LibraryVersion.h"
#include "core/Wmi.h"
#include "platform/os/NeverDestroyed.h"

#include <algorithm>
#include <atomic>

namespace CVynUSB3 {
namespace {

constinit std::atomic<bool> gRegisterCacheEnabled{true};

} // namespace

const wchar_t* GlobalOptions::LibVersion() noexcept
{
    return kLibraryVersionWide;
}

bool GlobalOptions::GetRegisterCacheEnabled() noexcept
{
    return gRegisterCacheEnabled.load();
}

void GlobalOptions::SetRegisterCacheEnabled(bool enabled) noexcept
{
    gRegisterCacheEnabled.store(enabled);
}

unsigned GlobalOptions::CountPhysicalCores(const std::filesystem::path& root)
{
    const auto cores = Platform::CountOnlineCores(root);
    if (!cores || *cores == 0)
        throw Exception(L"Unable to read the processor topology.");
    return *cores;
}

uint8_t GlobalOptions::FindNumberOfCores(const std::filesystem::path& root)
{
    try {
        return static_cast<uint8_t>(std::min(CountPhysicalCores(root), 255u));
    } catch (...) {
        return WMI::GetNumberOfCores(root);
    }
}

String GlobalOptions::FindManufacturer(const std::filesystem::path& root)
{
    return WMI::GetComputerSystemProperty(L"Manufacturer", root);
}

uint8_t GlobalOptions::GetNumberOfCores()
{
    // A function-local static is filled once even when two threads ask first.
    static const uint8_t cores = FindNumberOfCores(Platform::kSystemRoot);
    return cores;
}

const String& GlobalOptions::GetManufacturer()
{
    // Never destroyed, as the other process-wide objects: a host may still
    // ask while its objects in static storage are destroyed at exit.
    static const Platform::NeverDestroyed<String> manufacturer{FindManufacturer(Platform::kSystemRoot)};
    return manufacturer.Get();
}

} // namespace CVynUSB3
