/*
 * Parses a token stream of C++ headers into one scope per header, each holding the items and
 * comment blocks an API reference shows. Parser walks namespaces, classes and enums recursively
 * with a single cursor. It turns each declaration's tokens into an Item (type, function, data,
 * using or enumerator) and hands it to the BlockBuilder of its scope. The builder groups items
 * with the comment directly above them and with neighbours that have no blank line between them.
 * Declarations in the global namespace are parsed but not added, and namespaces with a Detail
 * component get private access.
 */
#include "Declarations.h"

#include "Text.h"

#include <cctype>
#include <map>
#include <optional>
#include <stdexcept>

namespace ApiReference {

namespace {

bool Is(const Token& token, const char* text)
{
    // Only punctuation and word tokens match, so a comment whose text equals the wanted text never
    // does.
    return (token.kind == TokenKind::Punct || token.kind == TokenKind::Word) && token.text == text;
}

// Builds a scope's blocks as its comments and declarations come.
class BlockBuilder {
public:
    // Holds references, so the scope and the source lines must outlive the builder.
    BlockBuilder(Scope& scope, SourceLines& source) : scope_(scope), source_(source) {}

    void Comment(const Token& token, Access access)
    {
        // A comment on the line right after the pending one, in the same file, extends it, so a
        // run of line comments becomes one paragraph.
        if (pending_ && token.file == pendingFile_ && token.line == pendingLast_ + 1) {
            pendingText_ += '\n' + token.text;
            pendingLast_ = token.line;
            return;
        }
        // Otherwise the old pending comment becomes a block of its own, and this one becomes
        // pending. Any open block is closed, so a later item never joins a block across a comment.
        FlushPending();
        pending_ = true;
        pendingText_ = token.text;
        pendingFile_ = token.file;
        pendingLast_ = token.line;
        pendingAccess_ = access;
        open_ = kNone;
    }

    void Add(Item item, int lastLine)
    {
        // Copied before the move, because item is moved into the scope on the next line.
        const std::string file = item.file;
        const int line = item.line;
        const Access access = item.access;
        scope_.items.push_back(std::move(item));
        const size_t index = scope_.items.size() - 1;
        // An item directly under the pending comment (same file, after it, with no blank line
        // between) starts a block that has the comment as its text.
        if (pending_ && file == pendingFile_ && !source_.BlankBetween(file, pendingLast_, line) && line > pendingLast_) {
            scope_.blocks.push_back(Block{access, list_, Paragraph(pendingText_), false, {index}});
            pending_ = false;
            open_ = scope_.blocks.size() - 1;
        } else {
            // Any pending comment that is not directly above the item goes into a block of its
            // own. The item then joins the open block only if it is in the same file, has the same
            // access and follows the previous item with no blank line; otherwise it starts a block
            // without text.
            FlushPending();
            const bool joins = open_ != kNone && file == lastFile_ && scope_.blocks[open_].access == access &&
                               !source_.BlankBetween(file, lastLine_, line);
            if (joins) {
                scope_.blocks[open_].items.push_back(index);
            } else {
                scope_.blocks.push_back(Block{access, list_, "", false, {index}});
                open_ = scope_.blocks.size() - 1;
            }
        }
        lastFile_ = file;
        // lastLine is the item's final line, so the blank-line test for the next item measures
        // from where a multi-line declaration ends.
        lastLine_ = lastLine;
    }

    void BeginList(const Token& token, Access access)
    {
        // A list marker closes the open block, so items inside the list never join one from before
        // it.
        open_ = kNone;
        // A comment directly above the marker becomes the list's heading block: it is flagged
        // true, carries the list name and has no items.
        if (pending_ && token.file == pendingFile_ && !source_.BlankBetween(token.file, pendingLast_, token.line)) {
            scope_.blocks.push_back(Block{access, token.text, Paragraph(pendingText_), true, {}});
            pending_ = false;
        }
        FlushPending();
        // The list name then tags every block added until EndList.
        list_ = token.text;
    }

