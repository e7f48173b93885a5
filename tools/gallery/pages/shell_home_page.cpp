/*
 * Registers pictures of the whole home window with its navigation, and of two small parts: the QR
 * code view and the target icons. A home picture fills its own state container, registers page
 * contents and a support entry with the shell, and only then builds the home, which starts from
 * that state. The registrations are global to the process, so the picture takes them back when it
 * is destroyed. The cursor is moved away for the same span and put back at the end.
 */
#include "gallery.h"
#include "screen_samples.h"

#include "l10n/app_localizations.h"
#include "providers/runtime_state.h"
#include "providers/settings_state.h"
#include "ui/home_page.h"
#include "ui/qr_code_view.h"
#include "ui/shell_pages.h"
#include "ui/shell_support.h"
#include "ui/target_icon.h"
#include "ui/xboard_desktop_form.h"
#include "vantor_ui/surfaces/text_label.h"
#include "views/dashboard/dashboard_view.h"
#include "views/proxies/proxies_view.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <memory>

namespace {

using kolven::l10n::PageLabel;

// The sample state of the page a home shows; the other pages are never built in its picture.
std::vector<kolven::reactive::Override> shellHomeOverrides(PageLabel page)
{
    // Overrides have to be known when the container is constructed, so this is called from the
    // initializer list, ahead of the sample state written in the constructor's body. Shop and
    // account get an empty list and run on the container's own values.
    if (page == PageLabel::dashboard)
        return gallery::dashboardSampleOverrides();
    if (page == PageLabel::proxies)
        return gallery::proxiesSampleOverrides(gallery::proxiesSample(false));
    return {};
}

// A home page over its own state container, showing one page of the navigation. The dashboard
// and the node list are registered as the application registers them, over this container.
class ShellHomeShot final : public QWidget {
public:
    // The cursor position is saved in the initializer list, before the body moves the pointer. In
    // the body, state and registrations come before the HomePage; keep new sample state above that
    // line as well.
    ShellHomeShot(PageLabel page, bool floating, QSize size)
        : m_container(std::make_unique<kolven::reactive::ProviderContainer>(shellHomeOverrides(page)))
        , m_cursor(QCursor::pos())
        , m_page(page)
    {
        // The pointer of the offscreen screen rests at its corner, over the sidebar's toggle:
        // a resting home shows no hover tooltip.
        QCursor::setPos(-10000, -10000);
        gallery::installViewScope(this, size);
        auto& c = *m_container;
        // The sample is filled in only for the page on show. The proxies sample is made a second
        // time with the same sort flag as in shellHomeOverrides, so the overrides and the prepared
        // state match.
        if (page == PageLabel::dashboard)
            gallery::prepareDashboardSample(c, true);
        else if (page == PageLabel::proxies)
            gallery::prepareProxiesSample(c, gallery::proxiesSample(false), {}, false);
        // Here c is itself a reference, so capturing it refers to the container and not to a local
        // of the constructor. The function stays usable after the constructor returns, for as long
        // as m_container lives; the destructor unregisters it for that reason.
        kolven::ui::setShellPageContent(PageLabel::dashboard, [&c](QWidget* parent) {
            // The platform is fixed, so the dashboard is built the same way on whatever system the
            // gallery runs.
            auto* view = new kolven::views::dashboard::DashboardView(c, parent, kolven::views::dashboard::SupportPlatform::macOS);
            // The connection and memory figures go to the cards themselves, so this has to follow
            // the view's construction.
            gallery::finishDashboardSample(view, true);
            return view;
        });
        kolven::ui::setShellPageContent(PageLabel::proxies, [&c](QWidget* parent) -> QWidget* {
            return new kolven::views::proxies::ProxiesView(c, std::nullopt, std::nullopt, false, parent);
        });
        kolven::ui::installShellNavigationItems();
        // A signed-in account with a support desk: the sidebar ends with its support entry.
        kolven::ui::ShellSupportEntry support;
        // Offered answers true at once, with no account behind it, so the entry shows from the
        // first frame. Open does nothing, and openOn answers false for any page.
        support.offered = [](kolven::reactive::ProviderContainer&) { return true; };
        support.open = [](kolven::reactive::ProviderContainer&, QWidget*) {};
        support.openOn = [](kolven::reactive::ProviderContainer&, PageLabel) { return false; };
        // The change callback is dropped because the sample offer does not change. Each call
        // returns a new object without a parent, so the caller has to take care of it.
        support.watch = [](kolven::reactive::ProviderContainer&, std::function<void()>) { return new QObject; };
        kolven::ui::setShellSupportEntry(std::move(support));
        // Settings are read as a copy, changed in one field and written back whole, which leaves
        // the other settings as they were.
        auto settings = c.read(kolven::providers::appSettingProvider);
        settings.floatingNavigationBar = floating;
        c.read(kolven::providers::appSettingProvider.notifier())->setState(settings);
        // The page is chosen before the home exists, so the home opens on it directly instead of
        // switching from another page.
        c.read(kolven::providers::currentPageLabelProvider.notifier())->setState(page);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_home = new kolven::ui::HomePage(c, this);
        layout->addWidget(m_home);
    }
    ~ShellHomeShot() override
    {
        // The home goes first, while the container it reads from and the registered contents are
        // still there. Left to the QWidget base, it would be deleted only after the container.
        delete m_home;
        // The screens hold this container: later pictures get the empty frames again.
        kolven::ui::setShellPageContent(PageLabel::dashboard, {});
        kolven::ui::setShellPageContent(PageLabel::proxies, {});
        kolven::ui::setShellSupportEntry({});
        // The items are installed again after the contents are cleared, as the constructor does
        // after setting them, so the navigation matches the emptied registrations.
        kolven::ui::installShellNavigationItems();
        QCursor::setPos(m_cursor);
    }

