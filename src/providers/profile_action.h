#pragma once

#include "core/core_handler_interface.h"
#include "models/profile.h"
#include "platform/reactive/providers.h"
#include "providers/action.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kolven::providers {

// A file the user picked.
struct PickedFile {
    QString name;
    QByteArray bytes;
};

// What adding profiles needs of the shell: the pickers, the age-key dialog and closing the
// routes stacked over the home page. The shell installs its own; the stand-in picks nothing
// and cancels the dialog. UI thread only.
class ProfileShell {
public:
    virtual ~ProfileShell() = default;
    virtual QCoro::Task<std::optional<PickedFile>> pickFile() = 0;
    // The profile link of a picked image's QR codes (see pickConfigQrCodeFromImage); none when
    // no image was picked.
    virtual QCoro::Task<std::optional<QString>> pickConfigQrCode() = 0;
    // The "Encrypted profile" dialog; none when cancelled.
    virtual QCoro::Task<std::optional<QString>> askAgeSecretKey() = 0;
    virtual void popToFirstRoute() = 0;
    // Brings the profiles screen to the front as a page (the navigation has no place for it)
    // unless it is in front already.
    virtual void showProfilesPage() {}
};

[[nodiscard]] std::shared_ptr<ProfileShell> makeStandInProfileShell();

inline const reactive::Provider<std::shared_ptr<ProfileShell>> profileShellProvider{
    "profileShellProvider", [](reactive::Ref&) { return makeStandInProfileShell(); }, reactive::Lifetime::keepAlive};

// Downloads a subscription with its response headers (names lower-cased) through the
// application's HTTP client: 20 s, the process's proxy choice, user info sent as authorisation.
[[nodiscard]] models::ProfileDownloader applicationProfileDownloader();

// The subscription download; the application's HTTP client unless replaced.
inline const reactive::Provider<models::ProfileDownloader> profileDownloaderProvider{
    "profileDownloaderProvider", [](reactive::Ref&) { return applicationProfileDownloader(); },
    reactive::Lifetime::keepAlive};

// The names a proxy read from a share link may never take.
inline const QStringList kReservedProxyNames = {
    QStringLiteral("DIRECT"), QStringLiteral("REJECT"), QStringLiteral("REJECT-DROP"), QStringLiteral("COMPATIBLE"),
    QStringLiteral("PASS"),   QStringLiteral("PASS-RULE"), QStringLiteral("GLOBAL")};

// The name of a decoded share-link proxy: its trimmed "name", else (empty or only a number) its
// "server", else its "type".
[[nodiscard]] QString linkProxyName(const core::Json& definition);
// The definitions renamed so that no two share a name and none takes a reserved one: a clash
// gets "-01", "-02", ... after the name as read.
[[nodiscard]] std::vector<core::Json> uniqueLinkProxies(const std::vector<core::Json>& definitions);

// A link the add operations take: an http or https address, or a share link. Anything else
// (file:, data:, ftp: ...) fails with "Not a subscription link or a proxy share link".
void requireProfileLink(const QString& text);

// One item of addProfilesFromLinks: a profile to create and the share links to read into it.
struct ProfileLinkItem {
    models::Profile profile;
    QStringList shareLinks;
};
[[nodiscard]] std::vector<ProfileLinkItem> profileLinkItems(const QStringList& links);

// A profile is due for its automatic update: on, a subscription, and never updated or its
// interval passed strictly before now.
[[nodiscard]] bool isProfileUpdateDue(const models::Profile& profile, const QDateTime& now);

// Adds, stores, updates and removes profiles. Holds nothing between calls; every decision is
// taken on the state read at that moment. The panel's subscription sync stores its profile with
// putProfile and removes it with deleteProfile. UI thread only.
class ProfilesAction final : public Action {
public:
    // Adding.
    QCoro::Task<void> addProfilesFromLinks(QStringList links);
    QCoro::Task<void> addProfileFromLink(QString link, std::optional<QString> label = std::nullopt,
                                         QString ageSecretKey = {});
    QCoro::Task<void> addProfileFormFile();
    QCoro::Task<void> addProfileFormQrCode();
    qint64 addCustomProfile(const QString& label);

    // Storing and removing.
    // Stores the profile (label made unique); makes it current when no profile is.
    void putProfile(const models::Profile& profile);
    QCoro::Task<void> deleteProfile(qint64 id);
    QCoro::Task<void> clearEffect(qint64 id);
    void touchProfile(qint64 id);
    // Replaces the profile's overrides by update(overrides); nothing for an unknown profile or
    // an unchanged result. The profile's next apply carries them to the core.
    void updateProfileOverrides(qint64 id,
                                const std::function<models::ProfileOverrides(const models::ProfileOverrides&)>& update);
    void updateCurrentSelectedMap(const QString& groupName, const QString& proxyName);
    QCoro::Task<std::vector<models::Profile>> providerUsers(models::Profile profile);

    // Updating.
    QCoro::Task<void> updateProfile(models::Profile profile, bool showLoading = false);
    // Every subscription, four at a time with the loading mark; a failure does not stop the
    // others, and all failures are reported once at the end.
    QCoro::Task<void> updateProfiles();
    QCoro::Task<void> autoUpdateProfiles();

    // Checks.
    QCoro::Task<QSet<QString>> groupsInUse(qint64 profileId, QSet<qint64> groupIds);
    QCoro::Task<std::optional<QString>> validateConfigWithData(QByteArray bytes);

    // The internal steps, open to the panel sync and the tests.
    QCoro::Task<models::Profile> download(models::Profile profile);
    QCoro::Task<models::Profile> fromShareLinks(models::Profile profile, QStringList links);
    // Stores the bytes as the profile's file after the full check of the core.
    QCoro::Task<models::Profile> saveWithFullCheck(models::Profile profile, QByteArray bytes);

private:
    void showProfiles();
    void toProfilesScreen(ProfileShell& shell);
    QCoro::Task<models::Profile> withAgeSecretKey(models::Profile profile,
                                                  std::function<QCoro::Task<models::Profile>(models::Profile)> step);
    [[nodiscard]] models::ProfileContentCheck fullCheck();
    [[nodiscard]] std::optional<models::Profile> lookUp(qint64 id);
};

inline const reactive::NotifierProvider<ProfilesAction> profilesActionProvider{"profilesActionProvider",
                                                                               reactive::Lifetime::keepAlive};

} // namespace kolven::providers
