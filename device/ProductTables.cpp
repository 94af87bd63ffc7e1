/*
 * Produces product tables from the built-in synthetic set, from parsed text or from a file named
 * by an environment variable. Current caches that choice once per process. Parse reads line by
 * line, drops everything from '#' onward, and accepts only vendor and family lines. Its first
 * fault throws through ThrowFileError, naming the source and the line. lists_ is indexed directly
 * by family code, so a code is used as an index only after HasList accepts it.
 */
#include "device/ProductTables.h"

#include "core/Exception.h"
#include "core/StringUtils.h"
#include "platform/os/NeverDestroyed.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>

namespace CVynUSB3 {

namespace {

// The line number is cast to int32_t to match the %d in the format.
[[noreturn]] void ThrowFileError(const std::string& source, size_t line, const wchar_t* fault)
{
    throw Exception(
        StringUtils::Format(L"Invalid product table file %s, line %d: %s", source, static_cast<int32_t>(line), fault)
            .CStr());
}

std::optional<uint32_t> ParseNumber(const std::string& word)
{
    if (word.empty())
        return std::nullopt;
    // A prefix needs at least one digit after it: "0x" alone is read as decimal and fails at 'x'.
    const bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
    const std::string digits = hex ? word.substr(2) : word;
    // At most 8 digits keeps any value within 32 bits: 0xFFFFFFFF for hex, 99999999 for decimal. A
    // 9-digit word such as "123456789" is rejected.
    if (digits.empty() || digits.size() > 8)
        return std::nullopt;
    uint32_t value = 0;
    for (char c : digits) {
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<uint32_t>(c - '0');
        else if (hex && c >= 'a' && c <= 'f')
            digit = static_cast<uint32_t>(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F')
            digit = static_cast<uint32_t>(c - 'A' + 10);
        else
            return std::nullopt;
        // Worked example "0x1A": 0*16+1 = 1, then 1*16+10 = 26.
        value = value * (hex ? 16 : 10) + digit;
    }
    return value;
}

uint16_t ParseId(const std::string& word, const std::string& source, size_t line)
{
    std::optional<uint32_t> value = ParseNumber(word);
    if (!value)
        ThrowFileError(source, line, L"not a number.");
    // "0x1FFFF" parses to 131071 and is rejected here, as is 0.
    if (*value == 0 || *value > 0xFFFF)
        ThrowFileError(source, line, L"ID out of range (1 to 0xFFFF).");
    return static_cast<uint16_t>(*value);
}

} // namespace

// The tables below are never destroyed: the hot-plug refresh and the open
// of a camera object in a host's static storage may still read them at exit.
const ProductTables& ProductTables::Default()
{
    // Built once on first call through a function-local static. Each listed family gets 0x0100 +
    // code (family 5 gets 0x0105), and families 8 and 10 also get SharedProductId as a second
    // entry.
    static const Platform::NeverDestroyed<ProductTables> tables{[] {
        ProductTables built;
        built.vendorId_ = SyntheticIds::VendorId;
        for (uint32_t family : ListedFamilies)
            built.lists_[family].push_back(SyntheticIds::ProductIdOfFamily(family));
        built.lists_[8].push_back(SyntheticIds::SharedProductId);
        built.lists_[10].push_back(SyntheticIds::SharedProductId);
        return built;
    }()};
    return tables.Get();
}

ProductTables ProductTables::Parse(std::string_view text, const std::string& sourceName)
{
    ProductTables tables;
    bool vendorSeen = false;
    std::istringstream lines{std::string(text)};
    std::string line;
    size_t lineNumber = 0;
    while (std::getline(lines, line)) {
        ++lineNumber;
        // A '#' anywhere on a line ends its content, including one inside a word.
        const size_t comment = line.find('#');
        if (comment != std::string::npos)
            line.erase(comment);
        std::istringstream words(line);
        std::string keyword;
        // Blank and comment-only lines are skipped but still counted, so error line numbers match
        // the source.
        if (!(words >> keyword))
            continue;
        if (keyword == "vendor") {
            std::string value;
            if (!(words >> value))
                ThrowFileError(sourceName, lineNumber, L"vendor ID missing.");
            // A second vendor line fails here even when its value would not parse; a second vendor
            // line with no value fails earlier, as missing.
            if (vendorSeen)
                ThrowFileError(sourceName, lineNumber, L"vendor given twice.");
            tables.vendorId_ = ParseId(value, sourceName, lineNumber);
            vendorSeen = true;
            std::string extra;
            if (words >> extra)
                ThrowFileError(sourceName, lineNumber, L"more than one vendor ID.");
        } else if (keyword == "family") {
            std::string codeWord;
            if (!(words >> codeWord))
                ThrowFileError(sourceName, lineNumber, L"family code missing.");
            std::optional<uint32_t> code = ParseNumber(codeWord);
            // A code outside ListedFamilies, such as 14, fails here, as does a word that is not a
            // number.
            if (!code || !HasList(*code))
                ThrowFileError(sourceName, lineNumber, L"no product list exists for this family code.");
            std::string value;
            bool any = false;
            // IDs are appended across repeated family lines, and duplicates are kept. A bad ID
            // throws mid-line, and the partly filled tables are discarded with the exception.
            while (words >> value) {
                tables.lists_[*code].push_back(ParseId(value, sourceName, lineNumber));
                any = true;
            }
            if (!any)
                ThrowFileError(sourceName, lineNumber, L"family without product IDs.");
        } else {
            ThrowFileError(sourceName, lineNumber, L"unknown keyword (expected vendor or family).");
        }
    }
    // The reported line is the count of lines read, which is 0 for empty text.
    if (!vendorSeen)
        ThrowFileError(sourceName, lineNumber, L"vendor ID missing.");
    return tables;
}

ProductTables ProductTables::LoadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    // A path that cannot be opened fails here; a readable empty file gets through and then fails
    // Parse for lack of a vendor.
    if (!file)
        throw Exception(StringUtils::Format(L"Cannot read product table file %s.", path).CStr());
    std::ostringstream content;
    content << file.rdbuf();
    return Parse(content.str(), path);
}

ProductTables ProductTables::FromEnvironment()
{
    const char* path = std::getenv(EnvironmentVariable);
    // An empty value counts as unset and returns a copy of the built-in set.
    if (path == nullptr || *path == '\0')
        return Default();
    return LoadFile(path);
}

const ProductTables& ProductTables::Current()
{
    struct Loaded {
        std::unique_ptr<ProductTables> tables;
        std::unique_ptr<Exception> error;
    };
    static const Platform::NeverDestroyed<Loaded> loaded{[] {
        Loaded result;
        try {
            // Only Exception is caught and stored. Any other exception leaves the static
            // uninitialised, so the next call tries again.
            result.tables = std::make_unique<ProductTables>(FromEnvironment());
        } catch (const Exception& error) {
            result.error = std::make_unique<Exception>(error);
        }
        return result;
    }()};
    if (loaded.Get().error != nullptr)
        throw *loaded.Get().error;
    return *loaded.Get().tables;
}

const std::vector<uint16_t>& ProductTables::GetProductIds(uint32_t familyCode) const noexcept
{
    static const Platform::NeverDestroyed<std::vector<uint16_t>> none{};
    // lists_ holds 29 entries, so every listed code from 5 to 28 is a valid index; any other code
    // gets the shared empty vector.
    return HasList(familyCode) ? lists_[familyCode] : none.Get();
}

bool ProductTables::HasList(uint32_t familyCode) noexcept
{
    return std::find(ListedFamilies.begin(), ListedFamilies.end(), familyCode) != ListedFamilies.end();
}

bool ProductTables::IsKnownProduct(uint16_t productId) const noexcept
{
    // Only listed families are searched; IDs in the unused slots of lists_ are never looked at.
    for (uint32_t family : ListedFamilies)
        if (std::find(lists_[family].begin(), lists_[family].end(), productId) != lists_[family].end())
            return true;
    return false;
}

} // namespace CVynUSB3
