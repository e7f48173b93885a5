#pragma once

#include "models/config_json.h"
#include "models/enum_names.h"
#include "models/json_fields.h"

#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace kolven::models {

enum class RuleProviderBehavior { domain, ipcidr, classical };
inline constexpr EnumNames<RuleProviderBehavior, 3> kRuleProviderBehaviorNames {{"domain", "ipcidr", "classical"}};
enum class RuleProviderFormat { yaml, text, mrs };
inline constexpr EnumNames<RuleProviderFormat, 3> kRuleProviderFormatNames {{"yaml", "text", "mrs"}};

// A file's size and last modification time (none for a zeroed stamp).
struct FileInfo {
    qint64 size = 0;
    std::optional<QDateTime> lastModified;

    [[nodiscard]] QString toString() const;
    friend bool operator==(const FileInfo&, const FileInfo&) = default;
};

// None when the file does not exist; a modification time in 1970 or earlier reads as none.
[[nodiscard]] QCoro::Task<std::optional<FileInfo>> getFileInfo(QString path);
[[nodiscard]] std::optional<FileInfo> fileInfoOf(const QString& path);

// A managed rule set that custom profiles reference by label.
struct ClashProvider {
    qint64 id = 0;
    QString label;
    QString url; // empty for a local rule set
    RuleProviderBehavior behavior = RuleProviderBehavior::domain;
    RuleProviderFormat format = RuleProviderFormat::yaml;
    std::optional<qint64> order;

    [[nodiscard]] QString toString() const;
    friend bool operator==(const ClashProvider&, const ClashProvider&) = default;

    // MD5 of "<id>@<url>", lower-case hex: stable across renames, new for a new URL.
    [[nodiscard]] QString fileName() const;
    // <dataDir>/providers/rules/<fileName>.
    [[nodiscard]] QString path(const QString& dataDir) const;
    [[nodiscard]] bool isCompiled() const;
    [[nodiscard]] QString compiledPath(const QString& dataDir) const { return path(dataDir) + QStringLiteral(".mrs"); }
    // The file the core loads.
    [[nodiscard]] QString corePath(const QString& dataDir) const;
    [[nodiscard]] bool isRemote() const { return !url.isEmpty(); }
    // The rule-provider entry of the core configuration.
    [[nodiscard]] Json definition(const QString& path) const;
    [[nodiscard]] QCoro::Task<std::optional<FileInfo>> fileInfo(QString dataDir) const;
    [[nodiscard]] QString updatingKey() const { return QStringLiteral("rule_provider_") + QString::number(id); }
};

// A user script that extends a profile; its text lives in <dataDir>/scripts/<id>.js.
struct Script {
    qint64 id = 0;
    QString label;
    QDateTime lastUpdateTime;
    std::optional<QString> url;
    std::optional<qint64> order;

    [[nodiscard]] json::Json toJson() const;
    [[nodiscard]] QString toString() const;
    friend bool operator==(const Script&, const Script&) = default;

    [[nodiscard]] QString path(const QString& dataDir) const;
    // None when the file does not exist; fails on bytes that are not UTF-8.
    [[nodiscard]] QCoro::Task<std::optional<QString>> content(QString dataDir) const;
    // Writes the text and returns a copy stamped with the current time.
    [[nodiscard]] QCoro::Task<Script> save(QString dataDir, QString text) const;
    using Fetch = std::function<QCoro::Task<std::optional<QString>>(QString url)>;
    // Downloads url through fetch and saves the body (or "" without one); fails without a url.
    [[nodiscard]] QCoro::Task<Script> update(QString dataDir, Fetch fetch) const;
    [[nodiscard]] QString updatingKey() const { return QStringLiteral("script_") + QString::number(id); }
};

[[nodiscard]] bool scriptsHasLabel(const std::vector<Script>& scripts, const QString& label,
    const std::optional<Script>& except = std::nullopt);
[[nodiscard]] QString scriptsUniqueLabel(const std::vector<Script>& scripts, const QString& label,
    const QString& fallback);

// A MITM module text with its arguments and resource files.
struct MitmModule {
    qint64 id = 0;
    QString name;
    QString description;
    std::optional<QString> url;
    bool enabled = false;
    std::optional<qint64> order;
    std::map<QString, QString> arguments;
    std::map<QString, QString> resources;
    std::optional<QString> system;
    qint64 scripts = 0;
    QDateTime lastUpdateTime;

    [[nodiscard]] QString toString() const;
    friend bool operator==(const MitmModule&, const MitmModule&) = default;
    // "<id>.txt" in <dataDir>/mitm/modules.
    [[nodiscard]] QString fileName() const { return QString::number(id) + QStringLiteral(".txt"); }
};

// One failure of a batch update.
struct UpdatingMessage {
    QString label;
    QString message;

    [[nodiscard]] QString toString() const;
    friend bool operator==(const UpdatingMessage&, const UpdatingMessage&) = default;
};

// The single input of an entry dialog.
struct Field {
    QString label;
    QString value;
    std::function<std::optional<QString>(const QString&)> validator;

    [[nodiscard]] QString toString() const;
};

} // namespace kolven::models
