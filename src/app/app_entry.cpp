#include "app/app_entry.h"

#include "app/app_bindings.h"
#include "app/application.h"
#include "platform/runtime/handed_back_pages.h"
#include "platform/runtime/scheduler.h"
#include "ui/shell_services.h"
#include "manager/bootstrap.h"
#include "manager/clear_app_data.h"
#include "manager/desktop/window.h"
#include "manager/http_overrides.h"
#include "manager/init_error_app.h"
#include "manager/instance_channel.h"
#include "manager/app_logo.h"
#include "manager/startup_surface.h"
#include "manager/startup_window.h"
#include "platform/velkar/velkar_lib.h"
#include "providers/global_state.h"
#include "ui/dialogs.h"
#include "platform/runtime/common_print.h"
#include "util/debouncer.h"
#include "util/heap.h"
#include "platform/runtime/error.h"
#include "vantor_ui/glyphs/kit_glyph_painter.h"
#include "vantor_ui/theme/theme_data.h"
#include "views/xboard/xboard_startup_page.h"

#include <QApplication>
#include <QStackedLayout>
#include <QThreadPool>

#include <latch>
#include <memory>

namespace kolven::app {

namespace {

// How long after its first frame the start has done its burst of work (the database's reads, the
// core's configuration, the first refreshes).
constexpr runtime::Millis kStartSettled{2000};

// Libraries the application links that an idle window never calls: the start only loads them
// (relocates them, runs their initialisers); a profile, a notice or a vector icon reads their
// pages in again.
constexpr const char* kLeftAloneAtIdle[] = {"libyaml-0.so.2", "libgumbo.so.1", "libmd4c-html.so.0", "libQt6Svg.so.6"};

// The one top-level window; it shows one application tree at a time.
class TreeHost final : public QWidget {
public:
    TreeHost() { m_layout = new QStackedLayout(this); }
    void setTree(QWidget* tree)
    {
        if (m_tree)
            m_tree->deleteLater();
        m_tree = tree;
        m_layout->addWidget(tree);
        m_layout->setCurrentWidget(tree);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The window's first frame, whichever tree it shows; the start-up benchmark waits for it.
        // The children paint after this and the frame is flushed after them: the line is written
        // in the next turn, once the frame is on the screen.
        static bool reported = false;
        if (!reported) {
            reported = true;
            QMetaObject::invokeMethod(
                this,
                [] {
                    runtime::logDebug(QStringLiteral("first frame"));
                    // Once the frame is out: handing the pages back makes every other thread
                    // flush its address cache, which the start need not wait for.
                    runtime::releaseRelocationTables();
                    // The free memory the start's threads left with the allocator goes back then.
                    (void)runtime::Scheduler::instance().singleShot(kStartSettled, [] {
                        for (const char* library : kLeftAloneAtIdle)
                            runtime::releaseReadOnlyPagesOfLoaded(library);
                        QThreadPool::globalInstance()->start([] { util::returnFreedHeap(); });
                    });
                },
                Qt::QueuedConnection);
        }
    }

private:
    QStackedLayout* m_layout;
    QWidget* m_tree = nullptr;
};

struct FrameAwaiter {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const { util::runAfterFrame([h] { h.resume(); }); }
    void await_resume() const noexcept { }
};

// Qt's critical and fatal reports stand for the framework's error reports; they are logged
// in a later turn so a report never blocks the frame that raised it.
void installErrorReporter()
{
    static QtMessageHandler previous = nullptr;
    previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (type == QtCriticalMsg) {
            const QString line = QStringLiteral("exception: ") + message + QStringLiteral(" stack: ");
            QMetaObject::invokeMethod(qApp, [line] { runtime::logWarning(line); }, Qt::QueuedConnection);
            return;
        }
        if (previous)
            previous(type, context, message);
    });
}

QCoro::Task<void> exitAfterInitFailure()
{
    co_await manager::System::instance().exit();
    manager::Bootstrap::instance().exitProcess(0);
}

