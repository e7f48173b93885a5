#pragma once

#include "xboard/live_support.h"

#include "xboard/xboard_preferences.h"
#include "xboard/xboard_providers.h"

#include "platform/prefs/preferences.h"
#include "platform/reactive/provider_container.h"

#include <QString>

#include <functional>
#include <memory>

namespace kolven::xboard {

// The panel's synchronous preference view over the application's preference file: the panel's
// keys live in the same store as the rest of the application's.
class StoredXBoardPreferences final : public XBoardPreferences {
public:
    explicit StoredXBoardPreferences(prefs::Preferences& preferences) : m_preferences(preferences) { }
    [[nodiscard]] std::optional<QString> getString(const QString& key) const override;
    bool setString(const QString& key, const QString& value) override;
    bool remove(const QString& key) override;
    [[nodiscard]] QStringList keys() const override;

private:
    prefs::Preferences& m_preferences;
};

// What the running application gives its panel client.
struct XBoardApplicationInputs {
    prefs::Preferences* preferences = nullptr;
    // The application's data directory, where the sealed panel credentials are kept.
    std::function<QCoro::Task<QString>()> dataDirectory;
    // The shipped client document; none shipped gives "{}", a panel that is not configured.
    std::function<QCoro::Task<QString>()> readAsset;
    QString version;
    // The web views, assets, browser and file dialog of live support.
    XBoardLiveSupport::Platform liveSupport;
};

// The shipped "assets/data/client.json" from the resources or beside the executable, else "{}".
[[nodiscard]] QCoro::Task<QString> readShippedXBoardAsset();
// A shipped text asset from the resources or beside the executable; fails when there is none.
[[nodiscard]] QCoro::Task<QString> readShippedText(QString path);

// The seams of the panel client bound to a container: its preferences, sealed credentials,
// subscription profiles, remote configuration and the application's update check.
[[nodiscard]] std::shared_ptr<const XBoardAppSeams> applicationXBoardSeams(reactive::ProviderContainer& container,
                                                                           XBoardApplicationInputs inputs);

} // namespace kolven::xboard
