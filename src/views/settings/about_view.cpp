/*
 * Builds the page as one widget tree and replaces that tree whenever the download state or the
 * locale changes. A change of the busy flag only swaps the button's handler, which is cheaper and
 * keeps the page in place. The update check is a coroutine held by the view's scope, and logo taps
 * are counted apart from the page, so a rebuild does not lose them.
 */
#include "views/settings/about_view.h"

#include "l10n/app_localizations.h"
#include "views/settings/settings_page_body.h"
#include "views/settings/settings_texts.h"
#include "providers/app_update_action.h"
#include "providers/busy_state.h"
#include "providers/global_state.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"
#include "ui/dialogs.h"
#include "ui/display_pieces.h"
#include "ui/scaffold.h"
#include "vantor_ui/controls/button.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/surfaces/card.h"
#include "vantor_ui/surfaces/text_label.h"
#include "views/dashboard/update_popover.h"
#include "views/settings/settings_glyphs.h"
#include "vantor_ui/runtime/smooth_painter.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kolven::views::settings {

namespace {

// The logo's tile; every press counts as one tap.
class LogoTile final : public vantor_ui::KitWidget {
public:
    LogoTile(std::function<void()> onTap, QWidget* parent = nullptr) : KitWidget(parent), m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("about-logo"));
        setFixedSize(100, 100);
        auto* logo = new ui::AppLogo(68, this);
        // 16 on each side of 68 fills the tile's 100, so the logo sits in the middle.
        logo->setGeometry(16, 16, 68, 68);
        // Presses pass through the logo to the tile, which does the counting.
        logo->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        vantor_ui::SmoothPainter p(this);
        p.setPen(Qt::NoPen);
        p.setBrush(scheme().surfaceContainerHigh.toQColor());
        p.drawRoundedRect(QRectF(rect()), 26, 26);
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        // Other buttons do not count as taps, and an empty callback is skipped.
        if (e->button() == Qt::LeftButton && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

// A short text on a capsule of the primary colour.
class Pill final : public vantor_ui::KitWidget {
public:
    explicit Pill(QString text, QWidget* parent = nullptr) : KitWidget(parent)
    {
        m_label = new vantor_ui::TextLabel(std::move(text), {}, this);
        m_label->setRole(vantor_ui::AppTextStyle::caption1, true);
        m_label->setColorRole([](const vantor_ui::ColorScheme& s) { return s.onPrimary; });
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(10, 3, 10, 3);
        layout->addWidget(m_label);
    }
    [[nodiscard]] QString text() const { return m_label->text(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        vantor_ui::SmoothPainter p(this);
        p.setPen(Qt::NoPen);
        p.setBrush(scheme().primary.toQColor());
        // A radius of half the height makes both ends half circles at whatever height the text
        // gives.
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }

private:
    vantor_ui::TextLabel* m_label;
};

} // namespace

AboutView::AboutView(reactive::ProviderContainer& container, QWidget* parent)
    : KitWidget(parent), m_container(container), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("about-view"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
    container.listen(this, providers::loadingProvider(providers::LoadingTag::checkUpdate), [this](bool) { refreshState(); });
    container.listen(this, providers::updateDownloadStateProvider,
                     [this](const std::optional<providers::UpdateDownload>&) { rebuild(); });
    container.listen(this, providers::loadedLocaleProvider, [this](const std::optional<l10n::Locale>&) { rebuild(); });
}

// Covers both stages of an update: the check in flight and a download that is present. The second
// keeps the button idle after the check itself has ended.
bool AboutView::busy()
{
    return m_container.read(providers::loadingProvider(providers::LoadingTag::checkUpdate))
           || m_container.read(providers::updateDownloadStateProvider).has_value();
}

// Makes a complete new page from the current texts and state, then swaps it for the old one. The
// member pointers to the button and the progress widget are set again on each run, so they never
// keep pointing into the page that is about to go.
void AboutView::rebuild()
{
    const auto t = settingsTexts(this);
    QWidget* content = nullptr;
    QVBoxLayout* column = nullptr;
    // Fills in content and column, which the rest of the method builds on.
    QScrollArea* scroll = settingsPageBody(content, column, QMargins(24, 32, 24, 32), 24, 12);
    column->addWidget(new LogoTile([this] { tapLogo(); }, content), 0, Qt::AlignHCenter);
    auto* name = new vantor_ui::TextLabel(QStringLiteral("KOLVEN"), {}, content);
    name->setRole(vantor_ui::AppTextStyle::title1, true);
    name->setAlignment(Qt::AlignHCenter);
    name->setObjectName(QStringLiteral("about-name"));
    column->addWidget(name, 0, Qt::AlignHCenter);
    auto* pill = new Pill(QStringLiteral("v") + providers::globalState().packageInfo.version, content);
    pill->setObjectName(QStringLiteral("about-version"));
    column->addWidget(pill, 0, Qt::AlignHCenter);
    auto* tagline = new vantor_ui::TextLabel(t.xboardAboutTagline(), {}, content);
    tagline->setRole(vantor_ui::AppTextStyle::body);
    tagline->setColorRole([](const vantor_ui::ColorScheme& s) { return s.onSurfaceVariant; });
    tagline->setAlignment(Qt::AlignHCenter);
    tagline->setMaxLines(4);
    tagline->setMaximumWidth(420);
    column->addWidget(tagline, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    m_check = new vantor_ui::OutlinedButton(
        {.label = t.checkUpdate(), .icon = &SettingsGlyphs::circularArrows(), .onPressed = [this] { (void)checkUpdate(); }},
        content);
    m_check->setObjectName(QStringLiteral("about-check-update"));
    m_check->setAccessibleName(t.checkUpdate());
    column->addWidget(m_check, 0, Qt::AlignHCenter);
    column->addStretch(1);

    auto* page = new ui::Scaffold(t.about(), scroll);
    if (m_container.read(providers::updateDownloadStateProvider)) {
        // The download's progress stands in the bar while it runs.
        m_progress = new views::dashboard::UpdateProgressButton(m_container, content);
        // Index 0 puts it above the logo, which is already in the column.
        column->insertWidget(0, m_progress, 0, Qt::AlignRight);
    } else {
        m_progress = nullptr;
    }
    if (m_page) {
        m_layout->removeWidget(m_page);
        // Deleted from the event loop, not at once, because a rebuild may start while one of the
        // old page's widgets is still handling an event.
        m_page->deleteLater();
    }
    m_page = page;
    m_layout->addWidget(page);
    // The new button was made with a live handler; this takes it away if a check or download is
    // under way.
    refreshState();
}

void AboutView::refreshState()
{
    // An empty function leaves the button with nothing to run while busy. The explicit type is
    // needed because the two branches of the conditional have to agree on one.
    if (m_check)
        m_check->setOnPressed(busy() ? std::function<void()>() : [this] { (void)checkUpdate(); });
}

void AboutView::tapLogo()
{
    // Passes the scheduler's current time to the counter and stops here until it reports a
    // completed run of taps.
    if (!m_taps.tap(runtime::Scheduler::instance().now().count()))
        return;
    // Changes one field on a copy of the current settings and hands the copy back, so the other
    // settings stay as they are.
    m_container.read(providers::appSettingProvider.notifier())->update([](models::AppSettingProps a) {
        a.developerMode = true;
        return a;
    });
    ui::Dialogs::instance().showBanner(settingsTexts(this).developerModeEnableTip(), vantor_ui::BannerLevel::success);
}

QCoro::Task<void> AboutView::checkUpdate()
{
    // The method is public, so it checks the flag itself and does not rely on the button having
    // lost its handler.
    if (m_container.read(providers::loadingProvider(providers::LoadingTag::checkUpdate)))
        co_return;
    reactive::ProviderContainer* c = &m_container;
    // Wraps the release so that two empty cases stay apart: a run that gave no result, and a check
    // that finished without a release.
    struct Found {
        std::optional<providers::AppUpdateRelease> release;
    };
    // Captures the container's address and not the view, so the body of the check needs nothing
    // from this page; the container has to outlive it.
    auto run = [c]() -> QCoro::Task<Found> {
        auto action = c->read(providers::appUpdateActionProvider.notifier());
        co_return Found{co_await action->checkForUpdate()};
    };
    const auto found = co_await m_scope.guard(providers::globalState().loadingRun(
        run, providers::LoadingTag::checkUpdate, {.title = settingsTexts(this).checkUpdate()}));
    // Must come before the members are used again below. Without a result there is nothing to show
    // here, as the runner reports failures.
    if (!found)
        co_return;
    // An empty release is passed on too, so the handler also decides what a check that found
    // nothing leads to.
    co_await m_scope.guard(
        m_container.read(providers::appUpdateActionProvider.notifier())->checkUpdateResultHandle(found->release, true));
}

} // namespace kolven::views::settings
