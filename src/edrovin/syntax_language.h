#pragma once

#include <QString>

#include <vector>

namespace kolven::edrovin {

// A highlighted piece of a line: [start, start + length) in UTF-16 units, with its scope name
// ("comment", "string", "number", "literal", "keyword", "attr", "section", "tag", "name", ...).
struct SyntaxToken {
    qsizetype start = 0;
    qsizetype length = 0;
    QString scope;
    bool operator==(const SyntaxToken&) const = default;
};

// The languages the editor highlights. Each lexes one line on its own, without state carried
// across lines, as the editor highlights line by line. Pure: safe on any thread.
class SyntaxLanguage final {
public:
    enum class Id { plainText, yaml, json, javascript, ini, xml };

    explicit SyntaxLanguage(Id id = Id::plainText) : m_id(id) { }
    [[nodiscard]] Id id() const { return m_id; }
    // Tokens in ascending, non-overlapping order; text between them has no scope.
    [[nodiscard]] std::vector<SyntaxToken> lex(const QString& line) const;
    bool operator==(const SyntaxLanguage&) const = default;

private:
    Id m_id;
};

} // namespace kolven::edrovin
