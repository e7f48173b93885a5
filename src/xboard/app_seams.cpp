/*
 * Connects the panel client to the running application: preferences, shipped files, sealed
 * credentials, profiles and update checks. applicationXBoardSeams fills one seams object and falls
 * back on the readers here where the inputs name none. It stores callbacks that run later, and
 * several reach the container through a plain pointer, so the container must outlive the seams.
 */
#include "xboard/app_seams.h"

#include "xboard/bootstrap.h"
#include "xboard/credential_store.h"
#include "xboard/xboard_errors.h"
#include "xboard/profile_update.h"
#include "xboard/xboard_profile_host.h"

#include "platform/secure/local_config_encryption.h"
#include "providers/app_update_action.h"

#include <QCoreApplication>
#include <QFile>

namespace kolven::xboard {

std::optional<QString> StoredXBoardPreferences::getString(const QString& key) const
{
    return m_preferences.textValue(key);
}

bool StoredXBoardPreferences::setString(const QString& key, const QString& value)
{
    return m_preferences.setTextValue(key, value);
}

bool StoredXBoardPreferences::remove(const QString& key)
{
    return m_preferences.removeValue(key);
}

// Hands on the store's list unfiltered, so the caller must expect keys the panel did not write.
QStringList StoredXBoardPreferences::keys() const
{
    return m_preferences.keys();
}

QCoro::Task<QString> readShippedXBoardAsset()
{
    const QString path = QStringLiteral("assets/data/client.json");
    // The embedded resource wins over a file beside the executable. Both bases end in a slash
    // because the path is simply appended, giving ":/assets/data/client.json" first.
    for (const QString& base : {QStringLiteral(":/"), QCoreApplication::applicationDirPath() + QLatin1Char('/')}) {
        QFile file(base + path);
        if (file.open(QIODevice::ReadOnly))
            co_return QString::fromUtf8(file.readAll());
    }
    co_return QStringLiteral("{}");
}

QCoro::Task<QString> readShippedText(QString path)
{
    // path must be relative, without a leading slash, as it is appended to these bases.
    for (const QString& base : {QStringLiteral(":/"), QCoreApplication::applicationDirPath() + QLatin1Char('/')}) {
        QFile file(base + path);
        if (file.open(QIODevice::ReadOnly))
            co_return QString::fromUtf8(file.readAll());
    }
    throw StateError(QStringLiteral("Missing asset ") + path);
}

// inputs.preferences must not be null, and the store behind it must outlive the result, whose view
// keeps only a reference to it.
std::shared_ptr<const XBoardAppSeams> applicationXBoardSeams(reactive::ProviderContainer& container,
                                                             XBoardApplicationInputs inputs)
{
    // The view lives as long as the seams that hand it out.
    auto preferences = std::make_shared<StoredXBoardPreferences>(*inputs.preferences);
    // The integration seams take the view as a bare pointer, so this type adds the owner; the
    // shared pointer destroys it even when held as the base type.
    struct Held : XBoardAppSeams {
        std::shared_ptr<StoredXBoardPreferences> preferences;
    };
    auto app = std::make_shared<Held>();
    app->preferences = preferences;
    XBoardIntegrationSeams& seams = app->integration;
    seams.readAsset = inputs.readAsset ? inputs.readAsset : readShippedXBoardAsset;
    seams.preferences = preferences.get();
    auto dataDirectory = inputs.dataDirectory;
    seams.makeStore = [dataDirectory](XBoardPreferences& prefs) {
        return std::make_shared<SecureXBoardStore>(
            prefs, std::make_shared<MacOSXBoardCredentials>(dataDirectory, secure::localConfigEncryption()));
    };
    reactive::ProviderContainer* c = &container;
    seams.makeProfiles = [c](std::function<XBoardConfig()> configuration) {
        return std::make_shared<MarvokXBoardProfiles>(std::make_shared<ContainerXBoardProfileHost>(*c),
                                                      secure::localConfigEncryption(), std::move(configuration));
    };
    seams.loadRemote = loadXBoardRemoteConfig;
    seams.restoreRemote = restoreXBoardRemoteConfig;
    seams.autoCheckUpdate = [c] { (void)c->read(providers::appUpdateActionProvider.notifier())->autoCheckUpdate(); };
    app->services.version = inputs.version;
    app->liveSupport = inputs.liveSupport;
    if (!app->liveSupport.readAsset)
        app->liveSupport.readAsset = readShippedText;
    // A release found by the check is dropped here; the caller learns only whether the task
    // finished or threw.
    app->services.updateCheck = [c]() -> QCoro::Task<void> {
        // A failed check is reported to the panel's task channel as failed.
        auto action = c->read(providers::appUpdateActionProvider.notifier());
        (void)co_await action->checkForUpdate();
    };
    return app;
}

} // namespace kolven::xboard
