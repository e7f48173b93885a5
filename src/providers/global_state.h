#pragma once

#include "platform/reactive/providers.h"
#include "platform/runtime/lifetime_scope.h"
#include "providers/app_services.h"
#include "providers/busy_state.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

class QWidget;

namespace vantor_ui {
class Measure;
} // namespace vantor_ui

namespace kolven::providers {

// The installed version and names of the application.
struct PackageInfo {
    QString appName;
    QString packageName;
    QString version;
    QString buildNumber;
    bool operator==(const PackageInfo&) const = default;
};

// Numbers of groups, proxies and rules in the last applied configuration.
struct AppliedCounts {
    int groups = 0;
    int proxies = 0;
    int rules = 0;
    bool operator==(const AppliedCounts&) const = default;
};

struct SafeRunOptions {
    std::optional<QString> title;
    bool silence = true;
    std::function<void()> onStart;
    std::function<void()> onEnd;
};

struct LoadingRunOptions {
    std::optional<QString> title;
    bool silence = false;
};

// The process-wide state: the one container, facts about the running application and the
// guarded runners of user-triggered work. UI thread only.
class GlobalState final {
public:
    [[nodiscard]] static GlobalState& instance();

    QString appEnv;
    PackageInfo packageInfo;
    // Set once by the start sequence; lives until the process ends.
    std::unique_ptr<reactive::ProviderContainer> container;
    bool runStatePending = true;
    std::optional<QString> appliedMd5;
    std::optional<AppliedCounts> appliedCounts;
    bool isAttached = false;
    // Carries application log lines into the log ring while it lives (see attachApplicationLog);
    // declared after the container, so it ends first.
    std::unique_ptr<QObject> logFeed;
    // The application's text measurer, for sizing rows where no widget is at hand; the root
    // element installs a new one with every build (a changed text scale or locale). Null before.
    std::shared_ptr<vantor_ui::Measure> measure;
    // Keep measure following the kit's scope; held here for ui::followMeasure, which sets them.
    std::vector<QMetaObject::Connection> measureLinks;

    void setServices(std::shared_ptr<AppServices> services);
    [[nodiscard]] AppServices& services();
    [[nodiscard]] reactive::ProviderContainer& requireContainer();

    // Runs fn; a failure is logged and shown (banner when silence, else an alert) and gives none.
    template<typename F>
    auto safeRun(F fn, SafeRunOptions options = {});
    // safeRun under the busy flag of tag; failures show an alert by default.
    template<typename F>
    auto loadingRun(F fn, std::optional<LoadingTag> tag = std::nullopt, LoadingRunOptions options = {});
    // Runs run on every item, at most four at a time in list order, then reports the failures.
    template<typename Item, typename Run, typename Label>
    QCoro::Task<void> batchRun(std::vector<Item> items, Run run, Label label, std::optional<LoadingTag> tag = std::nullopt);

    // The user agent of the application's own downloads; set by the settings layer.
    [[nodiscard]] QString ua();
    std::function<QString()> userAgentSource;

    // Logs title " ===> " short error ", " trace, and shows the failure.
    QCoro::Task<void> reportFailure(std::exception_ptr error, std::optional<QString> title, bool silence);
    void logItemFailure(const QString& label, const std::exception_ptr& error);

private:
    GlobalState() = default;
    template<typename R>
    QCoro::Task<std::optional<std::conditional_t<std::is_void_v<R>, std::monostate, R>>>
    safeRunImpl(std::function<QCoro::Task<R>()> fn, SafeRunOptions options);

    std::shared_ptr<AppServices> m_services;
};

namespace detail {
template<typename T>
struct TaskResult;
template<typename R>
struct TaskResult<QCoro::Task<R>> {
    using type = R;
};
} // namespace detail

[[nodiscard]] inline GlobalState& globalState()
{
    return GlobalState::instance();
}

template<typename R>
QCoro::Task<std::optional<std::conditional_t<std::is_void_v<R>, std::monostate, R>>>
GlobalState::safeRunImpl(std::function<QCoro::Task<R>()> fn, SafeRunOptions options)
{
    using Out = std::conditional_t<std::is_void_v<R>, std::monostate, R>;
    std::exception_ptr failure;
    std::optional<Out> result;
    try {
        if (options.onStart)
            options.onStart();
        if constexpr (std::is_void_v<R>) {
            co_await runtime::follow(fn());
            result.emplace();
        } else {
            result.emplace(co_await runtime::follow(fn()));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || runtime::errorCode(failure) == runtime::TaskDropped().code()) {
        // A task its owner dropped is no failure to show; whoever awaits this learns of the drop.
        if (options.onEnd)
            options.onEnd();
        if (failure)
            std::rethrow_exception(failure);
        co_return result;
    }
    std::exception_ptr reportFailed;
    try {
        co_await reportFailure(failure, options.title, options.silence);
    } catch (...) {
        reportFailed = std::current_exception();
    }
    if (options.onEnd)
        options.onEnd();
    if (reportFailed)
        std::rethrow_exception(reportFailed);
    co_return std::nullopt;
}

template<typename F>
auto GlobalState::safeRun(F fn, SafeRunOptions options)
{
    using R = typename detail::TaskResult<std::remove_cvref_t<std::invoke_result_t<F&>>>::type;
    return safeRunImpl<R>(std::function<QCoro::Task<R>()>(std::move(fn)), std::move(options));
}

template<typename F>
auto GlobalState::loadingRun(F fn, std::optional<LoadingTag> tag, LoadingRunOptions options)
{
    SafeRunOptions o;
    o.title = std::move(options.title);
    o.silence = options.silence;
    if (tag) {
        auto loading = requireContainer().read(loadingProvider(*tag).notifier());
        o.onStart = [loading] { loading->start(); };
        o.onEnd = [loading] { loading->stop(); };
    }
    return safeRun(std::move(fn), std::move(o));
}

template<typename Item, typename Run, typename Label>
QCoro::Task<void> GlobalState::batchRun(std::vector<Item> items, Run run, Label label, std::optional<LoadingTag> tag)
{
    constexpr std::size_t kParallel = 4;
    std::vector<std::optional<models::UpdatingMessage>> itemFailures(items.size());
    std::size_t next = 0;
    auto worker = [&]() -> QCoro::Task<void> {
        while (next < items.size()) {
            const std::size_t i = next++;
            std::exception_ptr failure;
            try {
                co_await run(items[i]);
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) {
                const QString itemLabel = label(items[i]);
                logItemFailure(itemLabel, failure);
                itemFailures[i] = models::UpdatingMessage{itemLabel, services().userMessage(failure)};
            }
        }
    };
    auto all = [&]() -> QCoro::Task<void> {
        std::vector<QCoro::Task<void>> workers;
        for (std::size_t k = 0; k < std::min(kParallel, items.size()); ++k)
            workers.push_back(worker());
        for (auto& w : workers)
            co_await std::move(w);
    };
    auto guarded = loadingRun(all, tag);
    co_await std::move(guarded);
    std::vector<models::UpdatingMessage> failures;
    for (auto& s : itemFailures)
        if (s)
            failures.push_back(std::move(*s));
    services().showFailures(failures);
}

} // namespace kolven::providers
