#pragma once

#include "features/edrovin_completion.h"
#include "features/yaml_document_lines.h"

#include <QSet>
#include <QString>

#include <utility>
#include <vector>

namespace kolven::features {

// The names a configuration document declares: proxies and groups with their types, providers
// and sub-rules, and where each top-level section starts. Gathered in one pass that parses only
// the lines that can declare a name, and carried across edits that cannot change them.
class DocumentNames final {
public:
    struct Section {
        int line;
        // The section declares names: proxies, proxy-groups, proxy-providers, rule-providers, sub-rules.
        bool names;
    };
    // Name and type text (empty when it has none), in document order, each name once.
    using TypedNames = std::vector<std::pair<QString, QString>>;

    [[nodiscard]] static DocumentNames gather(const YamlDocumentLines& lines);

    // Whether the names stay valid after the edit; when they do, later sections move with it.
    [[nodiscard]] bool follow(const LineEdit& edit, const YamlDocumentLines& lines);

    [[nodiscard]] const TypedNames& groups() const { return m_groups; }
    [[nodiscard]] const TypedNames& proxies() const { return m_proxies; }
    [[nodiscard]] const std::vector<QString>& proxyProviders() const { return m_proxyProviders; }
    [[nodiscard]] const std::vector<QString>& ruleProviders() const { return m_ruleProviders; }
    [[nodiscard]] const std::vector<QString>& subRules() const { return m_subRules; }
    [[nodiscard]] const std::vector<Section>& sections() const { return m_sections; }

    // Groups, proxies, then the built-in targets that are no group name; made once per gathering.
    [[nodiscard]] const std::vector<EdrovinSuggestion>& policies(bool withGlobal) const;
    // The policies' keys lower-cased, one per policy, for ranking them without case mapping each time.
    [[nodiscard]] const std::vector<QString>& lowerPolicyKeys(bool withGlobal) const;

private:
    TypedNames m_groups;
    TypedNames m_proxies;
    QSet<QString> m_groupNames;
    QSet<QString> m_proxyNames;
    std::vector<QString> m_proxyProviders;
    std::vector<QString> m_ruleProviders;
    std::vector<QString> m_subRules;
    std::vector<Section> m_sections;
    mutable std::vector<EdrovinSuggestion> m_policies[2];
    mutable std::vector<QString> m_lowerPolicyKeys[2];
    mutable bool m_policiesMade[2] = {false, false};

    friend class NamesGathering;
};

} // namespace kolven::features
