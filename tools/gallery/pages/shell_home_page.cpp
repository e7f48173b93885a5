#include "gallery.h"

#include "providers/runtime_state.h"
#include "providers/settings_state.h"
#include "ui/home_page.h"
#include "ui/qr_code_view.h"
#include "ui/shell_pages.h"
#include "ui/target_icon.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <memory>

namespace {

using kolven::l10n::PageLabel;

// A home page over its own state container, showing one page of the navigation.
class ShellHomeShot final : public QWidget {
public:
    ShellHomeShot(PageLabel page, bool floating)
        : m_container(std::make_unique<kolven::reactive::ProviderContainer>())
        , m_cursor(QCursor::pos())
    {
        // The pointer of the offscreen screen rests at its corner, over the sidebar's toggle:
        // a resting home shows no hover tooltip.
        QCursor::setPos(-10000, -10000);
        kolven::ui::installShellNavigationItems();
        auto settings = m_container->read(kolven::providers::appSettingProvider);
        settings.floatingNavigationBar = floating;
        m_container->read(kolven::providers::appSettingProvider.notifier())->setState(settings);
        m_container->read(kolven::providers::currentPageLabelProvider.notifier())->setState(page);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_home = new kolven::ui::HomePage(*m_container, this);
        layout->addWidget(m_home);
    }
    ~ShellHomeShot() override
    {
        delete m_home;
        QCursor::setPos(m_cursor);
    }

private:
    std::unique_ptr<kolven::reactive::ProviderContainer> m_container;
    QPoint m_cursor;
    kolven::ui::HomePage* m_home = nullptr;
};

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
        const PageLabel label = page.page;
        gallery::add({.page = QStringLiteral("Shell"),
                      .id = QString::fromLatin1(page.id),
                      .title = QString::fromLatin1(page.title),
                      .size = {1280, 800},
                      .make = [label](const gallery::Shot&) { return new ShellHomeShot(label, true); },
                      .variants = {{QStringLiteral("mobile"), {420, 800}}},
                      .fullBleed = true});
    }
    gallery::add({.page = QStringLiteral("Shell"),
                  .id = QStringLiteral("shell-home-bottom-bar"),
                  .title = QStringLiteral("Home: mobile with the bottom bar"),
                  .size = {420, 800},
                  .make = [](const gallery::Shot&) { return new ShellHomeShot(PageLabel::proxies, false); },
                  .fullBleed = true});

    gallery::add({.page = QStringLiteral("Shell"),
                  .id = QStringLiteral("shell-qr-code"),
                  .title = QStringLiteral("QR code view and its too-long fallback"),
                  .size = {560, 300},
                  .make = [](const gallery::Shot&) -> QWidget* {
                      auto* row = new QWidget;
                      auto* layout = new QHBoxLayout(row);
                      layout->setSpacing(24);
                      for (const QString& text :
                           {QStringLiteral("https://example.com/invite?code=KOLVEN-2026"),
                            QStringLiteral("https://example.com/subscribe?token=") + QString(2400, QLatin1Char('7'))}) {
                          auto* view = new kolven::ui::QrCodeView(text, 240);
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
                      for (const QString& name : {QStringLiteral("\U0001F680 Tokyo"), QStringLiteral("auto"),
                                                  QStringLiteral("1st relay"), QStringLiteral("\U0001F1EF\U0001F1F5")}) {
                          auto* icon = new kolven::ui::GroupMonogram(name);
                          icon->setFixedSize(32, 32);
                          layout->addWidget(icon);
                      }
                      auto* placeholder = new kolven::ui::CommonTargetIcon(QString());
                      placeholder->setFixedSize(32, 32);
                      layout->addWidget(placeholder);
                      layout->addStretch();
                      return row;
                  }});
});

} // namespace
