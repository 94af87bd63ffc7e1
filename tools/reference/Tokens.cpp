/*
 * Turns the preprocessor's output (kept comments and line markers) into tokens tagged with a
 * header-relative file and line. ReadPreprocessed hands each line to a Reader, either as a parsed
 * line marker or as text. The Reader follows the current file from the markers and counts lines.
 * It drops text from files outside the include root and from the list-macro headers, and emits
 * ListBegin/ListEnd tokens around an operation-list ".inc". A block comment that spans lines is
 * carried across Line calls by a flag. SourceLines separately loads and caches a header's raw
 * lines for blank-line checks.
 */
#include "Tokens.h"

#include <cctype>
#include <fstream>
#include <stdexcept>

namespace ApiReference {

namespace {

bool IsWordStart(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_';
}

bool IsWordPart(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return "";
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// `# 12 "/path/file.h" 1 3`: the line number of the next line, the file and
// whether it is entered (1) or returned to (2).
struct LineMarker {
    int line = 0;
    std::string file;
    int flag = 0;
};

bool ParseLineMarker(const std::string& text, LineMarker& marker)
{
    size_t i = 0;
    if (text.empty() || text[0] != '#')
        return false;
    i = 1;
    while (i < text.size() && text[i] == ' ')
        ++i;
    if (text.compare(i, 5, "line ") == 0)
        i += 5;
    if (i >= text.size() || std::isdigit(static_cast<unsigned char>(text[i])) == 0)
        return false;
    size_t end = i;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])) != 0)
        ++end;
    marker.line = std::stoi(text.substr(i, end - i));
    const size_t open = text.find('"', end);
    const size_t close = open == std::string::npos ? std::string::npos : text.find('"', open + 1);
    marker.file = open == std::string::npos || close == std::string::npos ? "" : text.substr(open + 1, close - open - 1);
    marker.flag = 0;
    if (close != std::string::npos) {
        size_t flag = close + 1;
        while (flag < text.size() && text[flag] == ' ')
            ++flag;
        if (flag < text.size() && std::isdigit(static_cast<unsigned char>(text[flag])) != 0)
            marker.flag = text[flag] - '0';
    }
    return true;
}

// "VynUSB3/lists/Foo.inc" is a list file. The size check keeps the suffix compare in range.
bool IsListFile(const std::string& relative)
{
    return relative.rfind("VynUSB3/lists/", 0) == 0 && relative.size() > 4 &&
           relative.compare(relative.size() - 4, 4, ".inc") == 0;
}

bool IsListMacroHeader(const std::string& relative)
{
    return relative.rfind("VynUSB3/lists/", 0) == 0 && !IsListFile(relative);
}

// Drops the directory and the four-character ".inc": "VynUSB3/lists/Foo.inc" gives "Foo". It
// expects a list file's path.
std::string ListName(const std::string& relative)
{
    const size_t slash = relative.rfind('/');
    const std::string name = relative.substr(slash + 1);
    return name.substr(0, name.size() - 4);
}

class Reader {
public:
    // The trailing slash makes the prefix cut in SetFile leave a path with no leading slash.
    explicit Reader(std::string root) : root_(std::move(root))
    {
        if (!root_.empty() && root_.back() != '/')
            root_ += '/';
    }

    // The previous file, list state and line counter are captured first because SetFile overwrites
    // them. Entering a list (flag 1) tags ListBegin with the including file and the line at which
    // the marker arrived. Returning from a list to a non-list file (flag 2) tags ListEnd with that
    // file and the line before the marker's next line.
    void Marker(const LineMarker& marker)
    {
        const std::string before = relative_;
        const bool wasList = inList_;
        const int parentLine = line_;
        SetFile(marker.file);
        line_ = marker.line;
        if (marker.flag == 1 && inList_ && !before.empty())
            Push(TokenKind::ListBegin, ListName(relative_), before, parentLine);
        else if (marker.flag == 2 && wasList && !inList_ && !relative_.empty())
            Push(TokenKind::ListEnd, "", relative_, line_ - 1);
    }

    // Lines are counted even when they are not tokenized, so numbering stays aligned with the next
    // marker.
    void Line(const std::string& text)
    {
        if (!relative_.empty() && !macroHeader_)
            Tokenize(text);
        ++line_;
    }

    // Moves the tokens out, leaving the reader's list empty.
    std::vector<Token> Take() { return std::move(tokens_); }

private:
    void SetFile(const std::string& file)
    {
        // Files outside the root, such as the standard headers, get an empty relative path, which
        // silences Line.
        if (file.rfind(root_, 0) == 0) {
            relative_ = file.substr(root_.size());
        } else {
            relative_.clear();
        }
        inList_ = IsListFile(relative_);
        macroHeader_ = IsListMacroHeader(relative_);
    }

    void Push(TokenKind kind, std::string text, const std::string& file, int line)
    {
        tokens_.push_back(Token{kind, std::move(text), file, line});
    }

