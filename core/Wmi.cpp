/*
 * Answers the two supported management queries by reading the operating system's files below root
 * instead of running a real query. Query picks a branch by the exact query and property text and
 * throws on anything it cannot answer. GetNumberOfCores and GetComputerSystemProperty call it with
 * a fixed query and catch every exception, turning failure into a default value.
 */
#include "core/Wmi.h"

#include "core/AllocationGuard.h"
#include "core/Exception.h"
#include "core/Utf8.h"

#include <algorithm>
#include <cwchar>

namespace CVynUSB3::WMI {
namespace {

// Null never matches, so a null query or property falls through to the error branches and never
// reaches wcscmp.
bool Same(const wchar_t* a, const wchar_t* b) noexcept
{
    return a != nullptr && std::wcscmp(a, b) == 0;
}

} // namespace

String Query(const wchar_t* query, const wchar_t* property, const std::filesystem::path& root)
{
    if (Same(query, L"SELECT * FROM Win32_Processor")) {
        if (!Same(property, L"NumberOfCores"))
            throw Exception(L"Cannot read property.");
        const auto cores = Platform::ReadCpuInfoCores(root);
        // An empty result means the core count could not be read; it raises the same error as an
        // unknown property.
        if (!cores)
            throw Exception(L"Cannot read property.");
        return GuardAllocation([&] { return String(std::to_wstring(*cores)); });
    }
    if (Same(query, L"SELECT * FROM Win32_ComputerSystem")) {
        // "Manufacturer" reads the sys_vendor field and "Model" reads product_name; any other
        // property leaves null.
        const char* field = Same(property, L"Manufacturer") ? "sys_vendor"
                            : Same(property, L"Model")      ? "product_name"
                                                            : nullptr;
        if (field == nullptr)
            throw Exception(L"Cannot read property.");
        const auto text = GuardAllocation([&] { return Platform::ReadDmiField(root, field); });
        if (!text)
            throw Exception(L"Cannot read property.");
        // The field's bytes are decoded as UTF-8, or as Latin-1 when they are not valid UTF-8.
        return GuardAllocation([&] { return String(Utf8::DecodeOrLatin1(*text)); });
    }
    throw Exception(L"ExecQuery failed.");
}

uint8_t GetNumberOfCores(const std::filesystem::path& root)
{
    try {
        const String text = Query(L"SELECT * FROM Win32_Processor", L"NumberOfCores", root);
        // Saturated rather than cut to 8 bits: 256 cores must not read as 0.
        return static_cast<uint8_t>(std::min<unsigned long>(std::wcstoul(text.CStr(), nullptr, 10), 255));
    } catch (...) {
        // Any exception, whether an unreadable count or an allocation failure, reports a single
        // core.
        return 1;
    }
}

String GetComputerSystemProperty(const wchar_t* property, const std::filesystem::path& root)
{
    try {
        return Query(L"SELECT * FROM Win32_ComputerSystem", property, root);
    } catch (...) {
        // Failure and a genuinely empty field both come back as empty text, so callers cannot tell
        // them apart.
        return String();
    }
}

} // namespace CVynUSB3::WMI