    void EndList()
    {
        FlushPending();
        open_ = kNone;
        list_.clear();
    }

    // An access specifier or the end of the scope.
    void Break()
    {
        FlushPending();
        open_ = kNone;
    }

    // Empty outside a list; ClassBody copies it into each item it adds.
    const std::string& List() const { return list_; }

private:
    // Marks that no block is open for the next item to join.
    static constexpr size_t kNone = static_cast<size_t>(-1);

    void FlushPending()
    {
        // A comment with no item right under it becomes a block with no items, in the access it
        // was seen in.
        if (!pending_)
            return;
        scope_.blocks.push_back(Block{pendingAccess_, list_, Paragraph(pendingText_), false, {}});
        pending_ = false;
    }

    Scope& scope_;
    SourceLines& source_;
    // True while a comment has been read but not yet attached to an item or flushed.
    bool pending_ = false;
    std::string pendingText_;
    std::string pendingFile_;
    // Line of the last comment line in the pending run, used for the next-line and blank-line
    // tests.
    int pendingLast_ = 0;
    Access pendingAccess_ = Access::Public;
    // Index in scope_.blocks of the block the next item may join, or kNone.
    size_t open_ = kNone;
    std::string lastFile_;
    // Final line of the previous item added.
    int lastLine_ = 0;
    std::string list_;
};

// The tokens of one declaration, up to its `;` or its body.
struct RawDeclaration {
    std::vector<Token> tokens;
    // Index in `tokens` of the `(` that opens a function's parameters.
    size_t parameters = std::string::npos;
    // Line of the last non-comment token read, which BlockBuilder::Add uses for its blank-line
    // test.
    int lastLine = 0;
};

// Recursive descent over the whole token vector with one cursor, pos_; each method consumes
// exactly what it parses.
class Parser {
public:
    Parser(const std::vector<Token>& tokens, SourceLines& source) : tokens_(tokens), source_(source) {}

    std::vector<std::shared_ptr<Scope>> Run()
    {
        // Parses the file level, then breaks every builder so a comment still pending at the end
        // becomes a block.
        NamespaceBody("", false);
        for (auto& [scope, builder] : builders_)
            builder->Break();
        // Headers come back in the order their first token was seen.
        return headers_;
    }

private:
    bool AtEnd() const { return pos_ >= tokens_.size(); }
    const Token& Peek() const { return tokens_[pos_]; }
    const Token& Next()
    {
        // Running out of tokens is reported as an error instead of reading past the end.
        if (AtEnd())
            throw std::runtime_error("unexpected end of the headers");
        return tokens_[pos_++];
    }
    void Expect(const char* text)
    {
        const Token& token = Next();
        if (!Is(token, text))
            throw std::runtime_error(token.file + ":" + std::to_string(token.line) + ": expected '" + text +
                                     "', found '" + token.text + "'");
    }

    Scope& Header(const std::string& file)
    {
        // One scope per file name, found by linear search and created on first use; items go to
        // the header their first token came from.
        for (const auto& header : headers_) {
            if (header->name == file)
                return *header;
        }
        auto header = std::make_shared<Scope>();
        header->kind = Scope::Kind::Header;
        header->name = file;
        header->file = file;
        headers_.push_back(header);
        return *header;
    }

    BlockBuilder& BuilderOf(Scope& scope)
    {
        // Builders are keyed by scope address, so every namespace in one header shares that
        // header's builder, along with its pending comment and open block.
        auto& builder = builders_[&scope];
        if (!builder)
            builder = std::make_unique<BlockBuilder>(scope, source_);
        return *builder;
    }

