/*
 * Opens the window early when the stored settings alone are enough to place it.
 * setUpStartupWindow() takes the lock, reads the store, lets startupWindowProps() decide, and
 * records the version and geometry it used in earlySetup(). showStartupWindow() and
 * startupWindowSetUpWith() go by that record, so they have an effect only after the set-up has
 * completed. Any early return or failure leaves the record empty and the work to the start
 * sequence.
 */
#include "manager/startup_window.h"

#include "database/migration.h"
#include "manager/app_path.h"
#include "manager/desktop/window.h"
#include "manager/single_instance_lock.h"
#include "manager/system.h"
#include "models/config.h"
#include "platform/prefs/preferences.h"
#include "platform/runtime/common_print.h"
#include "platform/runtime/error.h"

namespace kolven::manager {

namespace {

struct EarlySetup {
    int osVersion = 0;
    models::WindowProps props;
};

std::optional<EarlySetup>& earlySetup()
{
    static std::optional<EarlySetup> setup;
    return setup;
}

} // namespace

std::optional<models::WindowProps> startupWindowProps(const prefs::PreferenceStore& stored)
{
    const models::Json* version = stored.find("version");
    const models::Json* text = stored.find("config");
    const bool noVersion = !version || version->is_null();
    const bool noConfig = !text || text->is_null();
    if (noVersion && noConfig)
        return models::WindowProps {};
    // A config without a version is refused, and a version without a config must still match. The
    // integer test comes before get<int>(), which would turn 1.5 into 1 and would throw on a
    // string, outside the try below.
    if (noVersion || !version->is_number_integer() || version->get<int>() != database::Migration::kDataVersion)
        return std::nullopt;
    if (noConfig)
        return models::WindowProps {};
    if (!text->is_string())
        return std::nullopt;
    try {
        // The config is stored as a string holding JSON, so it needs its own parse; malformed text
        // throws and ends as none.
        const models::Json document = models::Json::parse(text->get_ref<const std::string&>());
        if (!document.is_object() || database::Migration::isOldLayout(document))
            return std::nullopt;
        const models::Config config = models::Config::strictFromJson(document);
        if (config.appSettingProps.silentLaunch)
            return std::nullopt;
        return config.windowProps;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QCoro::Task<void> setUpStartupWindow()
{
    try {
        // A second copy finds the directory taken and ends at its claim, without a window.
        const LockResult lock = co_await SingleInstanceLock::instance().acquire();
        // Held elsewhere and failed are treated alike here.
        if (lock.outcome != LockOutcome::held)
            co_return;
        const QString path = co_await appPath().sharedPreferencesPath();
        // The opened store may go at the end of this statement: the geometry is returned by value
        // and does not point into it.
        const std::optional<models::WindowProps> props = startupWindowProps(*prefs::PreferenceStore::open(path));
        if (!props)
            co_return;
        const int osVersion = co_await System::instance().init();
        co_await manager::desktop::Window::instance().init(osVersion, *props);
        // Recorded last, so a throw from either init leaves no record and the start sequence does
        // the set-up itself.
        earlySetup() = EarlySetup {osVersion, *props};
    } catch (...) {
        runtime::logWarning(QStringLiteral("the window waits for the start: ") + runtime::errorText(std::current_exception()));
    }
}

QCoro::Task<void> showStartupWindow()
{
    if (!earlySetup())
        co_return;
    try {
        co_await manager::desktop::Window::instance().show();
    } catch (...) {
        runtime::logWarning(QStringLiteral("the window waits for the start: ") + runtime::errorText(std::current_exception()));
    }
}

bool startupWindowSetUpWith(int osVersion, const models::WindowProps& props)
{
    const std::optional<EarlySetup>& setup = earlySetup();
    return setup && setup->osVersion == osVersion && setup->props == props;
}

} // namespace kolven::manager
