/*
 * Finds and replaces text by a literal or a regular expression. A regular expression is rewritten
 * once, in the constructor, into a form that gives the engine the ECMAScript meaning. forEachMatch
 * is the one walk over the matches: findAll collects from it up to a cap, findPacked turns those
 * UTF-16 offsets into character offsets, and replaceAll consumes the walk without a cap. An empty
 * query or an invalid pattern yields no matches, and replaceAll then returns the text as it was.
 */
#include "edrovin/find_pattern.h"

#include "edrovin/text_offsets.h"

#include <algorithm>
#include <cctype>

namespace kolven::edrovin {

namespace {

// ECMAScript's white space and line terminators, as class members.
const QLatin1String kSpaceMembers(R"(\t\n\x{0B}\f\r \x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000}\x{FEFF})");
// Held without brackets, so the same list can be negated for "." and placed in the lookarounds for
// "^" and "$".
const QLatin1String kTerminators(R"(\n\r\x{2028}\x{2029})");

} // namespace

// Rewrites the pattern in one pass, tracking whether the position is inside a character class,
// because most constructs mean something else there. What needs no rewriting is copied unchanged.
QString FindPattern::translate(const QString& p)
{
    QString out;
    out.reserve(p.size() + 16);
    bool inClass = false;
    const qsizetype n = p.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = p[i];
        if (c == QLatin1Char('\\') && i + 1 < n) {
            const QChar e = p[i + 1];
            if (e == QLatin1Char('s')) {
                // Inside a class only the members are inserted, since a bracket pair of their own
                // would end the class early: "[\s,]" becomes the space members followed by the
                // comma.
                out += inClass ? QString(kSpaceMembers) : QLatin1String("[") + kSpaceMembers + QLatin1String("]");
                ++i;
            } else if (e == QLatin1Char('S') && !inClass) {
                out += QLatin1String("[^") + kSpaceMembers + QLatin1String("]");
                ++i;
            } else if (e == QLatin1Char('u')) {
                const QString hex = p.mid(i + 2, 4);
                const bool ok = hex.size() == 4
                    && std::all_of(hex.begin(), hex.end(), [](QChar h) { return isxdigit(h.unicode()) && h.unicode() < 128; });
                if (ok) {
                    out += QLatin1String("\\x{") + hex + QLatin1Char('}');
                    i += 5;
                } else {
                    out += QLatin1Char('u'); // "\u" without four digits is the letter u
                    ++i;
                }
            } else {
                // Both characters are copied together, so an escaped "[", "." or "$" is not taken
                // for the construct in the branches below.
                out += c;
                out += e;
                ++i;
            }
            continue;
        }
        if (inClass) {
            if (c == QLatin1Char(']'))
                inClass = false;
            out += c;
            continue;
        }
        if (c == QLatin1Char('[')) {
            // The engine takes a "]" right after "[" or "[^" as a member and would read on for
            // another one. These two forms are therefore replaced: "[^]" by any character, "[]" by
            // a group that cannot match.
            if (p.mid(i, 3) == QLatin1String("[^]")) {
                out += QLatin1String(R"([\s\S])");
                i += 2;
            } else if (p.mid(i, 2) == QLatin1String("[]")) {
                out += QLatin1String("(?!)");
                i += 1;
            } else {
                inClass = true;
                out += c;
                // A "^" right after "[" negates the class; it is no anchor.
                if (p.mid(i + 1, 1) == QLatin1String("^")) {
                    out += QLatin1Char('^');
                    ++i;
                }
            }
        } else if (c == QLatin1Char('.')) {
            out += QLatin1String("[^") + kTerminators + QLatin1String("]");
        } else if (c == QLatin1Char('^')) {
            // Matches where no character precedes, which is the start of the text, or right after
            // a terminator. "$" mirrors this with lookaheads. The anchors are spelled out because
            // the engine's multi-line option is not set.
            out += QLatin1String(R"((?:(?<![\s\S])|(?<=[)") + kTerminators + QLatin1String("]))");
        } else if (c == QLatin1Char('$')) {
            out += QLatin1String("(?=[") + kTerminators + QLatin1String(R"(]|(?![\s\S])))");
        } else {
            out += c;
        }
    }
    return out;
}

FindPattern::FindPattern(QString query, bool isRegex, bool caseSensitive)
    : m_query(std::move(query)), m_literal(!isRegex), m_caseSensitive(caseSensitive)
{
    if (!m_literal) {
        QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption;
        if (!caseSensitive)
            options |= QRegularExpression::CaseInsensitiveOption;
        // Translates the member, as the parameter has been moved from. A pattern that does not
        // compile throws nothing here; isValid() reports it.
        m_regex = QRegularExpression(translate(m_query), options);
    }
}

void FindPattern::forEachMatch(const QString& text, const std::function<bool(qsizetype, qsizetype)>& visit) const
{
    // The empty query must stop here: the literal loop below advances by the query's length and
    // would never move on.
    if (m_query.isEmpty() || !isValid())
        return;
    if (m_literal) {
        const Qt::CaseSensitivity cs = m_caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
        // Continues after the end of each match, so matches do not overlap: "aa" in "aaaa" is
        // found at 0 and 2, not at 1.
        for (qsizetype at = text.indexOf(m_query, 0, cs); at >= 0; at = text.indexOf(m_query, at + m_query.size(), cs)) {
            if (!visit(at, at + m_query.size()))
                return;
        }
        return;
    }
    // A match that stops on the engine's limits ends the iteration: what was found stays.
    auto it = m_regex.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (!visit(m.capturedStart(), m.capturedEnd()))
            return;
    }
}

std::vector<std::pair<qsizetype, qsizetype>> FindPattern::findAll(const QString& text, bool* capped) const
{
    std::vector<std::pair<qsizetype, qsizetype>> out;
    if (capped)
        *capped = false;
    forEachMatch(text, [&](qsizetype start, qsizetype end) {
        // The cap is reported only when one more match turns up, so a text with exactly
        // kMaxMatches matches is not marked as capped.
        if (out.size() == kMaxMatches) {
            if (capped)
                *capped = true;
            return false;
        }
        out.emplace_back(start, end);
        return true;
    });
    return out;
}

PackedMatches FindPattern::findPacked(const QString& text, std::int64_t base, bool* capped) const
{
    // A character outside the BMP takes two UTF-16 units but counts as one. If the text begins
    // with one, a match at units 3-4 becomes 2-3. The base is already in characters and so is
    // added after this step; a base of 100 gives 102-103.
    PackedMatches packed = TextOffsets::toScalarRanges(text, findAll(text, capped));
    if (base != 0) {
        for (std::int32_t& v : packed)
            v += static_cast<std::int32_t>(base);
    }
    return packed;
}

QString FindPattern::replaceAll(const QString& text, const QString& replacement) const
{
    // Walks every match instead of the capped highlight list: a replace-all that stopped at the
    // cap left the rest of the document unreplaced without a word.
    QString out;
    // End of the last match copied. Each visit appends the gap since then and the replacement: for
    // "a-b-c" with "-" replaced by "+", the visits build "a+b+" and the tail adds "c".
    qsizetype last = 0;
    bool any = false;
    forEachMatch(text, [&](qsizetype start, qsizetype end) {
        if (!any) {
            out.reserve(text.size());
            any = true;
        }
        out += QStringView(text).mid(last, start - last);
        out += replacement;
        last = end;
        return true;
    });
    if (!any)
        return text;
    out += QStringView(text).mid(last);
    return out;
}

} // namespace kolven::edrovin