    // Namespace members up to the closing brace (or the end).
    void NamespaceBody(const std::string& qualifier, bool braced)
    {
        // The library's own corner and whatever lies outside the namespace
        // are not shown to a reader.
        const Access access = qualifier.empty() || IsDetail(qualifier) ? Access::Private : Access::Public;
        // A template head just read waits here for the declaration that follows, and is cleared
        // once that declaration is handled.
        std::string templateHead;
        while (!AtEnd()) {
            const Token& token = Peek();
            // The builder is looked up for each token, so tokens from an included file go to that
            // file's own header.
            BlockBuilder& builder = BuilderOf(Header(token.file));
            if (braced && Is(token, "}")) {
                ++pos_;
                builder.Break();
                return;
            }
            if (token.kind == TokenKind::Comment) {
                builder.Comment(Next(), access);
            } else if (Is(token, "namespace")) {
                ++pos_;
                std::string name;
                // The name is the tokens up to `{` concatenated, so `namespace A::B {` gives
                // "A::B".
                while (!Is(Peek(), "{"))
                    name += Next().text;
                ++pos_;
                builder.Break();
                NamespaceBody(qualifier.empty() ? name : qualifier + "::" + name, true);
            } else if (Is(token, ";")) {
                ++pos_;
            } else if (Is(token, "template")) {
                templateHead = TemplateHead();
            } else if (IsTypeDefinition()) {
                const int line = token.line;
                const std::string file = token.file;
                // The type is parsed even at file level, so its members are walked, but it becomes
                // an item only inside a named namespace.
                auto type = TypeDefinition(qualifier, templateHead);
                if (!qualifier.empty()) {
                    Item item;
                    item.kind = ItemKind::Type;
                    item.text = type->head;
                    item.name = type->name;
                    item.access = access;
                    item.file = file;
                    // A templated type is placed at the line of its `template` keyword rather than
                    // its class keyword.
                    item.line = templateHead.empty() ? line : templateLine_;
                    item.nameSpace = qualifier;
                    item.scope = type;
                    BuilderOf(Header(file)).Add(std::move(item), line);
                }
                templateHead.clear();
            } else {
                const std::string file = token.file;
                // Other declarations are read to their end and dropped if MakeItem finds nothing
                // to show or they lie outside any namespace.
                const int line = templateHead.empty() ? token.line : templateLine_;
                RawDeclaration raw = Declaration();
                std::optional<Item> item = MakeItem(raw, templateHead, access);
                templateHead.clear();
                if (item && !qualifier.empty()) {
                    item->nameSpace = qualifier;
                    item->file = file;
                    item->line = line;
                    BuilderOf(Header(file)).Add(std::move(*item), raw.lastLine);
                }
            }
        }
        // Running out of tokens inside braces is an error; at file level it simply ends the parse.
        if (braced)
            throw std::runtime_error("namespace " + qualifier + " is not closed");
    }

    std::string TemplateHead()
    {
        // Records the line of `template`, so the item that follows is placed there.
        templateLine_ = Peek().line;
        std::vector<Token> head{Next()};
        Expect("<");
        // Expect consumes the `<` without returning it, so a new punctuation token with the same
        // text is pushed in its place.
        head.push_back(Token{TokenKind::Punct, "<", "", 0});
        int depth = 1;
        // Nested angle brackets are counted, so `template <typename T = A<B>>` ends at its own
        // closing bracket, provided the tokens split `>>`.
        while (depth > 0) {
            const Token& token = Next();
            if (Is(token, "<"))
                ++depth;
            else if (Is(token, ">"))
                --depth;
            head.push_back(token);
        }
        return Join(head);
    }

    // Whether a class, struct, union or enum is defined here (not only named).
    bool IsTypeDefinition() const
    {
        const Token& token = Peek();
        if (!Is(token, "class") && !Is(token, "struct") && !Is(token, "union") && !Is(token, "enum"))
            return false;
        // Looks ahead without consuming: a `{` outside parentheses before any `;` means a body.
        // For example, `struct Point make();` reaches `;` first and is not a definition.
        int parens = 0;
        for (size_t i = pos_; i < tokens_.size(); ++i) {
            const Token& ahead = tokens_[i];
            if (Is(ahead, "("))
                ++parens;
            else if (Is(ahead, ")"))
                --parens;
            else if (parens == 0 && Is(ahead, "{"))
                return true;
            else if (parens == 0 && Is(ahead, ";"))
                return false;
        }
        return false;
    }

