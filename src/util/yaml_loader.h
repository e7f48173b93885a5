#pragma once

#include "platform/runtime/error.h"

#include "util/plain.h"

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace kolven::util {

// A YAML text that could not be read. kind tells malformed text (syntax) apart from a document
// that is well formed but refused (duplicate keys, alias bombs, nesting too deep).
// line and column are 1-based; 0 when unknown.
class YamlLoadError final : public runtime::Error {
public:
    enum class Kind { syntax, duplicateKey, undefinedAlias, complexKey, aliasBudget, tooDeep, multipleDocuments };

    YamlLoadError(Kind kind, const QString& message, int line, int column);

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] int line() const { return m_line; }
    [[nodiscard]] int column() const { return m_column; }

private:
    Kind m_kind;
    int m_line;
    int m_column;
};

struct YamlLoadLimits {
    int maxDepth = 512;
    // Nodes that aliases may add on top of the text's own nodes: this many, or aliasNodesPerNode
    // times the text's own nodes when that is more, so large documents may use anchors freely
    // while a small text cannot expand into millions of nodes.
    std::int64_t maxAliasNodes = 100'000;
    int aliasNodesPerNode = 10;
};

// Reads one YAML document into plain values: maps in text order, lists, and plain scalars typed by
// the core schema (null, booleans, integers, reals; everything else text). "<<" merge keys are
// applied: the map's own keys win, earlier merge maps win over later ones. Duplicate keys are
// refused, as the proxy core refuses them. An empty text gives null.
[[nodiscard]] Plain loadPlainYaml(const QString& text, const YamlLoadLimits& limits = {});
[[nodiscard]] Plain loadPlainYaml(const QByteArray& utf8, const YamlLoadLimits& limits = {});

} // namespace kolven::util
