/*
 * Splits one line of text into scoped tokens, with a separate lexer for each language and nothing
 * kept from the line before. SyntaxLanguage::lex picks the lexer, which moves the index i of a
 * Lexer forward only, so tokens come out sorted and apart, as SyntaxGrammar::highlight requires.
 * Text that fits no rule is passed over without a token. Each turn of a lexer's main loop must
 * move i or leave the loop, which is why some number ends are raised to at least i + 1. Offsets
 * and lengths are in UTF-16 units.
 */
#include "edrovin/syntax_language.h"

#include <QSet>

namespace kolven::edrovin {

namespace {

// Walks one line and collects tokens.
class Lexer {
public:
    explicit Lexer(const QString& line) : s(line) { }

    // A reference, not a copy: the line must outlive the Lexer.
    const QString& s;
    qsizetype i = 0;
    std::vector<SyntaxToken> out;

    [[nodiscard]] bool atEnd() const { return i >= s.size(); }
    // Past the end it gives a null QChar, so callers can look ahead without a bounds test. There
    // is no test for a negative k.
    [[nodiscard]] QChar at(qsizetype k) const { return k < s.size() ? s[k] : QChar(); }
    void add(qsizetype start, qsizetype end, const char* scope)
    {
        // Empty ranges are dropped, so callers may pass a name that turned out to have no length.
        // Unlike take, this leaves i alone.
        if (end > start)
            out.push_back({start, end - start, QString::fromLatin1(scope)});
    }
    // The token from i to end, and the walk moved past it.
    void take(qsizetype end, const char* scope)
    {
        add(i, end, scope);
        i = end;
    }
    // A quoted string from i (at the quote) to its closing quote or the line's end.
    qsizetype stringEnd(QChar quote, bool escapes) const
    {
        qsizetype k = i + 1;
        while (k < s.size()) {
            if (escapes && s[k] == QLatin1Char('\\')) {
                // Skips the escaped unit as well, so that an escaped quote does not close the
                // string. A backslash at the line's end carries k past it, hence the final return
                // of s.size() and not of k.
                k += 2;
                continue;
            }
            if (s[k] == quote)
                return k + 1;
            ++k;
        }
        return s.size();
    }
    qsizetype numberEnd() const
    {
        // Returns i when there is no number. After an optional sign a digit must come first; then
        // letters, dots and underscores count too, so "0xFF", "1e5" and "1_000.5" are each one
        // number, while "-x" is none.
        qsizetype k = i;
        if (at(k) == QLatin1Char('-') || at(k) == QLatin1Char('+'))
            ++k;
        const qsizetype digits = k;
        while (k < s.size() && (s[k].isLetterOrNumber() || s[k] == QLatin1Char('.') || s[k] == QLatin1Char('_')))
            ++k;
        return k > digits && at(digits).isDigit() ? k : i;
    }
    qsizetype wordEnd(qsizetype from) const
    {
        qsizetype k = from;
        while (k < s.size() && (s[k].isLetterOrNumber() || s[k] == QLatin1Char('_') || s[k] == QLatin1Char('$')))
            ++k;
        return k;
    }
};

bool startsValue(QChar previous)
{
    // A null QChar stands for the start of the line, since the caller passes one when nothing
    // comes before.
    return previous.isNull() || previous.isSpace() || previous == QLatin1Char(',') || previous == QLatin1Char('[')
        || previous == QLatin1Char('{') || previous == QLatin1Char(':');
}

std::vector<SyntaxToken> lexYaml(const QString& line)
{
    Lexer x(line);
    while (x.i < line.size() && line[x.i].isSpace())
        ++x.i;
    if (line.mid(x.i).startsWith(QLatin1String("---")) || line.mid(x.i).startsWith(QLatin1String("...")))
        return x.add(x.i, line.size(), "meta"), std::move(x.out);
    // "- - a" gives two bullets, while "-5" stays a value. The end of the line is tested apart,
    // because at() gives a null QChar there, which is not a space.
    while (x.at(x.i) == QLatin1Char('-') && (x.at(x.i + 1).isSpace() || x.i + 1 == line.size())) {
        x.add(x.i, x.i + 1, "bullet");
        x.i += 1;
        while (x.i < line.size() && line[x.i].isSpace())
            ++x.i;
    }
    // A plain or quoted key followed by ":" and a blank or the end.
    {
        // Looks for the key without moving x.i, so a line without one is read from the same place
        // as values.
        qsizetype k = x.i;
        if (x.at(k) == QLatin1Char('"') || x.at(k) == QLatin1Char('\'')) {
            Lexer q(line);
            q.i = k;
            k = q.stringEnd(line[k], line[k] == QLatin1Char('"'));
        } else {
            while (k < line.size() && line[k] != QLatin1Char(':') && line[k] != QLatin1Char('#') && line[k] != QLatin1Char('{')
                   && line[k] != QLatin1Char('['))
                ++k;
        }
        // The blank or line end after ":" tells a key from text such as "a:b", and k > x.i rules
        // out an empty key.
        if (k > x.i && x.at(k) == QLatin1Char(':') && (k + 1 == line.size() || line[k + 1].isSpace())) {
            x.add(x.i, k, "attr");
            x.i = k + 1;
        }
    }
    // Built on the first call and shared from then on; the language guards that first build, which
    // matters because lexing runs on worker threads too.
    static const QSet<QString> literals = {"true", "false", "null", "~", "yes", "no", "True", "False", "Null", "TRUE", "FALSE", "NULL"};
    while (!x.atEnd()) {
        const QChar c = line[x.i];
        const QChar previous = x.i > 0 ? line[x.i - 1] : QChar();
        if (c == QLatin1Char('#') && (previous.isNull() || previous.isSpace())) {
            x.add(x.i, line.size(), "comment");
            break;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            // Backslash escapes count in double quotes only. A doubled single quote, as in
            // 'it''s', ends one string and starts the next, and both carry the same scope.
            const qsizetype end = x.stringEnd(c, c == QLatin1Char('"'));
            x.take(end, "string");
            continue;
        }
        if ((c == QLatin1Char('&') || c == QLatin1Char('*')) && startsValue(previous)) {
            const qsizetype end = x.wordEnd(x.i + 1);
            if (end > x.i + 1) {
                x.take(end, "variable");
                continue;
            }
        }
        if (c == QLatin1Char('!') && startsValue(previous)) {
            qsizetype end = x.i + 1;
            while (end < line.size() && !line[end].isSpace())
                ++end;
            x.take(end, "type");
            continue;
        }
        if (startsValue(previous) && !c.isSpace()) {
            qsizetype end = x.i;
            while (end < line.size() && !line[end].isSpace() && line[end] != QLatin1Char(',') && line[end] != QLatin1Char(']')
                   && line[end] != QLatin1Char('}'))
                ++end;
            // An empty word (a closing bracket right after an opening one) is no value: taking it
            // as a number of no length never moved on.
            const QString word = line.mid(x.i, end - x.i);
            if (end == x.i) {
                ++x.i;
                continue;
            }
            if (literals.contains(word)) {
                x.take(end, "literal");
                continue;
            }
            // The number must fill the whole word: "15" is one, but "10-20" is not, as numberEnd
            // stops at the "-".
            if (x.numberEnd() == end) {
                x.take(end, "number");
                continue;
            }
        }
        ++x.i;
    }
    // The move is spelled out because out is a member of x, which a plain return would copy.
    return std::move(x.out);
}

std::vector<SyntaxToken> lexJson(const QString& line)
{
    Lexer x(line);
    while (!x.atEnd()) {
        const QChar c = line[x.i];
        if (c == QLatin1Char('"')) {
            const qsizetype end = x.stringEnd(c, true);
            // A string is a key when the next unit after any blanks is ":", so the line "a" : 1
            // gives "attr" for the quoted part. The colon is looked for on this line only.
            qsizetype k = end;
            while (k < line.size() && line[k].isSpace())
                ++k;
            x.take(end, x.at(k) == QLatin1Char(':') ? "attr" : "string");
        } else if (c.isDigit() || (c == QLatin1Char('-') && x.at(x.i + 1).isDigit())) {
            const qsizetype end = std::max(x.numberEnd(), x.i + 1);
            x.take(end, "number");
        } else if (c.isLetter()) {
            const qsizetype end = x.wordEnd(x.i);
            const QString word = line.mid(x.i, end - x.i);
            if (word == QLatin1String("true") || word == QLatin1String("false") || word == QLatin1String("null"))
                x.add(x.i, end, "literal");
            // The whole word is passed even without a token, so the end of "xnull" is never read
            // as a literal.
            x.i = end;
        } else if (QStringLiteral("{}[],:").contains(c)) {
            x.add(x.i, x.i + 1, "punctuation");
            ++x.i;
        } else {
            ++x.i;
        }
    }
    return std::move(x.out);
}

// Comments and strings are tried before words, so that keywords inside them get no token of their
// own.
std::vector<SyntaxToken> lexJavaScript(const QString& line)
{
    static const QSet<QString> keywords = {
        "async", "await", "break", "case", "catch", "class", "const", "continue", "default", "delete", "do", "else",
        "export", "extends", "finally", "for", "function", "if", "import", "in", "instanceof", "let", "new", "of",
        "return", "static", "super", "switch", "this", "throw", "try", "typeof", "var", "void", "while", "yield"};
    static const QSet<QString> literals = {"true", "false", "null", "undefined", "NaN", "Infinity"};
    static const QSet<QString> builtIns = {"console", "JSON", "Math", "Object", "Array", "String", "Number",
                                           "Promise", "$request", "$response", "$done", "$notification", "$persistentStore",
                                           "$httpClient", "$argument"};
    Lexer x(line);
    while (!x.atEnd()) {
        const QChar c = line[x.i];
        if (c == QLatin1Char('/') && x.at(x.i + 1) == QLatin1Char('/')) {
            x.add(x.i, line.size(), "comment");
            break;
        }
        if (c == QLatin1Char('/') && x.at(x.i + 1) == QLatin1Char('*')) {
            const qsizetype close = line.indexOf(QLatin1String("*/"), x.i + 2);
            const qsizetype end = close < 0 ? line.size() : close + 2;
            x.take(end, "comment");
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('`')) {
            const qsizetype end = x.stringEnd(c, true);
            x.take(end, "string");
            continue;
        }
        if (c.isDigit()) {
            const qsizetype end = std::max(x.numberEnd(), x.i + 1);
            x.take(end, "number");
            continue;
        }
        if (c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char('$')) {
            const qsizetype end = x.wordEnd(x.i);
            const QString word = line.mid(x.i, end - x.i);
            // After a dot a word is taken as a property: in "map.delete(k)" the word "delete" is
            // no keyword but a "title.function", because "(" follows at once.
            const bool member = x.i > 0 && line[x.i - 1] == QLatin1Char('.');
            if (!member && keywords.contains(word))
                x.add(x.i, end, "keyword");
            else if (!member && literals.contains(word))
                x.add(x.i, end, "literal");
            else if (!member && builtIns.contains(word))
                x.add(x.i, end, "built_in");
            else if (x.at(end) == QLatin1Char('('))
                x.add(x.i, end, "title.function");
            x.i = end;
            continue;
        }
        ++x.i;
    }
    return std::move(x.out);
}

// INI-like texts, the MITM module text among them: "[Section]", "key = value", "#" and ";" comments.
std::vector<SyntaxToken> lexIni(const QString& line)
{
    Lexer x(line);
    while (x.i < line.size() && line[x.i].isSpace())
        ++x.i;
    if (x.atEnd())
        return {};
    const QChar c = line[x.i];
    if (c == QLatin1Char('#') || c == QLatin1Char(';'))
        return x.add(x.i, line.size(), "comment"), std::move(x.out);
    if (c == QLatin1Char('[')) {
        const qsizetype close = line.indexOf(QLatin1Char(']'), x.i);
        x.add(x.i, close < 0 ? line.size() : close + 1, "section");
        return std::move(x.out);
    }
    const qsizetype eq = line.indexOf(QLatin1Char('='), x.i);
    // A key must come before "=", so "= x" gives no tokens. "port = 8080" gives "attr" at 0 and
    // "number" at 7, both of length 4, as the blank before "=" is trimmed from the key.
    if (eq > x.i) {
        qsizetype keyEnd = eq;
        while (keyEnd > x.i && line[keyEnd - 1].isSpace())
            --keyEnd;
        x.add(x.i, keyEnd, "attr");
        x.i = eq + 1;
        while (!x.atEnd()) {
            const QChar v = line[x.i];
            if (v == QLatin1Char('"')) {
                const qsizetype end = x.stringEnd(v, true);
                x.take(end, "string");
            } else if (v.isDigit() && (x.i == 0 || !line[x.i - 1].isLetterOrNumber())) {
                const qsizetype end = std::max(x.numberEnd(), x.i + 1);
                if (end == line.size() || !line[end].isLetter())
                    x.add(x.i, end, "number");
                x.i = end;
            } else {
                ++x.i;
            }
        }
    }
    return std::move(x.out);
}

std::vector<SyntaxToken> lexXml(const QString& line)
{
    Lexer x(line);
    // Decides how quotes and words are read: as strings and attributes inside a tag, as plain text
    // outside. It is false at the start of each line.
    bool inTag = false;
    while (!x.atEnd()) {
        const QChar c = line[x.i];
        // Must come before the test for "<", which would take "<!" as the opening of a tag.
        if (!inTag && line.mid(x.i, 4) == QLatin1String("<!--")) {
            const qsizetype close = line.indexOf(QLatin1String("-->"), x.i + 4);
            const qsizetype end = close < 0 ? line.size() : close + 3;
            x.take(end, "comment");
        } else if (!inTag && c == QLatin1Char('<')) {
            qsizetype k = x.i + 1;
            if (x.at(k) == QLatin1Char('/') || x.at(k) == QLatin1Char('?') || x.at(k) == QLatin1Char('!'))
                ++k;
            qsizetype end = k;
            while (end < line.size() && (line[end].isLetterOrNumber() || QStringLiteral(":-_.").contains(line[end])))
                ++end;
            // For <a b="1"/> the tokens are "tag" for the "<", "name" for a, "attr" for b,
            // "string" for the quoted 1 and "tag" for the "/>".
            x.add(x.i, k, "tag");
            x.add(k, end, "name");
            x.i = end;
            inTag = true;
        } else if (inTag && (c == QLatin1Char('>') || (c == QLatin1Char('/') && x.at(x.i + 1) == QLatin1Char('>'))
                             || (c == QLatin1Char('?') && x.at(x.i + 1) == QLatin1Char('>')))) {
            const qsizetype end = c == QLatin1Char('>') ? x.i + 1 : x.i + 2;
            x.take(end, "tag");
            inTag = false;
        } else if (inTag && (c == QLatin1Char('"') || c == QLatin1Char('\''))) {
            const qsizetype end = x.stringEnd(c, false);
            x.take(end, "string");
        } else if (inTag && c.isLetter()) {
            qsizetype end = x.i;
            while (end < line.size() && (line[end].isLetterOrNumber() || QStringLiteral(":-_.").contains(line[end])))
                ++end;
            x.take(end, "attr");
        } else {
            ++x.i;
        }
    }
    return std::move(x.out);
}

} // namespace

std::vector<SyntaxToken> SyntaxLanguage::lex(const QString& line) const
{
    switch (m_id) {
    case Id::yaml: return lexYaml(line);
    case Id::json: return lexJson(line);
    case Id::javascript: return lexJavaScript(line);
    case Id::ini: return lexIni(line);
    case Id::xml: return lexXml(line);
    case Id::plainText: break;
    }
    // Plain text ends here without tokens, and SyntaxGrammar::highlight then makes the whole line
    // one unstyled child.
    return {};
}

} // namespace kolven::edrovin