    std::shared_ptr<Scope> TypeDefinition(const std::string& qualifier, const std::string& templateHead)
    {
        auto scope = std::make_shared<Scope>();
        scope->file = Peek().file;
        scope->line = Peek().line;
        scope->templateHead = templateHead;
        std::vector<Token> head;
        std::vector<Token> name;
        std::vector<std::vector<Token>> bases;
        bool isEnum = false;
        // The head is read in three phases: keywords, then name tokens until `:`, then base
        // specifiers split at commas outside angle brackets. For `class A final : public B<C, D>,
        // E`, the name is A and the bases are `public B<C, D>` and `E`.
        enum class Part { Keyword, Name, Bases } part = Part::Keyword;
        while (!Is(Peek(), "{")) {
            const Token& token = Next();
            if (Is(token, "__attribute__")) {
                // Attributes are consumed and left out of the head entirely.
                SkipBalanced("(", ")");
                continue;
            }
            head.push_back(token);
            if (part == Part::Keyword) {
                if (Is(token, "enum"))
                    isEnum = true;
                if (Is(token, "class") || Is(token, "struct") || Is(token, "union") || Is(token, "enum")) {
                    scope->keyword += (scope->keyword.empty() ? "" : " ") + token.text;
                    // After `enum`, a following `class` or `struct` keeps the keyword phase going,
                    // so the keyword becomes "enum class".
                    if (!Is(token, "enum") || !(Is(Peek(), "class") || Is(Peek(), "struct")))
                        part = Part::Name;
                }
            } else if (part == Part::Name) {
                if (Is(token, ":")) {
                    part = Part::Bases;
                    bases.emplace_back();
                } else if (!Is(token, "final")) {
                    name.push_back(token);
                }
            } else if (Is(token, ",") && AngleDepth(bases.back()) == 0) {
                bases.emplace_back();
            } else {
                bases.back().push_back(token);
            }
        }
        // Consumes the `{` that ended the head.
        ++pos_;
        const std::string own = Join(name);
        scope->name = qualifier.empty() ? own : qualifier + "::" + own;
        scope->head = Join(head);
        for (const auto& base : bases)
            scope->bases.push_back(Join(base));
        if (isEnum) {
            scope->kind = Scope::Kind::Enum;
            EnumBody(*scope);
        } else {
            scope->kind = Scope::Kind::Class;
            ClassBody(*scope);
        }
        // Declarators after the closing brace (`} name;`) are not used here.
        while (!Is(Next(), ";")) {
        }
        return scope;
    }

    static int AngleDepth(const std::vector<Token>& tokens)
    {
        // Net count of `<` minus `>`, so a comma inside template arguments does not start a new
        // base.
        int depth = 0;
        for (const Token& token : tokens) {
            if (Is(token, "<"))
                ++depth;
            else if (Is(token, ">"))
                --depth;
        }
        return depth;
    }

