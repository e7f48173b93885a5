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

// Document lines held in memory, fetched the way the editor fetches them.
inline DocumentLines linesOf(const QStringList& lines)
{
    return DocumentLines(lines.size(), [lines](std::int64_t start, std::int64_t end) {
        return lines.mid(qsizetype(start), qsizetype(end - start));
    });
}

// The merged edit of lines [line, line + removed) replaced by inserted lines.
inline LineEdit lineEdit(int line, int inserted, int removed)
{
    return LineEdit{.inserted = inserted, .line = line, .removed = removed};
}

inline DocumentLines linesOf(const QString& text)
{
    return linesOf(text.split(u'\n'));
}

} // namespace kolven::features::testing

namespace kolven::features::testing {

// A request for the caret marked with "|" in text, at document version.
inline EdrovinCompletionRequest requestAt(const QString& marked, int version = 1, QSet<QString> words = {})
{
    QStringList lines = marked.split(u'\n');
    EdrovinCompletionRequest r{.lines = DocumentLines(0, {})};
    for (int i = 0; i < lines.size(); ++i) {
        const qsizetype at = lines[i].indexOf(u'|');
        if (at >= 0) {
            r.line = i;
            r.column = at;
            lines[i].remove(at, 1);
        }
    }
    r.lineText = lines.at(qsizetype(r.line));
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
            out << s.label;
    }
    return out;
}

// The suggestion labelled key, or null.
inline const EdrovinSuggestion* suggestionIn(const std::optional<EdrovinCompletion>& completion, const char* key)
{
    if (!completion)
        return nullptr;
    for (const auto& s : completion->suggestions) {
        if (s.label == QLatin1String(key))
            return &s;
    }
    return nullptr;
}

} // namespace kolven::features::testing
