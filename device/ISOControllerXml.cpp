// The streaming controller's element of the camera settings file.

#include "core/Exception.h"
#include "core/XmlConvert.h"
#include "core/XmlNode.h"
#include "device/ISOController.h"

#include <cerrno>
#include <cwchar>
#include <sstream>
#include <string>
#include <vector>

namespace CVynUSB3 {

namespace {

using Xml::XmlNode;

// Accepts only a whole token with no sign that fits in 32 bits. Empty text, trailing characters
// such as "12x", a range error or "-1" all return false and leave value untouched.
bool ParseUnsigned(const std::wstring& token, int base, uint32_t& value)
{
    wchar_t* end = nullptr;
    errno = 0;
    const unsigned long long parsed = std::wcstoull(token.c_str(), &end, base);
    if (token.empty() || end == nullptr || *end != L'\0' || errno != 0 || parsed > 0xFFFFFFFFull ||
        Xml::StartsWithSign(token))
        return false;
    value = static_cast<uint32_t>(parsed);
    return true;
}

// Whitespace-separated decimal values, or with Binary="true" the array's
// Size bytes as hexadecimal tokens in memory order. Size comes from the
// file: an array longer than `maxEntries` is refused before anything is
// allocated for it.
std::vector<uint32_t> ReadLimits(const XmlNode& element, uint32_t maxEntries)
{
    std::wistringstream text(element.text);
    std::wstring token;
    std::vector<uint32_t> values;
    const Xml::XmlAttribute* binary = XmlNode::FindAttribute(element, L"Binary");
    // An unparseable Binary value counts as false, so the element is then read as decimal text
    // rather than refused.
    bool isBinary = false;
    if (binary != nullptr) {
        XmlNode probe;
        probe.text = binary->value;
        try {
            isBinary = Xml::Parse<bool>(probe);
        } catch (const Exception&) {
            isBinary = false;
        }
    }
    if (!isBinary) {
        while (text >> token) {
            uint32_t value = 0;
            if (!ParseUnsigned(token, 10, value))
                throw Xml::XmlException(L"Error parsing XML element.");
            values.push_back(value);
        }
        return values;
    }
    const Xml::XmlAttribute* size = XmlNode::FindAttribute(element, L"Size");
    uint32_t bytes = 0;
    if (size == nullptr || !ParseUnsigned(size->value, 10, bytes))
        throw Xml::XmlException(L"Error parsing XML array.");
    // Trailing bytes short of a whole entry are dropped, so a Size of 10 gives two entries.
    const uint32_t entries = bytes / 4;
    if (entries > maxEntries)
        ISOController::RefuseTooManyLimits(maxEntries);
    values.assign(entries, 0);
    // Reading stops after entries * 4 tokens or when the text runs out. Missing bytes stay zero
    // and extra tokens are ignored.
    for (size_t at = 0; at < values.size() * 4 && text >> token; ++at) {
        uint32_t byte = 0;
        if (!ParseUnsigned(token, 16, byte) || byte > 0xFF)
            throw Xml::XmlException(L"Error parsing XML element.");
        // Bytes fill each entry from the lowest byte up. Tokens "01 02 00 00" give 0x0201, and
        // token 5 goes to entry 1, shifted by 8.
        values[at / 4] |= byte << (8 * (at % 4));
    }
    return values;
}

} // namespace

// Limits are written as space-separated decimals only when the camera reports them. The four
// transfer settings are always written.
void ISOController::SaveXml(XmlNode& element)
{
    if (GetBandwidthLimitsAvailable()) {
        std::wstring text;
        for (uint32_t limit : GetBandwidthLimits()) {
            if (!text.empty())
                text += L' ';
            text += Xml::ToText(limit);
        }
        XmlNode::AddTextChild(element.children, L"BandwidthLimits", std::move(text));
    }
    XmlNode::AddTextChild(element.children, L"XferPeriods", Xml::ToText(GetXferPeriods()));
    XmlNode::AddTextChild(element.children, L"XferRequests", Xml::ToText(GetXferRequests()));
    XmlNode::AddTextChild(element.children, L"UseBulkEndPoint", Xml::ToText(GetUseBulkEndPoint()));
    XmlNode::AddTextChild(element.children, L"DisableIdleStates", Xml::ToText(GetDisableIdleStates()));
}

// A null element changes nothing. Limits are applied before the transfer settings, and each setter
// throws during acquisition, so a throw part way through leaves the earlier values applied.
void ISOController::LoadXml(const XmlNode* element)
{
    if (element == nullptr)
        return;
    if (GetBandwidthLimitsAvailable())
        if (const XmlNode* limits = XmlNode::FindChild(element->children, L"BandwidthLimits")) {
            // The port count caps the array, so an oversized binary Size throws before anything is
            // allocated.
            const std::vector<uint32_t> values = ReadLimits(*limits, GetMaxPortCount());
            SetBandwidthLimits(values.empty() ? nullptr : values.data(), values.size());
        }
    if (const XmlNode* periods = XmlNode::FindChild(element->children, L"XferPeriods"))
        SetXferPeriods(Xml::Parse<unsigned int>(*periods));
    if (const XmlNode* requests = XmlNode::FindChild(element->children, L"XferRequests"))
        SetXferRequests(Xml::Parse<unsigned int>(*requests));
    if (const XmlNode* bulk = XmlNode::FindChild(element->children, L"UseBulkEndPoint"))
        SetUseBulkEndPoint(Xml::Parse<bool>(*bulk));
    if (const XmlNode* idle = XmlNode::FindChild(element->children, L"DisableIdleStates"))
        SetDisableIdleStates(Xml::Parse<bool>(*idle));
}

} // namespace CVynUSB3