    void ClassBody(Scope& scope)
    {
        BlockBuilder& builder = BuilderOf(scope);
        // Only `class` starts private; `struct` and `union` members start public.
        Access access = scope.keyword == "class" ? Access::Private : Access::Public;
        std::string templateHead;
        for (;;) {
            const Token& token = Peek();
            if (Is(token, "}")) {
                ++pos_;
                builder.Break();
                return;
            }
            if (token.kind == TokenKind::Comment) {
                builder.Comment(Next(), access);
            } else if (token.kind == TokenKind::ListBegin) {
                builder.BeginList(Next(), access);
            } else if (token.kind == TokenKind::ListEnd) {
                ++pos_;
                builder.EndList();
            } else if ((Is(token, "public") || Is(token, "protected") || Is(token, "private")) &&
                       pos_ + 1 < tokens_.size() && Is(tokens_[pos_ + 1], ":")) {
                access = Is(token, "public") ? Access::Public : Is(token, "protected") ? Access::Protected : Access::Private;
                pos_ += 2;
                // Breaking here means no block ever spans two access sections.
                builder.Break();
            } else if (Is(token, ";")) {
                ++pos_;
            } else if (Is(token, "template")) {
                templateHead = TemplateHead();
            } else if (IsTypeDefinition()) {
                const int line = token.line;
                const std::string file = token.file;
                // Nested types are qualified with the class name and, unlike at namespace level,
                // always added.
                auto type = TypeDefinition(scope.name, templateHead);
                Item item;
                item.kind = ItemKind::Type;
                item.text = type->head;
                item.name = type->name;
                item.access = access;
                item.file = file;
                item.line = templateHead.empty() ? line : templateLine_;
                item.list = builder.List();
                item.scope = type;
                builder.Add(std::move(item), line);
                templateHead.clear();
            } else {
                const std::string file = token.file;
                const int line = templateHead.empty() ? token.line : templateLine_;
                RawDeclaration raw = Declaration();
                std::optional<Item> item = MakeItem(raw, templateHead, access);
                templateHead.clear();
                // MakeItem returns nothing for declarations that show nothing, such as `friend
                // class Peer;`.
                if (item) {
                    item->file = file;
                    item->line = line;
                    item->list = builder.List();
                    builder.Add(std::move(*item), raw.lastLine);
                }
            }
        }
    }

    void EnumBody(Scope& scope)
    {
        BlockBuilder& builder = BuilderOf(scope);
        std::vector<Token> current;
        std::string file;
        int line = 0;
        int lastLine = 0;
        // Turns the tokens collected so far into one enumerator named by its first token; nothing
        // is added when none were collected.
        auto finish = [&] {
            if (current.empty())
                return;
            Item item;
            item.kind = ItemKind::Enumerator;
            item.text = Join(current);
            item.layoutText = item.text;
            item.name = current.front().text;
            item.file = file;
            item.line = line;
            builder.Add(std::move(item), lastLine);
            current.clear();
        };
        int depth = 0;
        for (;;) {
            const Token& token = Next();
            // The closing brace at depth 0 ends the body, and finish covers a last enumerator
            // without a trailing comma.
            if (depth == 0 && Is(token, "}")) {
                finish();
                builder.Break();
                return;
            }
            // A comment finishes the enumerator collected so far before it is passed on, so it can
            // only head a later enumerator.
            if (token.kind == TokenKind::Comment) {
                finish();
                builder.Comment(token, Access::Public);
                continue;
            }
            if (depth == 0 && Is(token, ",")) {
                finish();
                continue;
            }
            // Parentheses and braces in an initialiser raise the depth, so commas inside them do
            // not split the enumerator.
            if (Is(token, "(") || Is(token, "{"))
                ++depth;
            else if (Is(token, ")") || Is(token, "}"))
                --depth;
            if (current.empty()) {
                file = token.file;
                line = token.line;
            }
            lastLine = token.line;
            current.push_back(token);
        }
    }

    void SkipBalanced(const char* open, const char* close)
    {
        // The cursor must be on the opening token; it ends just past the matching close, with
        // nested pairs counted.
        Expect(open);
        int depth = 1;
        while (depth > 0) {
            const Token& token = Next();
            if (Is(token, open))
                ++depth;
            else if (Is(token, close))
                --depth;
        }
    }

