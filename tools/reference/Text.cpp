/*
 * Turns token runs back into one line of C++ text with a fixed spacing rule, and folds a comment's
 * lines into one paragraph. Join walks the tokens left to right and decides, for each token,
 * whether a space goes before it. It tracks how many template angles are open and whether an
 * operator's name is being spelled, so that "<" and ">" are told apart from comparisons. Paragraph
 * trims each line and joins the non-empty ones with single spaces.
 */
#include "Text.h"

namespace ApiReference {

namespace {

// Only punctuation tokens can match, so a word or literal with the same text never does.
bool IsOneOf(const Token& token, std::initializer_list<const char*> texts)
{
    if (token.kind != TokenKind::Punct)
        return false;
    for (const char* text : texts) {
        if (token.text == text)
            return true;
    }
    return false;
}

bool IsWordLike(const Token& token)
{
    return token.kind == TokenKind::Word || token.kind == TokenKind::Number || token.kind == TokenKind::Literal;
}

} // namespace

std::string Join(const std::vector<Token>& tokens)
{
    std::string text;
    // Counts the "<" tokens that follow a word and so open a template. A ">" closes one only while
    // this count is positive; otherwise it keeps its spaces as a comparison.
    int angles = 0;
    // Set once the previous token is "operator" and cleared at the next "(". This glues
    // "operator==" together and keeps its "<" from being counted as a template angle.
    bool operatorName = false;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const Token& token = tokens[i];
        const Token* previous = i > 0 ? &tokens[i - 1] : nullptr;
        bool space = previous != nullptr;
        if (previous != nullptr && previous->kind == TokenKind::Word && previous->text == "operator")
            operatorName = true;
        const bool opensAngle = IsOneOf(token, {"<"}) && previous != nullptr && previous->kind == TokenKind::Word &&
                                previous->text != "operator" && !operatorName;
        const bool closesAngle = IsOneOf(token, {">"}) && angles > 0;
        if (previous != nullptr) {
            if (IsOneOf(token, {",", ";", ")", "]", "::", "(", "[", "&", "&&", "*", "..."}) || closesAngle ||
                (opensAngle && previous->text != "template"))
                space = false;
            if (IsOneOf(*previous, {"(", "[", "::", "~", "!", "{"}))
                space = false;
            if (IsOneOf(*previous, {"<"}) && angles > 0)
                space = false;
            if (IsOneOf(token, {"{"}) && (IsWordLike(*previous) || IsOneOf(*previous, {">", "}"})))
                space = false;
            if (IsOneOf(token, {"}"}))
                space = false;
            if (operatorName && token.kind == TokenKind::Punct && !IsOneOf(token, {"("}))
                space = false;
            if (IsOneOf(*previous, {"&", "&&", "*"}) && IsOneOf(token, {"&", "*", ")", ",", ">"}))
                space = false;
            // A unary minus: "= -1".
            if (IsOneOf(*previous, {"-"}) && (i < 2 || IsOneOf(tokens[i - 2], {"=", "(", ",", "{"})))
                space = false;
        }
        if (IsOneOf(token, {"("}))
            operatorName = false;
        if (opensAngle)
            ++angles;
        else if (closesAngle)
            --angles;
        if (space)
            text += ' ';
        text += token.text;
    }
    return text;
}

std::string Paragraph(const std::string& lines)
{
    std::string text;
    size_t start = 0;
    // The "<=" also processes the text after the last newline. An empty input makes one pass over
    // an empty line and returns "".
    while (start <= lines.size()) {
        size_t end = lines.find('\n', start);
        if (end == std::string::npos)
            end = lines.size();
        std::string line = lines.substr(start, end - start);
        const size_t first = line.find_first_not_of(' ');
        const size_t last = line.find_last_not_of(' ');
        // Only spaces are trimmed; tabs stay in the line.
        line = first == std::string::npos ? "" : line.substr(first, last - first + 1);
        if (!line.empty())
            text += (text.empty() ? "" : " ") + line;
        start = end + 1;
    }
    return text;
}

} // namespace ApiReference
