#pragma once

#include "platform/runtime/error.h"

// Reading a configuration in the core's YAML into the changes that fill one custom profile:
// new provider profiles and rule providers, new custom proxies, and the profile's groups,
// rules, dialers and overrides, with every clashing name replaced and followed everywhere.

#include "models/config_json.h"
#include "models/profile_overrides.h"
#include "models/proxy_group.h"
#include "models/rule.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <string>

#include <exception>
#include <utility>
#include <vector>

namespace kolven::providers {

// The source of a profile or rule provider the import creates: downloaded from url, or (no
// url) holding content, the inline payload as YAML text.
struct ProviderSource {
    QString ageSecretKey;
    QString content;
    QString label;
    QString url;
    friend bool operator==(const ProviderSource&, const ProviderSource&) = default;
};

// (age secret key, url) of a stored source, mapped to its label; in list order, one entry per key.
using ProviderSourceKey = std::pair<QString, QString>;
using ProviderSources = std::vector<std::pair<ProviderSourceKey, QString>>;

// What exists when the import starts.
struct CustomImportApp {
    // The distinct group names of all other profiles.
    QStringList groupNames;
    // Every profile's label and display label.
    QStringList profileLabels;
    ProviderSources profileSources;
    // The definitions of all custom proxies, in their order.
    std::vector<models::Json> proxies;
    QStringList ruleProviderLabels;
    ProviderSources ruleProviderSources;
};

struct CustomImportInput {
    CustomImportApp app;
    QByteArray bytes;
};

struct CustomProfileImport {
    std::vector<ProviderSource> importedProfileSources;
    std::vector<ProviderSource> importedRuleProviderSources;
    // The added proxies' definitions, each as compact JSON text (the form they are stored in): a
    // large import holds them at a third of their tree's size. importedProxy reads one.
    std::vector<std::string> importedProxies;
    // A custom proxy's final name to its dialer target's final name.
    models::StringMap importedDialers;
    std::vector<models::ProxyGroup> importedGroups;
    std::vector<models::Rule> importedRules;
    models::ProfileOverrides importedOverrides;
    int droppedSubRules = 0;
    friend bool operator==(const CustomProfileImport&, const CustomProfileImport&) = default;
};

enum class CustomImportIssue { unreadable, ruleType, entry };
[[nodiscard]] QString customImportIssueText(CustomImportIssue issue);

class CustomImportException final : public runtime::Error {
public:
    CustomImportException(CustomImportIssue issue, QString key = {}, QString detail = {});
    [[nodiscard]] CustomImportIssue issue() const { return m_issue; }
    [[nodiscard]] const QString& key() const { return m_key; }
    [[nodiscard]] const QString& detail() const { return m_detail; }
    [[nodiscard]] QString toString() const;
    [[nodiscard]] QString text() const override { return toString(); }

private:
    CustomImportIssue m_issue;
    QString m_key;
    QString m_detail;
};

// The definition of an imported proxy (an entry of importedProxies).
[[nodiscard]] models::Json importedProxy(const std::string& text);

// The message a user sees for a failed import.
[[nodiscard]] QString customImportMessage(const CustomImportException& e);
// "1 SUB-RULE rule was dropped, ..." or the count and the plural sentence.
[[nodiscard]] QString customImportDroppedSubRules(int count);


// Pure; runs on a background worker. Throws CustomImportException; other errors pass through.
[[nodiscard]] CustomProfileImport readCustomProfileImport(const CustomImportInput& input);

} // namespace kolven::providers
