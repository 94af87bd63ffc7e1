/*
 * Serialises an XmlDocument to XML text, either into one string or straight into a file. Writer
 * walks the nodes depth first and appends markup and escaped text to one std::string buffer. With
 * a file, Flush hands the buffer to fwrite and empties it whenever it reaches kFlushThreshold, and
 * once more at the end of Document. A failed write is only remembered, so the walk always runs to
 * the end; WriteFile then decides, together with the result of fclose, whether to throw
 * XmlException.
 */
#include "core/AllocationGuard.h"
#include "core/Exception.h"
#include "core/FileHandle.h"
#include "core/StringUtils.h"
#include "core/Utf8.h"
#include "core/XmlFile.h"

#include <cstdint>
#include <cstdio>
#include <memory>

namespace CVynUSB3::Xml {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
// 1 << 20 is 1,048,576 bytes; the buffer is tested against it after each closed element and each
// plain run of text, not after every append.
constexpr size_t kFlushThreshold = size_t{1} << 20;


// Builds the output in a buffer; with a file, hands it on in large pieces so
// that memory stays bounded however large the texts are.
class Writer {
public:
    // A null file keeps all output in the buffer for Output to hand over, since Flush then does
    // nothing.
    explicit Writer(std::FILE* file) : file_(file) {}

    void Document(const XmlDocument& document)
    {
        out_.append("<?xml version=\"1.0\"?>").append(kLineEnd);
        for (const XmlNode& node : document.nodes)
            Node(node, 0);
        Flush();
    }

    std::string& Output() noexcept { return out_; }
    bool Failed() const noexcept { return failed_; }

private:
    void Node(const XmlNode& node, unsigned depth)
    {
        // Two spaces per level: a node at depth 3 is indented by 6 spaces.
        out_.append(2 * size_t{depth}, ' ');
        out_.push_back('<');
        Escaped(node.name, false);
        for (const XmlAttribute& attribute : node.attributes) {
            out_.push_back(' ');
            Escaped(attribute.name, true);
            out_.append("=\"");
            Escaped(attribute.value, true);
            out_.push_back('"');
        }
        // An element with neither text nor children closes itself, e.g. <a x="1"/>.
        if (node.text.empty() && node.children.IsEmpty()) {
            out_.append("/>").append(kLineEnd);
            return;
        }
        out_.push_back('>');
        // When there are children, the node's text is not written at all; the children go one
        // level deeper and the closing tag gets the same indent as the opening one.
        if (!node.children.IsEmpty()) {
            out_.append(kLineEnd);
            for (const XmlNode& child : node.children)
                Node(child, depth + 1);
            out_.append(2 * size_t{depth}, ' ');
        } else {
            Escaped(node.text, false);
        }
        out_.append("</");
        Escaped(node.name, false);
        out_.push_back('>');
        out_.append(kLineEnd);
        if (out_.size() >= kFlushThreshold)
            Flush();
    }

    static bool IsPlain(uint32_t c) noexcept
    {
        return c < 0x80 && c != '&' && c != '<' && c != '"' && c != '>';
    }

    // "&" and "<" everywhere and '"' in attribute values are escaped; ">" only
    // where it would close "]]>", which no XML text may contain. Characters
    // above 0x7F are written as UTF-8.
    void Escaped(std::wstring_view text, bool attribute)
    {
        const size_t n = text.size();
        size_t i = 0;
        while (i < n) {
            size_t j = i;
            // The longest run of plain units is copied with a single resize and one byte per unit,
            // which is exact because every plain unit is below 0x80.
            while (j < n && IsPlain(static_cast<uint32_t>(text[j])))
                ++j;
            if (j > i) {
                const size_t start = out_.size();
                out_.resize(start + (j - i));
                char* destination = out_.data() + start;
                for (size_t k = i; k < j; ++k)
                    *destination++ = static_cast<char>(text[k]);
                i = j;
                if (out_.size() >= kFlushThreshold)
                    Flush();
                continue;
            }
            const auto c = static_cast<uint32_t>(text[i]);
            if (c >= 0x80) {
                while (j < n && static_cast<uint32_t>(text[j]) >= 0x80)
                    ++j;
                out_.append(Utf8::Encode(text.substr(i, j - i)));
                i = j;
                continue;
            }
            switch (c) {
            case '&': out_.append("&amp;"); break;
            case '<': out_.append("&lt;"); break;
            case '"': out_.append(attribute ? "&quot;" : "\""); break;
            default: // '>'
                // Only a '>' preceded by two ']' in the source text is escaped, e.g. "a]]>"
                // becomes "a]]&gt;"; attribute values never get this test.
                out_.append(!attribute && i >= 2 && text[i - 1] == L']' && text[i - 2] == L']' ? "&gt;" : ">");
                break;
            }
            ++i;
        }
    }

    // After a failed write the buffer is still emptied but nothing more is written, so memory
    // stays bounded and failed_ stays set.
    void Flush()
    {
        if (file_ == nullptr || out_.empty())
            return;
        if (!failed_ && std::fwrite(out_.data(), 1, out_.size(), file_) != out_.size())
            failed_ = true;
        out_.clear();
    }

    std::FILE* file_;
    std::string out_;
    bool failed_ = false;
};

const wchar_t* PathText(const wchar_t* path)
{
    return path != nullptr ? path : L"";
}

} // namespace

std::string WriteText(const XmlDocument& document)
{
    return GuardAllocation([&] {
        Writer writer(nullptr);
        writer.Document(document);
        return std::move(writer.Output());
    });
}

void WriteFile(const XmlDocument& document, const wchar_t* path)
{
    FileHandle file;
    if (path != nullptr) {
        const std::string name = GuardAllocation([&] { return Utf8::Encode(path); });
        // The wide path is converted to UTF-8 for fopen; a null path leaves the handle empty and
        // ends in the same "Cannot open" exception.
        file.reset(std::fopen(name.c_str(), "wb"));
    }
    if (!file)
        throw XmlException(StringUtils::Format(L"Cannot open file %s for writing.", PathText(path)));
    // Errors from writing or from the final fclose are raised only after the file has been closed;
    // release() hands the FILE* over to fclose.
    bool failed = GuardAllocation([&] {
        Writer writer(file.get());
        writer.Document(document);
        return writer.Failed();
    });
    // A full disk shows only here; a settings file cut short must not pass as saved.
    if (std::fclose(file.release()) != 0)
        failed = true;
    if (failed)
        throw XmlException(StringUtils::Format(L"Error writing file %s.", PathText(path)));
}

} // namespace CVynUSB3::Xml
