#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

namespace kolven::config {

enum class MitmModuleArgumentType { input, select, toggle };
[[nodiscard]] QString textOf(MitmModuleArgumentType type);

struct MitmModuleArgument {
    QString name;
    QString defaultValue;
    MitmModuleArgumentType type = MitmModuleArgumentType::input;
    QStringList options;
    std::optional<QString> title;
    std::optional<QString> description;
    bool numeric = false;

    friend bool operator==(const MitmModuleArgument&, const MitmModuleArgument&) = default;
};

enum class MitmModuleSkipReason {
    section,
    setting,
    scriptType,
    event,
    disabled,
    rule,
    policy,
    jq,
    jsonBody,
    rawHeader,
    conditional,
    relativeData,
    notDownloaded,
    unreadable,
};
[[nodiscard]] QString textOf(MitmModuleSkipReason reason);

struct MitmModuleSkip {
    QString section;
    QString line;
    MitmModuleSkipReason reason = MitmModuleSkipReason::unreadable;

    friend bool operator==(const MitmModuleSkip&, const MitmModuleSkip&) = default;
};

// One parsed module: the core-ready lines of each MITM list, routing rules, metadata and every
// item that was not taken with its reason. Lists keep the order in which items were read.
struct MitmModuleContent {
    std::optional<QString> name;
    std::optional<QString> description;
    std::optional<QString> system;
    std::optional<QString> argumentsDescription;
    std::vector<MitmModuleArgument> arguments;
    QStringList insertedHostnames;
    QStringList hostnames;
    QStringList urlRewrites;
    QStringList headerRewrites;
    QStringList bodyRewrites;
    QStringList mapLocals;
    QStringList scripts;
    QStringList scriptDeclarations;
    QStringList rules;
    QStringList resourceUrls; // a set in insertion order
    std::vector<MitmModuleSkip> skipped;

    [[nodiscard]] QStringList lines() const;
    [[nodiscard]] bool isEmpty() const;
    friend bool operator==(const MitmModuleContent&, const MitmModuleContent&) = default;
};

using MitmValues = std::map<QString, QString>;
using MitmResources = std::map<QString, QString>;

// Pure: no file, network or clock access. Never refuses a text; what it cannot take is recorded
// in `skipped`.
[[nodiscard]] MitmModuleContent parseMitmModule(const QString& text, const MitmValues& values,
                                                const MitmResources& resources = {});

[[nodiscard]] bool isMitmResourceUrl(const QString& text);

// The module text's own pieces, shared with the editing helpers.
// True for a Stash override; throws the loader's error for YAML it refuses (not for bad syntax).
[[nodiscard]] bool isMitmStashOverride(const QString& text);
// The trimmed name of a "[Section]" header line, or none.
[[nodiscard]] std::optional<QString> mitmSectionHeader(const QString& trimmedLine);
// The text as one field: unchanged when it is plain, else quoted.
[[nodiscard]] QString mitmField(const QString& text);
[[nodiscard]] QString mitmQuoted(const QString& text);

} // namespace kolven::config
