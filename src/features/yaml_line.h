#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace kolven::features {

// One line of YAML read without a parser, so that text being typed can still be placed.
struct YamlLine {
    // Leading spaces; a tab ends the count.
    int indent = 0;
    // The line starts with a sequence dash followed by spaces or the end of the line.
    bool isItem = false;
    // indent plus the dash and its spaces.
    int contentIndent = 0;
    // What follows the spaces and the dash.
    QString text;
    // The unquoted key of a "key: value" or "key:" line.
    std::optional<QString> key;
    // The unquoted text after the colon; set exactly when key is.
    std::optional<QString> value;

    // None for a blank or comment line that is not an item.
    [[nodiscard]] static std::optional<YamlLine> parse(QStringView line);
};

// Number of leading space characters.
[[nodiscard]] int leadingSpaces(QStringView line);

// "-" followed by a space or the end of the line, at column: a sequence item's dash.
[[nodiscard]] inline bool dashAt(QStringView line, qsizetype column)
{
    return column < line.size() && line[column] == u'-' && (column + 1 == line.size() || line[column + 1] == u' ');
}

// The text trimmed, without a trailing " #" comment, and without one pair of enclosing quotes.
[[nodiscard]] QString unquoteYaml(QStringView text);

// How the readers of "key: value" texts differ: whether a plain key may start with "-", whether
// the colon needs a blank after it (a colon at the end then does not count) and whether blanks may
// stand between the key and its colon.
struct YamlKeyRules {
    enum class Dash { keyStart, ordinary, excluded };
    // keyStart: "-" followed by a non-blank that is not "#".
    Dash dash = Dash::keyStart;
    bool needBlank = false;
    bool blanksBeforeColon = false;
};

// The key (quoted, or plain and not starting with a blank, "#", a quote, "{" or "[") up to the
// first colon that is followed by a blank or the end, and the value after the blanks. No key
// gives none. The key keeps its quotes.
struct YamlKeySplit {
    QStringView key;
    QStringView value;
};
[[nodiscard]] std::optional<YamlKeySplit> splitYamlKey(QStringView text, const YamlKeyRules& rules = {});

// The text without white space at its end, or at its start.
[[nodiscard]] inline QStringView trimmedEnd(QStringView s)
{
    qsizetype n = s.size();
    while (n > 0 && s[n - 1].isSpace())
        --n;
    return s.left(n);
}
[[nodiscard]] inline QStringView trimmedStart(QStringView s)
{
    qsizetype i = 0;
    while (i < s.size() && s[i].isSpace())
        ++i;
    return s.mid(i);
}

// ASCII white space, as a YAML line reader sees it.
[[nodiscard]] inline bool isYamlSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == ' ' || u == '\t' || u == '\n' || u == '\r' || u == '\v' || u == '\f';
}

} // namespace kolven::features
