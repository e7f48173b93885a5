#pragma once

#include "core/completer.h"
#include "core/core_authorization.h"
#include "core/core_errors.h"
#include "core/core_handler_interface.h"
#include "core/core_test_support.h"
#include "database/app_database.h"
#include "models/profile.h"
#include "platform/reactive/provider_container.h"
#include "platform/runtime/fake_scheduler.h"
#include "providers/action.h"
#include "providers/app_services.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kolven::providers::test_support {

using core::CoreMethod;
using core::Json;

// A core facade whose every call waits until the test answers it, unless the test gave the
// method a standing answer.
class HandCore final : public core::CoreHandlerInterface {
public:
    struct Call {
        CoreMethod method;
        Json arguments;
        core::Completer<Json> answer;
        bool answered() const { return answer.isCompleted(); }
    };
    using Standing = std::function<Json(const Json& arguments)>;

    std::vector<std::shared_ptr<Call>> calls;
    std::map<CoreMethod, Standing> standing;

    QCoro::Task<Json> callCore(CoreMethod method, const Json& arguments, std::optional<std::chrono::milliseconds>) override;

    // Calls of a method, answered or not, in call order.
    [[nodiscard]] std::vector<std::shared_ptr<Call>> of(CoreMethod method) const;
    [[nodiscard]] std::vector<std::shared_ptr<Call>> waiting(CoreMethod method) const;
    [[nodiscard]] int count(CoreMethod method) const { return int(of(method).size()); }
    // Answers the oldest waiting call of the method; false when none waits.
    bool answer(CoreMethod method, Json result = nullptr);
    bool fail(CoreMethod method, const QString& code, const QString& message = QStringLiteral("refused"));
    void answerAll(CoreMethod method, Json result = nullptr);
};

// The lifecycle answers by hand too.
class HandLifecycle final : public CoreLifecycleControl {
public:
    std::vector<core::Completer<core::CoreLifecycleResult>> starts;
    std::vector<core::Completer<core::CoreLifecycleResult>> restarts;
    QCoro::Task<core::CoreLifecycleResult> start() override;
    QCoro::Task<core::CoreLifecycleResult> restart() override;
};

// Answers the authorisation with a fixed code, asking the confirmation first unless already
// privileged.
class FixedAuthorizer final : public core::CoreAuthorizer {
public:
    core::AuthorizeCode code = core::AuthorizeCode::none;
    int asked = 0;
    QCoro::Task<core::AuthorizeCode> authorizeCore(core::ConfirmAuthorization confirm) override;
};

// Keeps the banners and alerts the actions show.
class RecordingServices final : public AppServices {
public:
    std::vector<QString> banners;
    std::vector<QString> alerts;
    void showErrorBanner(const QString& message) override { banners.push_back(message); }
    QCoro::Task<void> showAlert(QString title, QString message) override;
    void showFailures(const std::vector<models::UpdatingMessage>&) override { }
    QString userMessage(const std::exception_ptr& error) override;
    QString tipTitle() override { return QStringLiteral("Tip"); }
};

// The process-wide container on a fake clock over an in-memory database, with the core, the
// lifecycle and the authorisation answered by hand, and the data directory in a temporary one.
class ActionHarness {
public:
    explicit ActionHarness(std::vector<models::Profile> profiles = {}, std::optional<qint64> currentId = std::nullopt,
                           std::vector<reactive::Override> extra = {});
    ~ActionHarness();
    ActionHarness(const ActionHarness&) = delete;
    ActionHarness& operator=(const ActionHarness&) = delete;

    runtime::FakeScheduler clock;
    QTemporaryDir home;
    database::AppDatabase database{[] { return QStringLiteral(":memory:"); }};
    std::shared_ptr<HandCore> core = std::make_shared<HandCore>();
    std::shared_ptr<HandLifecycle> lifecycle = std::make_shared<HandLifecycle>();
    std::shared_ptr<FixedAuthorizer> authorizer = std::make_shared<FixedAuthorizer>();
    std::shared_ptr<RecordingServices> services = std::make_shared<RecordingServices>();
    bool explanationAnswer = true;
    reactive::ProviderContainer* c = nullptr;

    // Lets workers, database reads and microtasks run for a moment of real time.
    void pump(int rounds = 20);
    // Pumps until pred holds or 5 s of real time ran out.
    bool pumpUntil(const std::function<bool()>& pred, int ms = 5000);
    // Moves the fake clock forward in small steps, pumping in between.
    void advance(runtime::Millis d);
    // Pumps until every profile write queued so far is committed to this database.
    bool settleProfileWrites();
    // The profile rows as stored, after the queued writes landed.
    [[nodiscard]] std::vector<models::Profile> storedProfiles();
    [[nodiscard]] QString configPath() const;

private:
    reactive::Subscription m_settings;
};

using core::testing::Outcome;
using core::testing::spawn;

inline std::shared_ptr<Outcome<bool>> spawnVoid(QCoro::Task<void> task)
{
    return spawn([](QCoro::Task<void> t) -> QCoro::Task<bool> {
        co_await std::move(t);
        co_return true;
    }(std::move(task)));
}

// A file profile whose configuration the core holds.
[[nodiscard]] models::Profile fileProfile(qint64 id, const QString& label);

// The core's answer to "profile.base": one proxy in one group, under the digest.
[[nodiscard]] Json coreProfileBase(const char* digest);

} // namespace kolven::providers::test_support
