#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <vector>

namespace kolven::edrovin {

// A character range [start, end) of a snippet's output or, once inserted, of the document.
struct SnippetRange {
    std::int64_t start = 0;
    std::int64_t end = 0;
    bool operator==(const SnippetRange&) const = default;
};

// A snippet template expanded against the insertion line's indentation and the editor's tab
// text: "$N" and "${N}" are empty stops, "${N:text}" a placeholder stop (nested stops and
// escapes allowed), "\$", "\}" and "\\" escape, a line break repeats the indentation and a tab
// becomes the tab text. Stops come in ascending number with 0 (or the end) last.
class SnippetExpansion final {
public:
    SnippetExpansion(const QString& templ, QString indentation, QString tabText);

    [[nodiscard]] const QString& text() const { return m_out; }
    [[nodiscard]] const std::vector<SnippetRange>& stops() const { return m_stops; }

private:
    // Reads from m_pos until the end or, inside a placeholder, its closing brace.
    void emitUntil(bool inPlaceholder);
    void put(QChar c, std::int64_t chars = 1);
    bool readStop();

    QString m_templ;
    QString m_indent;
    QString m_tab;
    qsizetype m_pos = 0;
    QString m_out;
    std::int64_t m_outChars = 0;
    std::map<long long, SnippetRange> m_stopMap;
    std::vector<SnippetRange> m_stops;
};

} // namespace kolven::edrovin
