#pragma once

#include "features/edrovin_completion.h"

#include <QStringList>

#include <memory>
#include <ostream>

// Readable texts in test failures.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace kolven::features::testing {

// Document lines held in memory, standing in for the editor's lazily fetched lines.
class MemoryLines final : public EdrovinDocumentLines {
public:
    explicit MemoryLines(QStringList lines) : m_lines(std::move(lines)) {}
    [[nodiscard]] int lineCount() const override { return int(m_lines.size()); }
    [[nodiscard]] QString line(int index) const override { return m_lines.at(index); }

private:
    QStringList m_lines;
};

inline std::shared_ptr<const EdrovinDocumentLines> linesOf(const QStringList& lines)
{
    return std::make_shared<MemoryLines>(lines);
}

inline std::shared_ptr<const EdrovinDocumentLines> linesOf(const QString& text)
{
    return linesOf(text.split(u'\n'));
}

} // namespace kolven::features::testing

namespace kolven::features::testing {

// A request for the caret marked with "|" in text, at document version.
inline EdrovinCompletionRequest requestAt(const QString& marked, int version = 1, QSet<QString> words = {})
{
    QStringList lines = marked.split(u'\n');
    EdrovinCompletionRequest r;
    for (int i = 0; i < lines.size(); ++i) {
        const qsizetype at = lines[i].indexOf(u'|');
        if (at >= 0) {
            r.line = i;
            r.column = int(at);
            lines[i].remove(at, 1);
        }
    }
    r.lineText = lines.at(r.line);
    r.lines = linesOf(lines);
    r.version = version;
    r.words = std::move(words);
    return r;
}

inline QStringList keysOf(const std::optional<EdrovinCompletion>& completion)
{
    QStringList out;
    if (completion) {
        for (const auto& s : completion->suggestions)
            out << s.key;
    }
    return out;
}

// The suggestion labelled key, or null.
inline const EdrovinSuggestion* suggestionIn(const std::optional<EdrovinCompletion>& completion, const char* key)
{
    if (!completion)
        return nullptr;
    for (const auto& s : completion->suggestions) {
        if (s.key == QLatin1String(key))
            return &s;
    }
    return nullptr;
}

} // namespace kolven::features::testing
