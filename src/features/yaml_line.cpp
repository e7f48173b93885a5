/*
 * Reads a single line by scanning characters, so half-typed text still yields what can be
 * recognised. YamlLine::parse measures the indentation, strips at most one dash, passes the rest
 * to splitYamlKey and cleans both halves with unquoteYaml. splitYamlKey returns views into the
 * caller's text, which must outlive them, while parse copies its results into strings. Nothing is
 * kept between calls.
 */
#include "features/yaml_line.h"

namespace kolven::features {

int leadingSpaces(QStringView line)
{
    int n = 0;
    while (n < line.size() && line[n] == u' ')
        ++n;
    return n;
}

std::optional<YamlKeySplit> splitYamlKey(QStringView text, const YamlKeyRules& rules)
{
    const qsizetype len = text.size();
    if (len == 0)
        return std::nullopt;
    const auto colonEnds = [&](qsizetype k) {
        return k + 1 == len ? !rules.needBlank : isYamlSpace(text[k + 1]);
    };
    const QChar first = text[0];
    qsizetype colon = -1;
    qsizetype keyEnd = -1;
    if (first == u'\'' || first == u'"') {
        const qsizetype close = text.indexOf(first, 1);
        if (close < 0)
            return std::nullopt;
        keyEnd = close + 1;
        colon = keyEnd;
        if (rules.blanksBeforeColon) {
            while (colon < len && isYamlSpace(text[colon]))
                ++colon;
        }
        if (colon >= len || text[colon] != u':' || !colonEnds(colon))
            return std::nullopt;
    } else {
        if (isYamlSpace(first) || first == u'#' || first == u'{' || first == u'[' || first == u'\'' || first == u'"')
            return std::nullopt;
        // The search starts past the first character, so a plain key is never empty and ": x" has
        // no key.
        qsizetype from = 1;
        if (first == u'-') {
            if (rules.dash == YamlKeyRules::Dash::excluded)
                return std::nullopt;
            if (rules.dash == YamlKeyRules::Dash::keyStart) {
                if (len < 2 || isYamlSpace(text[1]) || text[1] == u'#')
                    return std::nullopt;
                from = 2;
            }
        }
        // The shortest run without "#" that ends before a colon the value may follow.
        for (qsizetype k = from; k < len; ++k) {
            const QChar c = text[k];
            if (c == u'#')
                return std::nullopt;
            if (c == u':' && colonEnds(k)) {
                colon = k;
                break;
            }
        }
        if (colon < 0)
            return std::nullopt;
        keyEnd = colon;
        // Without this rule "a : 1" yields the key "a " with its blank; parse relies on
        // unquoteYaml to trim it.
        if (rules.blanksBeforeColon) {
            while (keyEnd > 1 && isYamlSpace(text[keyEnd - 1]))
                --keyEnd;
        }
    }
    qsizetype v = colon + 1;
    while (v < len && isYamlSpace(text[v]))
        ++v;
    return YamlKeySplit{text.left(keyEnd), text.mid(v)};
}

QString unquoteYaml(QStringView text)
{
    QStringView t = text.trimmed();
    if (t.startsWith(u'#')) {
        t = {};
    } else {
        // The comment goes before the quotes are examined, so that in "'x' # note" the closing
        // quote becomes the last character and the result is x.
        const qsizetype hash = t.indexOf(QLatin1String(" #"));
        if (hash >= 0)
            t = t.left(hash).trimmed();
    }
    // The length test keeps a lone quote from being taken as both ends of a pair.
    if (t.size() >= 2 && (t.front() == u'\'' || t.front() == u'"') && t.back() == t.front())
        t = t.mid(1, t.size() - 2);
    return t.toString();
}

std::optional<YamlLine> YamlLine::parse(QStringView line)
{
    YamlLine out;
    out.indent = leadingSpaces(line);
    QStringView rest = line.mid(out.indent);
    int dash = 0;
    // "---" and "-5" are not items, because the character after the dash is not a space. For "  -
    // name: x" the dash and its space count 2, which added to the indent of 2 puts contentIndent
    // at 4.
    if (!rest.isEmpty() && rest[0] == u'-' && (rest.size() == 1 || rest[1] == u' ')) {
        dash = 1;
        while (dash < rest.size() && rest[dash] == u' ')
            ++dash;
        out.isItem = true;
    }
    out.contentIndent = out.indent + dash;
    rest = rest.mid(dash);
    if (!out.isItem && (rest.isEmpty() || rest[0] == u'#'))
        return std::nullopt;
    out.text = rest.toString();
    // Only one dash is stripped: "- - a: 1" leaves the text "- a: 1", which the default key rules
    // reject, so key and value stay unset.
    if (const auto split = splitYamlKey(rest)) {
        out.key = unquoteYaml(split->key);
        out.value = unquoteYaml(split->value);
    }
    return out;
}

} // namespace kolven::features
