/*
 * Walks a snippet template once, left to right, and builds the expanded text together with the
 * ranges of its stops. emitUntil copies text and hands an unescaped "$" to readStop, which calls
 * emitUntil again for placeholder text, so the two share m_pos and m_out and nest as deep as the
 * template does. m_outChars counts a surrogate pair as one, so the ranges are in characters, not
 * QString indices.
 */
#include "edrovin/snippet_expansion.h"

#include "edrovin/text_offsets.h"

namespace kolven::edrovin {

SnippetExpansion::SnippetExpansion(const QString& templ, QString indentation, QString tabText)
    : m_templ(templ), m_indent(std::move(indentation)), m_tab(std::move(tabText))
{
    emitUntil(false);
    // "f(${2:x}, $1)" gives stop 2 at [2, 3) and stop 1 at [5, 5); the map's order puts 1 first,
    // and without a "$0" the last stop is [6, 6).
    for (const auto& [number, range] : m_stopMap) {
        if (number > 0)
            m_stops.push_back(range);
    }
    const auto zero = m_stopMap.find(0);
    m_stops.push_back(zero != m_stopMap.end() ? zero->second : SnippetRange{m_outChars, m_outChars});
}

void SnippetExpansion::put(QChar c, std::int64_t chars)
{
    m_out.append(c);
    m_outChars += chars;
}

bool SnippetExpansion::readStop()
{
    // At a "$": a stop, or false with nothing consumed.
    const qsizetype n = m_templ.size();
    qsizetype i = m_pos + 1;
    const bool braced = i < n && m_templ[i] == QLatin1Char('{');
    if (braced)
        ++i;
    const qsizetype digits = i;
    // isDigit() also accepts digits of other scripts; the bound keeps to ASCII 0 to 9.
    while (i < n && m_templ[i].isDigit() && m_templ[i].unicode() < 128)
        ++i;
    if (i == digits)
        return false;
    const long long number = m_templ.mid(digits, i - digits).toLongLong();
    const std::int64_t begin = m_outChars;
    if (!braced) {
        m_pos = i;
    } else if (i < n && m_templ[i] == QLatin1Char('}')) {
        m_pos = i + 1;
    } else if (i < n && m_templ[i] == QLatin1Char(':')) {
        m_pos = i + 1;
        emitUntil(true);
    } else {
        // m_pos still points at the "$", so the caller writes it as plain text and reads on from
        // the brace.
        return false;
    }
    // The first range recorded for a number stays; a repeated "$1" adds no second stop.
    m_stopMap.try_emplace(number, SnippetRange{begin, m_outChars});
    return true;
}

void SnippetExpansion::emitUntil(bool inPlaceholder)
{
    const qsizetype n = m_templ.size();
    while (m_pos < n) {
        const QChar c = m_templ[m_pos];
        if (c == QLatin1Char('$')) {
            if (readStop())
                continue;
            put(c);
            ++m_pos;
        } else if (c == QLatin1Char('\\')) {
            if (m_pos + 1 < n && (m_templ[m_pos + 1] == QLatin1Char('$') || m_templ[m_pos + 1] == QLatin1Char('}')
                                  || m_templ[m_pos + 1] == QLatin1Char('\\'))) {
                put(m_templ[m_pos + 1]);
                m_pos += 2;
            } else {
                put(c);
                ++m_pos;
            }
        } else if (c == QLatin1Char('}') && inPlaceholder) {
            ++m_pos;
            return;
        } else if (c == QLatin1Char('\n')) {
            put(c);
            m_out += m_indent;
            m_outChars += TextOffsets::scalarLength(m_indent);
            ++m_pos;
        } else if (c == QLatin1Char('\t')) {
            m_out += m_tab;
            m_outChars += TextOffsets::scalarLength(m_tab);
            ++m_pos;
        } else if (c.isHighSurrogate() && m_pos + 1 < n) {
            m_out.append(c);
            m_out.append(m_templ[m_pos + 1]);
            ++m_outChars;
            m_pos += 2;
        } else {
            put(c);
            ++m_pos;
        }
    }
}

} // namespace kolven::edrovin
