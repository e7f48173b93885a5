#pragma once

#include <QRegularExpression>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace kolven::edrovin {

// Packed match ranges: start0, end0, start1, end1, ... in document characters.
using PackedMatches = std::vector<std::int32_t>;

// A search of the find bar: a literal or a regular expression in the ECMAScript dialect the
// find bar documents (multi-line anchors at \n, \r, U+2028 and U+2029; "." stops at those; "\s"
// over the Unicode spaces and U+FEFF; "\uXXXX" escapes; "[^]" for any character), run on
// QRegularExpression by rewriting those constructs. Values; safe to copy to a worker.
class FindPattern final {
public:
    // More matches than this are not collected for highlighting; the find bar shows "more than"
    // the cap. Replacing is not capped.
    static constexpr std::size_t kMaxMatches = 1'000'000;

    FindPattern(QString query, bool isRegex, bool caseSensitive);

    [[nodiscard]] bool isValid() const { return m_literal || m_regex.isValid(); }
    [[nodiscard]] bool isLiteral() const { return m_literal; }
    [[nodiscard]] const QString& query() const { return m_query; }

    // Non-overlapping matches in UTF-16 units of text, at most kMaxMatches pairs; *capped tells
    // whether more were there. An invalid pattern, or one that exceeds the engine's limits,
    // finds nothing more.
    [[nodiscard]] std::vector<std::pair<qsizetype, qsizetype>> findAll(const QString& text, bool* capped = nullptr) const;
    // The same as packed character offsets, shifted by base.
    [[nodiscard]] PackedMatches findPacked(const QString& text, std::int64_t base = 0, bool* capped = nullptr) const;
    // Every match replaced by the replacement, taken literally; all of them, however many.
    [[nodiscard]] QString replaceAll(const QString& text, const QString& replacement) const;

    // The QRegularExpression form of an ECMAScript pattern (exposed for tests).
    [[nodiscard]] static QString translate(const QString& ecmaPattern);

private:
    // Calls visit with each match in order until it returns false.
    void forEachMatch(const QString& text, const std::function<bool(qsizetype, qsizetype)>& visit) const;

    QString m_query;
    bool m_literal;
    bool m_caseSensitive;
    QRegularExpression m_regex;
};

} // namespace kolven::edrovin
