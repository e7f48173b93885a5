#pragma once

#include "features/edrovin_completion.h"
#include "features/yaml_schema.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace kolven::features {

// Completion of profile scripts: keywords and globals, common members, the configuration's keys
// after "config." and in brackets, entry keys in object literals and the values a key allows
// inside a string. Looks only at the caret line (and up to 200 lines above it for an object
// literal's brace); never runs or parses the script. UI thread.
class ScriptCompletionSource final {
public:
    [[nodiscard]] std::optional<EdrovinCompletion> operator()(const EdrovinCompletionRequest& request);

private:
    using Fields = std::vector<std::pair<QString, const YamlSchema*>>;
    struct Values {
        std::vector<QString> ordered;
        QSet<QString> seen;
    };

    const std::vector<QString>& configKeys();
    const Fields& entryFields();
    const QHash<QString, Values>& valuesByKey();

    std::optional<EdrovinCompletion> member(const QString& receiver, const QString& dotPart, const QString& typed);
    [[nodiscard]] bool isObjectLiteral(const EdrovinCompletionRequest& request, qsizetype wordStart) const;

    std::optional<std::vector<QString>> m_configKeys;
    std::optional<Fields> m_entryFields;
    std::optional<QHash<QString, Values>> m_valuesByKey;
};

} // namespace kolven::features
