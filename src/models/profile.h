#pragma once

#include "platform/runtime/error.h"

#include "models/config_json.h"
#include "models/profile_overrides.h"
#include "models/subscription_info.h"

#include <QByteArray>
#include <QDateTime>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <limits>
#include <map>
#include <stdexcept>

namespace kolven::models {

enum class ProfileType { file, url, custom };
inline constexpr EnumNames<ProfileType, 3> kProfileTypeNames { { "file", "url", "custom" } };

enum class ExtendType { standard, script };
inline constexpr EnumNames<ExtendType, 2> kExtendTypeNames { { "standard", "script" } };

// Checks new profile content in a temporary file (it may rewrite the file); nothing when the
// content is acceptable, else the message.
using ProfileContentCheck = std::function<QCoro::Task<std::optional<QString>>(QString path, QString ageSecretKey)>;

// A downloaded body with its response headers (names lower-cased).
struct ProfileDownload {
    QByteArray body;
    std::map<QString, QString> headers;
};
using ProfileDownloader = std::function<QCoro::Task<ProfileDownload>(QString url)>;

// One proxy configuration the user keeps; the configuration text lives in the profile file.
struct Profile {
    qint64 id = 0;
    ProfileType type = ProfileType::file;
    QString label;
    std::optional<QString> currentGroupName;
    QString url;
    QString ageSecretKey;
    std::optional<QDateTime> lastUpdateDate;
    std::chrono::microseconds autoUpdateDuration { 0 };
    std::optional<SubscriptionInfo> subscriptionInfo;
    bool autoUpdate = true;
    StringMap selectedMap;
    StringSet unfoldSet;
    ExtendType extendType = ExtendType::standard;
    std::optional<qint64> scriptId;
    std::optional<QString> matchTarget;
    std::optional<qint64> order;
    ProfileOverrides overrides;

    static Profile normal(const std::optional<QString>& label = std::nullopt, const QString& url = {});
    static Profile custom(const QString& label);

    // Reads the JSON form; a sealed age secret key is opened, a plain one is taken as it is.
    static Profile fromJson(const Json& json);
    // The JSON form with the age secret key sealed by the local configuration key.
    [[nodiscard]] Json toJson() const;
    // The text form; the age secret key shows only whether one is set.
    [[nodiscard]] QString toString() const;

    [[nodiscard]] QString defaultLabel() const;
    [[nodiscard]] QString realLabel() const;
    [[nodiscard]] QString updatingKey() const;
    [[nodiscard]] QString exportFileName() const;
    // The profile file in the profiles directory: id followed by ".yaml".
    [[nodiscard]] QString filePath(const QString& profilesDir) const;
    // The profile file, created empty (with its directories) when missing.
    [[nodiscard]] QCoro::Task<QString> file(QString profilesDir) const;

    // Downloads url and stores it through saveFile, with the label and subscription figures of
    // the response.
    [[nodiscard]] QCoro::Task<Profile> update(ProfileDownloader download, ProfileContentCheck check,
        QString profilesDir) const;
    // Checks the content in a temporary file, then replaces the profile file atomically; the
    // temporary copy is always removed. Fails with a MessageException carrying the check's message.
    [[nodiscard]] QCoro::Task<Profile> saveFile(QByteArray bytes, ProfileContentCheck check,
        QString profilesDir) const;

    friend bool operator==(const Profile&, const Profile&) = default;
};

// A rule switched off in one profile.
struct DisabledRule {
    qint64 profileId = 0;
    qint64 ruleId = 0;

    [[nodiscard]] QString toString() const;
    friend bool operator==(const DisabledRule&, const DisabledRule&) = default;
};

[[nodiscard]] const Profile* getProfile(const std::vector<Profile>& profiles, qint64 id);
// A copy of profile whose label is unique in the list.
[[nodiscard]] Profile optimizeLabel(const std::vector<Profile>& profiles, const Profile& profile);

// The file name a "content-disposition" value gives, as sent: the percent-decoded "filename*"
// before "filename"; parameters split at ";" outside quoted strings. None in, none out.
[[nodiscard]] std::optional<QString> getFileNameForDisposition(const std::optional<QString>& header);
// The same as a plain base name (no directories, NUL or control characters), for naming files;
// nothing when the header carries none.
[[nodiscard]] std::optional<QString> fileNameForDisposition(const std::optional<QString>& header);

// Inflated data past the bound.
class DecompressTooLargeError final : public runtime::Error {
public:
    explicit DecompressTooLargeError(qint64 limit);
};

// Downloaded profiles inflated past this are refused, so a small compressed body cannot expand
// without bound.
inline constexpr qint64 kMaxProfileBytes = 64LL * 1024 * 1024;

// A gzip or zlib stream inflated (concatenated gzip members too); anything else, or a stream that
// fails to inflate, unchanged. Inflated data past maxBytes throws DecompressTooLargeError.
[[nodiscard]] QByteArray decompressUnlabeled(const QByteArray& bytes,
                                             qint64 maxBytes = std::numeric_limits<qint64>::max());

} // namespace kolven::models