// Which start step is running, for the trace the error screen shows.
struct StartTrace {
    QStringList done;
    QString current;
    void step(const QString& name)
    {
        if (!current.isEmpty())
            done << current;
        current = name;
    }
    [[nodiscard]] QString text() const
    {
        QStringList lines;
        lines << QStringLiteral("#0      ") + current + QStringLiteral(" (failed)");
        for (int i = done.size() - 1, n = 1; i >= 0; --i, ++n)
            lines << QStringLiteral("#%1      ").arg(n) + done[i];
        return lines.join(QLatin1Char('\n'));
    }
};

QCoro::Task<void> start(TreeHost* host, std::function<void()> awaitFonts)
{
    StartTrace trace;
    std::exception_ptr failure;
    try {
        trace.step(QStringLiteral("XBoardStartupApp"));
        // The page measures its text as it is built, so the UI thread waits for the font thread
        // first. Meanwhile the start-up themes and the brand's logo are made on the toolkit's
        // pool: painting on one of its threads, the raster engine fills in place, where on the
        // UI thread it hands every large fill to pool threads it first has to start. The
        // colour code's caches are not shared: nothing else makes colours until the work is done.
        std::shared_ptr<std::latch> prepared;
        if (awaitFonts) {
            prepared = std::make_shared<std::latch>(1);
            const double ratio = qApp->devicePixelRatio();
            QThreadPool::globalInstance()->start([prepared, ratio] {
                (void)manager::startupThemes(manager::kStartupSeed);
                manager::prepareAppLogo(views::xboard::kBrandLogoSize, ratio);
                prepared->count_down();
            });
        }
        // The window is set up while the fonts load; it opens on the start-up screen below, not
        // after the slower steps.
        co_await manager::setUpStartupWindow();
        if (prepared) {
            awaitFonts();
            prepared->wait();
        }
        host->setTree(views::xboard::buildXBoardStartupApp());
        co_await manager::showStartupWindow();
        co_await FrameAwaiter{};
        trace.step(QStringLiteral("VelkarLib.init"));
        co_await velkar::VelkarLib::init();
        trace.step(QStringLiteral("System.init"));
        const int version = co_await manager::System::instance().init();
        trace.step(QStringLiteral("Bootstrap.init"));
        reactive::ProviderContainer* container = co_await manager::Bootstrap::instance().init(version);
        ui::installShellServices();
        trace.step(QStringLiteral("MarvokHttpOverrides.trustCoreRoots"));
        manager::MarvokHttpOverrides::trustCoreRoots();
        trace.step(QStringLiteral("MarvokHttpOverrides.install"));
        static std::unique_ptr<manager::MarvokHttpOverrides> overrides;
        overrides = std::make_unique<manager::MarvokHttpOverrides>(*container);
        overrides->install([] { return providers::globalState().ua(); });
        trace.step(QStringLiteral("Application"));
        host->setTree(new Application(*container));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    const QString error = runtime::errorText(failure);
    runtime::logError(QStringLiteral("start-up failed: ") + error);
    manager::InitErrorArgs args;
    args.error = error;
    args.stackTrace = trace.text();
    args.clearData = manager::clearAppData;
    args.exit = exitAfterInitFailure;
    host->setTree(manager::buildInitErrorApp(std::move(args)));
    co_await manager::desktop::Window::instance().showInitFailure([] { (void)exitAfterInitFailure(); });
}

} // namespace

void warmUpFonts()
{
    vantor_ui::warmUpTextFonts();
}

int runApp(const std::function<void()>& awaitFonts)
{
    installErrorReporter();
    // The surfaces paint their marks through the kit's glyph painter once it is installed.
    vantor_ui::installGlyphPainter();
    QStringList arguments = QCoreApplication::arguments();
    if (!arguments.isEmpty())
        arguments.removeFirst();
    manager::Bootstrap::instance().launchLinks = manager::deepLinksInArguments(arguments);
    manager::Bootstrap::instance().explainTun = [] { return ui::Dialogs::instance().confirmTunAuthorization(); };
    manager::Bootstrap::instance().appOverrides = applicationOverrides;

    auto* host = new TreeHost;
    host->setWindowTitle(QStringLiteral("KOLVEN"));
    manager::desktop::publishEngineView(host);
    (void)start(host, awaitFonts);
    const int code = QApplication::exec();
    return code;
}

} // namespace kolven::app
