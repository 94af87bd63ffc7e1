#include "core/AllocationGuard.h"
#include "core/Exception.h"
#include "core/FileHandle.h"
#include "core/StringUtils.h"
#include "core/Utf8.h"
#include "core/XmlFile.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include <sys/stat.h>

namespace CVynUSB3::Xml {
namespace {

bool IsSpace(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsLetter(char c) noexcept
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

[[noreturn]] void Fail()
{
    throw XmlException(L"Error parsing XML file.");
}

std::string_view Trim(std::string_view text) noexcept
{
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// The file's own small grammar: elements whose names are letters only,
// attributes in double quotes, the five named entities, and "<?...>"
// declarations between top-level elements. Everything else is refused.
class Parser {
public:
    explicit Parser(std::string_view input) noexcept : in_(input) {}

    void Document(List<XmlNode>& nodes)
    {
        for (;;) {
            SkipSpace();
            if (AtEnd())
                return;
            if (in_[pos_] != '<')
                Fail();
            ++pos_;
            if (!AtEnd() && in_[pos_] == '?')
                ReadUpTo('>');
            else
                Element(nodes, 1);
        }
    }

private:
    bool AtEnd() const noexcept { return pos_ >= in_.size(); }

    char Next() const
    {
        if (AtEnd())
            Fail();
        return in_[pos_];
    }

    void SkipSpace() noexcept
    {
        while (!AtEnd() && IsSpace(in_[pos_]))
            ++pos_;
    }

    std::string_view Name()
    {
        const size_t start = pos_;
        while (!AtEnd() && IsLetter(in_[pos_]))
            ++pos_;
        const std::string_view name = in_.substr(start, pos_ - start);
        SkipSpace();
        if (name.empty())
            Fail();
        return name;
    }

    // The characters before the next `stop`, which is consumed.
    std::string_view ReadUpTo(char stop)
    {
        const void* found = AtEnd() ? nullptr : std::memchr(in_.data() + pos_, stop, in_.size() - pos_);
        if (found == nullptr)
            Fail();
        const size_t end = static_cast<size_t>(static_cast<const char*>(found) - in_.data());
        const std::string_view text = in_.substr(pos_, end - pos_);
        pos_ = end + 1;
        return text;
    }

    // The element's "<" is already consumed.
    void Element(List<XmlNode>& parent, unsigned depth)
    {
        if (depth > kMaxElementDepth)
            Fail();
        const std::string_view name = Name();
        XmlNode& node = XmlNode::AddChild(parent, Wide(name));
        while (Next() != '>') {
            if (in_[pos_] == '/') {
                ++pos_;
                if (Next() != '>')
                    Fail();
                ++pos_;
                return;
            }
            Attribute(node);
        }
        ++pos_;

        node.text = Text(Trim(ReadUpTo('<')));
        while (Next() != '/') {
            Element(node.children, depth + 1);
            ReadUpTo('<'); // text between and after children is dropped
        }
        ++pos_;
        if (ReadUpTo('>') != name)
            Fail();
    }

    void Attribute(XmlNode& node)
    {
        const std::string_view name = Name();
        if (Next() != '=')
            Fail();
        ++pos_;
        if (Next() != '"')
            Fail();
        ++pos_;
        const std::string_view value = ReadUpTo('"');
        XmlAttribute& attribute = XmlNode::AddAttribute(node, Wide(name));
        attribute.value = Text(value);
        SkipSpace();
    }

    // Replaces the five named entity references; any other is an error.
    std::string_view Decoded(std::string_view raw)
    {
        size_t amp = raw.find('&');
        if (amp == std::string_view::npos)
            return raw;
        scratch_.clear();
        while (amp != std::string_view::npos) {
            scratch_.append(raw.substr(0, amp));
            const size_t semicolon = raw.find(';', amp);
            if (semicolon == std::string_view::npos)
                Fail();
            const std::string_view entity = raw.substr(amp + 1, semicolon - amp - 1);
            if (entity == "lt")
                scratch_.push_back('<');
            else if (entity == "gt")
                scratch_.push_back('>');
            else if (entity == "quot")
                scratch_.push_back('"');
            else if (entity == "apos")
                scratch_.push_back('\'');
            else if (entity == "amp")
                scratch_.push_back('&');
            else
                Fail();
            raw.remove_prefix(semicolon + 1);
            amp = raw.find('&');
        }
        scratch_.append(raw);
        return scratch_;
    }

    // A text or attribute value with its entity references replaced. Its
    // ASCII run up to the first reference (a calibration array's whole text)
    // is widened straight from the input in the same pass that looks for
    // references; the rest, if any, is decoded and then widened.
    std::wstring Text(std::string_view raw)
    {
        std::wstring out;
        const size_t plain = Utf8::AppendAscii(out, raw, '&');
        if (plain < raw.size())
            AppendWide(out, Decoded(raw.substr(plain)));
        return out;
    }

    static std::wstring Wide(std::string_view bytes)
    {
        std::wstring out;
        AppendWide(out, bytes);
        return out;
    }

    // UTF-8, or Latin-1 for a text that is not valid UTF-8 (as files written
    // one byte per character are); the ASCII run many bytes at a time.
    static void AppendWide(std::wstring& out, std::string_view bytes)
    {
        const size_t plain = Utf8::AppendAscii(out, bytes);
        if (plain < bytes.size())
            out.append(Utf8::DecodeOrLatin1(bytes.substr(plain)));
    }

    std::string_view in_;
    size_t pos_ = 0;
    std::string scratch_;
};


} // namespace

void ReadText(XmlDocument& document, std::string_view bytes)
{
    GuardAllocation([&] {
        Parser parser(bytes);
        parser.Document(document.nodes);
    });
}

void ReadFile(XmlDocument& document, const wchar_t* path)
{
    FileHandle file;
    if (path != nullptr) {
        const std::string name = GuardAllocation([&] { return Utf8::Encode(path); });
        file.reset(std::fopen(name.c_str(), "rb"));
    }
    const auto cannotOpen = [&] {
        return XmlException(
            StringUtils::Format(L"Cannot open file %s for reading.", path != nullptr ? path : L""));
    };
    if (!file)
        throw cannotOpen();
    std::string bytes;
    GuardAllocation([&] {
        struct stat info;
        if (fstat(fileno(file.get()), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
            bytes.reserve(static_cast<size_t>(info.st_size));
        char chunk[1 << 16];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0)
            bytes.append(chunk, got);
    });
    // A directory opens on Linux but cannot be read.
    if (std::ferror(file.get()))
        throw cannotOpen();
    file.reset();
    ReadText(document, bytes);
}

} // namespace CVynUSB3::Xml