    // One declaration's tokens, without comments, attributes, a function's
    // body or a constructor's initialisers.
    RawDeclaration Declaration()
    {
        RawDeclaration raw;
        int parens = 0;
        int angles = 0;
        bool assigned = false;
        bool parametersClosed = false;
        bool initialisers = false;
        // Stays null until a token is read; a non-null token of `)` or `}` marks the end of a
        // member initialiser.
        const Token* last = nullptr; // the token before, initialisers included
        for (;;) {
            const Token& token = Next();
            if (token.kind == TokenKind::Comment)
                continue;
            raw.lastLine = token.line;
            if (token.kind == TokenKind::ListBegin || token.kind == TokenKind::ListEnd)
                throw std::runtime_error(token.file + ":" + std::to_string(token.line) +
                                         ": an operation list is included inside a declaration");
            if (Is(token, "__attribute__")) {
                SkipBalanced("(", ")");
                continue;
            }
            const bool top = parens == 0 && angles == 0;
            if (top && Is(token, ";"))
                return raw;
            if (top && Is(token, "{")) {
                // A top-level `{` is a body only after the parameter list closed, and, inside
                // initialisers, only right after one ends. For `S() : a_(1), b_{2} {}`, the `{`
                // after `b_` follows a word and is skipped as an initialiser; the next one follows
                // `}` and is the body.
                const bool body =
                    parametersClosed && (!initialisers || (last != nullptr && (Is(*last, ")") || Is(*last, "}"))));
                // Steps back so SkipBalanced can check the `{` itself.
                --pos_;
                const size_t start = pos_;
                SkipBalanced("{", "}");
                last = &tokens_[pos_ - 1];
                if (body) {
                    // A `;` after a function body is consumed with it.
                    if (!AtEnd() && Is(Peek(), ";"))
                        ++pos_;
                    return raw;
                }
                // A brace initialiser: shown, unless it initialises a base or member.
                if (!initialisers) {
                    // For `int x{3};` the parameters never closed, so the brace and its contents
                    // join the shown tokens.
                    for (size_t i = start; i < pos_; ++i) {
                        if (tokens_[i].kind != TokenKind::Comment)
                            raw.tokens.push_back(tokens_[i]);
                    }
                }
                continue;
            }
            last = &token;
            // Inside constructor initialisers only parentheses are tracked, and the tokens are
            // dropped.
            if (initialisers) {
                if (Is(token, "("))
                    ++parens;
                else if (Is(token, ")"))
                    --parens;
                continue;
            }
            // A top-level `:` starts initialisers only after a parameter list, so a bit-field such
            // as `int x : 3;` keeps its colon.
            if (top && parametersClosed && Is(token, ":")) {
                initialisers = true;
                continue;
            }
            const Token* previous = raw.tokens.empty() ? nullptr : &raw.tokens.back();
            if (Is(token, "operator")) {
                // The operator's name runs to its parameters; operator() has
                // its own parentheses in its name.
                raw.tokens.push_back(token);
                // For `operator()` the first pair of parentheses belongs to the name; the tokens
                // up to the real parameter list are then taken as they are, so `operator<` is
                // never counted as an angle bracket.
                if (Is(Peek(), "(")) {
                    raw.tokens.push_back(Next());
                    raw.tokens.push_back(Next());
                }
                while (!Is(Peek(), "("))
                    raw.tokens.push_back(Next());
                continue;
            }
            // After a top-level `=`, parentheses are no parameter list, so `int x = f(1);` stays
            // data.
            if (top && Is(token, "="))
                assigned = true;
            if (Is(token, "(")) {
                // Only the first top-level `(` before any `=` is recorded as the parameters.
                if (top && !assigned && raw.parameters == std::string::npos)
                    raw.parameters = raw.tokens.size();
                ++parens;
            } else if (Is(token, ")")) {
                --parens;
                // The parameter list counts as closed once parentheses return to depth 0 after it
                // was recorded.
                if (parens == 0 && angles == 0 && raw.parameters != std::string::npos)
                    parametersClosed = true;
            } else if (parens == 0 && Is(token, "<") && previous != nullptr && previous->kind == TokenKind::Word &&
                       previous->text != "operator") {
                ++angles;
            } else if (parens == 0 && angles > 0 && Is(token, ">")) {
                --angles;
            }
            raw.tokens.push_back(token);
        }
    }