    void Tokenize(const std::string& text)
    {
        size_t i = 0;
        if (blockComment_) {
            const size_t end = text.find("*/");
            Push(TokenKind::Comment, Trimmed(text.substr(0, end)), relative_, line_);
            if (end == std::string::npos)
                return;
            blockComment_ = false;
            i = end + 2;
        } else {
            const std::string trimmed = Trimmed(text);
            if (!trimmed.empty() && trimmed[0] == '#')
                return; // a directive the preprocessor passed on (#pragma)
        }
        // Marks where this line's tokens begin, so a "//" that follows code on the same line is
        // recognized and dropped.
        const size_t first = tokens_.size();
        while (i < text.size()) {
            const char c = text[i];
            if (c == ' ' || c == '\t' || c == '\r') {
                ++i;
            } else if (text.compare(i, 2, "//") == 0) {
                // A comment after code on its line ("} // namespace") says nothing to a reader.
                if (tokens_.size() > first)
                    return;
                std::string body = text.substr(i + 2);
                if (!body.empty() && body[0] == ' ')
                    body.erase(0, 1);
                Push(TokenKind::Comment, body, relative_, line_);
                return;
            } else if (text.compare(i, 2, "/*") == 0) {
                const size_t end = text.find("*/", i + 2);
                Push(TokenKind::Comment, Trimmed(text.substr(i + 2, end == std::string::npos ? end : end - i - 2)),
                     relative_, line_);
                if (end == std::string::npos) {
                    blockComment_ = true;
                    return;
                }
                i = end + 2;
            } else if (IsWordStart(c)) {
                size_t end = i;
                while (end < text.size() && IsWordPart(text[end]))
                    ++end;
                Push(TokenKind::Word, text.substr(i, end - i), relative_, line_);
                i = end;
            } else if (std::isdigit(static_cast<unsigned char>(c)) != 0) {
                size_t end = i;
                // Numbers absorb letters, dots and digit separators ("0xFFu", "1'000", "1.5f"),
                // but "1e-5" splits at the "-".
                while (end < text.size() && (IsWordPart(text[end]) || text[end] == '.' || text[end] == '\''))
                    ++end;
                Push(TokenKind::Number, text.substr(i, end - i), relative_, line_);
                i = end;
            } else if (c == '"' || c == '\'') {
                // Skips escaped characters. An unterminated literal ends at the line's end through
                // the min.
                size_t end = i + 1;
                while (end < text.size() && text[end] != c)
                    end += text[end] == '\\' ? 2 : 1;
                end = std::min(end + 1, text.size());
                Push(TokenKind::Literal, text.substr(i, end - i), relative_, line_);
                i = end;
            } else {
                // Only these four sequences become one token. ">>" stays two ">" tokens, so nested
                // template closers reach Join one at a time.
                static const char* const kLong[] = {"::", "->", "...", "&&"};
                std::string punct(1, c);
                for (const char* candidate : kLong) {
                    if (text.compare(i, std::char_traits<char>::length(candidate), candidate) == 0)
                        punct = candidate;
                }
                Push(TokenKind::Punct, punct, relative_, line_);
                i += punct.size();
            }
        }
    }

    std::string root_;
    std::string relative_;
    bool inList_ = false;
    bool macroHeader_ = false;
    bool blockComment_ = false;
    int line_ = 1;
    std::vector<Token> tokens_;
};

} // namespace

std::vector<Token> ReadPreprocessed(std::istream& in, const std::string& includeRoot)
{
    Reader reader(includeRoot);
    std::string text;
    while (std::getline(in, text)) {
        LineMarker marker;
        if (ParseLineMarker(text, marker))
            reader.Marker(marker);
        else
            reader.Line(text);
    }
    return reader.Take();
}

// Line numbers are 1-based and both ends are excluded. Lines past the file's end are ignored, and
// "from + 1 >= to" gives false.
bool SourceLines::BlankBetween(const std::string& file, int from, int to)
{
    const std::vector<std::string>& lines = Lines(file);
    for (int line = from + 1; line < to; ++line) {
        if (line >= 1 && static_cast<size_t>(line) <= lines.size() && Trimmed(lines[static_cast<size_t>(line) - 1]).empty())
            return true;
    }
    return false;
}

// Loads each file once. The returned reference stays valid because std::map does not move its
// nodes on insertion. An unreadable file throws runtime_error.
const std::vector<std::string>& SourceLines::Lines(const std::string& file)
{
    auto found = files_.find(file);
    if (found != files_.end())
        return found->second;
    std::string root = root_;
    if (!root.empty() && root.back() != '/')
        root += '/';
    std::ifstream in(root + file);
    if (!in)
        throw std::runtime_error("cannot read " + root + file);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return files_.emplace(file, std::move(lines)).first->second;
}

} // namespace ApiReference