    // A panel form opened from the page shown: the page dims under its scrim, and the sidebar
    // lies under its barrier.
    void openForm()
    {
        // The page may not have been built, and then no form opens. An existing form makes a
        // second call do nothing, so there is at most one per shot.
        QWidget* page = m_home->builtPage(m_page);
        if (!page || m_form)
            return;
        m_form = std::make_unique<kolven::ui::XBoardDesktopForm>(
            page,
            [](QWidget* c) -> QWidget* {
                // The box is a child of the widget the form passes in, and the label a child of
                // the box, so the form's content is freed along with it.
                auto* box = new QWidget(c);
                auto* column = new QVBoxLayout(box);
                column->setContentsMargins(24, 24, 24, 24);
                column->addWidget(new vantor_ui::TextLabel(kolven::l10n::pageLabel(PageLabel::xboardShop),
                                                           vantor_ui::TextStyle{}, box));
                // The stretch keeps the label at the top of the form instead of centred in its
                // height.
                column->addStretch(1);
                return box;
            },
            false, 360);
        (void)m_form->show();
    }

private:
    // Members are destroyed in reverse order, so being first keeps the container alive until the
    // form and the other members are gone.
    std::unique_ptr<kolven::reactive::ProviderContainer> m_container;
    QPoint m_cursor;
    kolven::ui::HomePage* m_home = nullptr;
    PageLabel m_page = PageLabel::dashboard;
    std::unique_ptr<kolven::ui::XBoardDesktopForm> m_form;
};

std::vector<QString> shellHomeCutsAllowed()
{
    // The list starts from the dashboard's keys and adds the support entry's label, which is there
    // because the shot registers such an entry. It is used for all four pages, not just the
    // dashboard.
    std::vector<QString> keys = gallery::dashboardCutsAllowed();
    keys.push_back(QStringLiteral("xboardSupport"));
    return keys;
}

const gallery::Registrar shellHomeRegistrar([] {
    const struct {
        PageLabel page;
        const char* id;
        const char* title;
    } pages[] = {
        {PageLabel::dashboard, "shell-home-dashboard", "Home: dashboard"},
        {PageLabel::proxies, "shell-home-proxies", "Home: node list"},
        {PageLabel::xboardShop, "shell-home-shop", "Home: shop"},
        {PageLabel::xboardAccount, "shell-home-account", "Home: account"},
    };
    for (const auto& page : pages) {
        // The label is copied out of the array entry, so the stored make function holds a plain
        // value and not a reference to this local array.
        const PageLabel label = page.page;
        // The dashboard alone is rendered in every language; the flag is false for the other three
        // pages. The floating bar is switched on here, and the bottom bar has an entry of its own
        // below.
        gallery::add({.page = QStringLiteral("Shell"),
                      .id = QString::fromLatin1(page.id),
                      .title = QString::fromLatin1(page.title),
                      .size = {1280, 800},
                      .make = [label](const gallery::Shot& shot) { return new ShellHomeShot(label, true, shot.size); },
                      .variants = {{QStringLiteral("mobile"), {420, 800}}, {QStringLiteral("mobile-narrow"), {390, 800}}},
                      .fullBleed = true,
                      .everyLanguage = label == PageLabel::dashboard,
                      // The rail's labels end in an ellipsis with the whole label as tooltip.
                      .cutsAllowed = shellHomeCutsAllowed()});
    }
    gallery::add({.page = QStringLiteral("Shell"),
                  .id = QStringLiteral("shell-home-form"),
                  .title = QStringLiteral("Home: a panel form open, the sidebar under its barrier"),
                  .size = {1280, 800},
                  .make = [](const gallery::Shot& shot) { return new ShellHomeShot(PageLabel::dashboard, true, shot.size); },
                  .applyState = [](QWidget* w, const gallery::Shot&) {
                      // The form waits for this step because it needs the built dashboard page,
                      // which does not exist before make has returned. If the widget is not a
                      // ShellHomeShot, the cast gives null and nothing happens.
                      if (auto* shot = dynamic_cast<ShellHomeShot*>(w))
                          shot->openForm();
                  },
                  .fullBleed = true});
    // Passing false turns the floating navigation bar off, which brings up the bottom bar at these
    // phone widths.
    gallery::add({.page = QStringLiteral("Shell"),
                  .id = QStringLiteral("shell-home-bottom-bar"),
                  .title = QStringLiteral("Home: mobile with the bottom bar"),
                  .size = {420, 800},
                  .make = [](const gallery::Shot& shot) { return new ShellHomeShot(PageLabel::proxies, false, shot.size); },
                  .variants = {{QStringLiteral("narrow"), {390, 800}}},
                  .fullBleed = true});

    gallery::add({.page = QStringLiteral("Shell"),
                  .id = QStringLiteral("shell-qr-code"),
                  .title = QStringLiteral("QR code view and its too-long fallback"),
                  .size = {560, 300},
                  .make = [](const gallery::Shot&) -> QWidget* {
                      auto* row = new QWidget;
                      auto* layout = new QHBoxLayout(row);
                      layout->setSpacing(24);
                      // The second link is 36 characters plus 2400 digits, 2436 in all. It is
                      // there to reach the fallback for texts that are too long, next to a short
                      // link that gives a normal code.
                      for (const QString& text :
                           {QStringLiteral("https://example.com/invite?code=KOLVEN-2026"),
                            QStringLiteral("https://example.com/subscribe?token=") + QString(2400, QLatin1Char('7'))}) {
                          auto* view = new kolven::ui::QrCodeView(text, 240);
                          // The fixed size keeps the layout from stretching the views, so the code
                          // and the fallback are compared at equal size. Two views and the gap
                          // take 240 + 24 + 240 = 504 of the 560 pixels.
                          view->setFixedSize(240, 240);
                          layout->addWidget(view);
                      }
                      return row;
                  }});

    gallery::add({.page = QStringLiteral("Shell"),
                  .id = QStringLiteral("shell-target-icons"),
                  .title = QStringLiteral("Target icons: monograms, placeholder, inline image"),
                  .size = {360, 80},
                  .make = [](const gallery::Shot&) -> QWidget* {
                      auto* row = new QWidget;
                      auto* layout = new QHBoxLayout(row);
                      layout->setSpacing(16);
                      // The names cover different starts for a monogram: an emoji before a word, a
                      // lower-case word, a digit, and a flag alone. The flag is one visible sign
                      // made of two code points, so taking just the first one would split it.
                      for (const QString& name : {QStringLiteral("\U0001F680 Tokyo"), QStringLiteral("auto"),
                                                  QStringLiteral("1st relay"), QStringLiteral("\U0001F1EF\U0001F1F5")}) {
                          auto* icon = new kolven::ui::GroupMonogram(name);
                          icon->setFixedSize(32, 32);
                          layout->addWidget(icon);
                      }
                      auto* placeholder = new kolven::ui::CommonTargetIcon(QString());
                      placeholder->setFixedSize(32, 32);
                      layout->addWidget(placeholder);
                      // Five icons of 32 with four gaps of 16 take 224 of the 360 pixels. The
                      // stretch collects the rest at the end, so the icons stay together on the
                      // left.
                      layout->addStretch();
                      return row;
                  }});
});

} // namespace
