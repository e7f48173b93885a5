#pragma once

#include "features/edrovin_completion.h"
#include "features/yaml_line.h"

#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace kolven::features {

struct YamlKeyStep {
    QString key;
    bool operator==(const YamlKeyStep&) const = default;
};
// An element of a sequence.
struct YamlItemStep {
    bool operator==(const YamlItemStep&) const = default;
};
using YamlStep = std::variant<YamlKeyStep, YamlItemStep>;

struct YamlMappingScope {
    // From the document root down to the mapping that holds the caret.
    std::vector<YamlStep> path;
    // Keys already present in that mapping with their value texts; the first occurrence wins.
    QHash<QString, QString> siblings;
};

// Places a caret in a YAML document that need not parse, by walking its lines by indentation.
// Every walk moves through the document in one direction and ends at its first or last line.
class YamlDocumentLines final {
public:
    explicit YamlDocumentLines(DocumentLines lines);

    [[nodiscard]] int lineCount() const { return int(m_lines.length()); }
    [[nodiscard]] QString line(int index) const { return m_lines.at(index); }

    // contentColumn is where the caret line's text starts (after its dash), dashColumn that line's
    // indentation. None when the caret cannot be placed.
    [[nodiscard]] std::optional<YamlMappingScope> mappingScope(int caretLine, int contentColumn, int dashColumn,
                                                               bool isItem) const;

private:
    struct Resume {
        int line;
        int threshold;
    };
    void collectFollowingSiblings(int caretLine, int contentColumn, QHash<QString, QString>& siblings) const;
    [[nodiscard]] std::optional<Resume> listOwner(int start, int dashColumn, std::vector<YamlStep>& steps) const;

    DocumentLines m_lines;
};

} // namespace kolven::features
