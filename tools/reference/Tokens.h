#pragma once

#include <istream>
#include <map>
#include <string>
#include <vector>

namespace ApiReference {

enum class TokenKind {
    Word,
    Number,
    Literal,
    Punct,
    Comment,
    // The include of an operation list starts (text: the list's name) and ends.
    ListBegin,
    ListEnd,
};

struct Token {
    TokenKind kind = TokenKind::Punct;
    std::string text;
    // Relative to the include folder ("VynUSB3/GenericCamera.h"); a list's
    // begin and end carry the including file and the line of its include.
    std::string file;
    int line = 0;
};

// The tokens of the public headers in the preprocessor's output, read with
// comments and line markers (-E -C): whatever comes from a file outside
// `includeRoot` (the standard headers) is left out, as are the comments of
// the headers that only define the list macros (lists/*.h) and comments
// that follow code on their line ("} // namespace VynUSB3").
std::vector<Token> ReadPreprocessed(std::istream& in, const std::string& includeRoot);

// The public headers' own lines, to see where the source has a blank line
// (the preprocessor pads expanded multi-line entries with empty lines).
class SourceLines {
public:
    explicit SourceLines(std::string includeRoot) : root_(std::move(includeRoot)) {}
    // Whether a line strictly between `from` and `to` of `file` is blank.
    bool BlankBetween(const std::string& file, int from, int to);

private:
    const std::vector<std::string>& Lines(const std::string& file);

    std::string root_;
    std::map<std::string, std::vector<std::string>> files_;
};

} // namespace ApiReference