    // Classifies a declaration: `using` lines, functions (where a parameter list was found), bare
    // type names, which are dropped, and everything else as data.
    std::optional<Item> MakeItem(const RawDeclaration& raw, const std::string& templateHead, Access access)
    {
        const std::vector<Token>& tokens = raw.tokens;
        if (tokens.empty())
            return std::nullopt;
        Item item;
        item.access = access;
        if (Is(tokens.front(), "using")) {
            item.kind = ItemKind::Using;
            item.text = Join(tokens);
            item.layoutText = item.text;
            // The name is the token after `using`, or empty when there is none.
            item.name = tokens.size() > 1 ? tokens[1].text : "";
            return item;
        }
        if (raw.parameters != std::string::npos) {
            item.kind = ItemKind::Function;
            const size_t open = raw.parameters;
            size_t close = open;
            // Finds the `)` that matches the parameters' `(`, counting nested parentheses.
            for (int depth = 0; close < tokens.size(); ++close) {
                if (Is(tokens[close], "("))
                    ++depth;
                else if (Is(tokens[close], ")") && --depth == 0)
                    break;
            }
            // The declared name, right before the parameters.
            size_t nameStart = open - 1;
            // An `operator` keyword before the parameters starts the name there instead, so the
            // whole operator name is kept.
            for (size_t i = 0; i < open; ++i) {
                if (Is(tokens[i], "operator")) {
                    nameStart = i;
                    break;
                }
            }
            // A destructor's `~` belongs to its name; a `::` before the name then means an
            // out-of-class definition such as `Foo::~Foo()`, which is dropped.
            if (nameStart > 0 && Is(tokens[nameStart - 1], "~"))
                --nameStart;
            if (nameStart > 0 && Is(tokens[nameStart - 1], "::"))
                return std::nullopt; // a member defined outside its class
            item.name = Join(std::vector<Token>(tokens.begin() + static_cast<long>(nameStart), tokens.begin() + static_cast<long>(open)));
            std::vector<Token> shown;
            // virtual, inline, override, final, `= 0` and `= default` are left out of the shown
            // text and only set flags, while static and friend stay visible. A pure function is
            // also marked virtual.
            for (size_t i = 0; i < tokens.size(); ++i) {
                const Token& token = tokens[i];
                const bool before = i < nameStart;
                const bool after = i > close;
                if (before && Is(token, "virtual")) {
                    item.isVirtual = true;
                    continue;
                }
                if (before && Is(token, "static"))
                    item.isStatic = true;
                if (before && Is(token, "friend"))
                    item.isFriend = true;
                if (before && Is(token, "inline"))
                    continue;
                if (after && (Is(token, "override") || Is(token, "final"))) {
                    item.isVirtual = true;
                    continue;
                }
                if (after && Is(token, "=") && i + 1 < tokens.size()) {
                    const Token& value = tokens[i + 1];
                    if (value.text == "0") {
                        item.isVirtual = true;
                        item.isPure = true;
                        ++i;
                        continue;
                    }
                    if (value.text == "default") {
                        ++i;
                        continue;
                    }
                }
                shown.push_back(token);
            }
            item.text = Join(shown);
            if (!templateHead.empty())
                item.text = templateHead + " " + item.text;
            item.layoutText = item.text;
            return item;
        }
        // A type named only (`struct Impl;`, `friend class Peer;`) declares
        // nothing a reader or the layout needs.
        const size_t first = Is(tokens.front(), "friend") ? 1 : 0;
        if (tokens.size() <= first + 4 && first < tokens.size() &&
            (Is(tokens[first], "class") || Is(tokens[first], "struct") || Is(tokens[first], "union") ||
             Is(tokens[first], "enum")))
            return std::nullopt;
        // A variable or data member: the name is the last word before its
        // initialiser (or the next declarator).
        item.kind = ItemKind::Data;
        // end is the first top-level `=`, `{`, `,` or `[`; for `int values[4] = {}` it stops at
        // `[`, so the name is values.
        size_t end = tokens.size();
        int angles = 0;
        for (size_t i = 0; i < tokens.size(); ++i) {
            if (Is(tokens[i], "<"))
                ++angles;
            else if (Is(tokens[i], ">"))
                --angles;
            else if (angles == 0 && (Is(tokens[i], "=") || Is(tokens[i], "{") || Is(tokens[i], ",") || Is(tokens[i], "["))) {
                end = i;
                break;
            }
        }
        // Nothing is shown when the token before end is not a word.
        if (end == 0 || tokens[end - 1].kind != TokenKind::Word)
            return std::nullopt;
        if (end > 1 && Is(tokens[end - 2], "::"))
            return std::nullopt; // a static member defined outside its class
        item.name = tokens[end - 1].text;
        std::vector<Token> shown;
        // The shown text drops inline but keeps static, and the initialiser stays in it.
        for (const Token& token : tokens) {
            if (Is(token, "inline"))
                continue;
            if (Is(token, "static"))
                item.isStatic = true;
            shown.push_back(token);
        }
        item.text = Join(shown);
        // The layout keeps the type, the name and an array's extent.
        std::vector<Token> declared;
        angles = 0;
        // The layout text stops at `=` or `{`, so `int values[4] = {}` becomes `int values[4]`.
        for (const Token& token : tokens) {
            if (Is(token, "<"))
                ++angles;
            else if (Is(token, ">"))
                --angles;
            else if (angles == 0 && (Is(token, "=") || Is(token, "{")))
                break;
            if (!Is(token, "inline"))
                declared.push_back(token);
        }
        item.layoutText = Join(declared);
        return item;
    }

    // A reference, so the token vector must outlive the parser.
    const std::vector<Token>& tokens_;
    SourceLines& source_;
    size_t pos_ = 0;
    // Line of the most recent `template` keyword, read for the declaration that follows it.
    int templateLine_ = 0;
    std::vector<std::shared_ptr<Scope>> headers_;
    // One builder per scope, created on demand by BuilderOf.
    std::map<const Scope*, std::unique_ptr<BlockBuilder>> builders_;
};

void CollectTypes(const Scope& scope, std::vector<std::shared_ptr<Scope>>& types)
{
    // Depth first: each type comes before the types nested in it.
    for (const Item& item : scope.items) {
        if (item.kind == ItemKind::Type && item.scope) {
            types.push_back(item.scope);
            CollectTypes(*item.scope, types);
        }
    }
}

} // namespace

std::vector<std::shared_ptr<Scope>> ParseHeaders(const std::vector<Token>& tokens, SourceLines& source)
{
    return Parser(tokens, source).Run();
}

std::vector<std::shared_ptr<Scope>> AllTypes(const std::vector<std::shared_ptr<Scope>>& headers)
{
    // Types are collected in header order.
    std::vector<std::shared_ptr<Scope>> types;
    for (const auto& header : headers)
        CollectTypes(*header, types);
    return types;
}

bool IsDetail(const std::string& qualifiedName)
{
    // Wrapping the name in `::` matches Detail only as a whole component: "A::Detail" and "Detail"
    // match, while "A::Details" and "MyDetail" do not.
    const std::string name = "::" + qualifiedName + "::";
    return name.find("::Detail::") != std::string::npos;
}

bool NamesDetail(const std::string& declaration)
{
    // Each occurrence of `Detail::` is checked, searching on from one past the last. One preceded
    // by a letter, digit or underscore does not count, so `Lib::Detail::X` matches and
    // `MyDetail::X` does not.
    for (size_t at = declaration.find("Detail::"); at != std::string::npos;
         at = declaration.find("Detail::", at + 1)) {
        const char before = at == 0 ? ' ' : declaration[at - 1];
        if (before != '_' && !std::isalnum(static_cast<unsigned char>(before)))
            return true;
    }
    return false;
}

} // namespace ApiReference
