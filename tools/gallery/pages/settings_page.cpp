// The appearance screens: the theme page (wide and narrow), the custom colour sheet in its three
// modes, the font family picker and the about page. `--locale ja` renders them in another language.
#include "gallery.h"

#include "manager/system_font_families.h"
#include "providers/global_state.h"
#include "providers/settings_state.h"
#include "views/settings/about_view.h"
#include "views/settings/appearance_palette.h"
#include "views/settings/appearance_view.h"

#include <QVBoxLayout>

#include <memory>

namespace {

using namespace kolven;

// One screen over its own state container, with a custom colour chosen so the reset shows.
class SettingsShot final : public QWidget {
public:
    // The view scope goes on and the theme is written before make builds the view, so the view
    // finds the finished state on its first read and needs no later update. Keep that order when
    // adding more sample state.
    SettingsShot(QSize size, std::function<QWidget*(reactive::ProviderContainer&, QWidget*)> make)
    {
        gallery::installViewScope(this, size);
        m_container = std::make_unique<reactive::ProviderContainer>();
        auto theme = m_container->read(providers::themeSettingProvider);
        // The colour is both added to the list and selected, so the selected value is one of the
        // list's entries. The leading FF is its alpha byte, fully opaque.
        theme.primaryColors.push_back(0xFF2E7D6B);
        theme.primaryColor = 0xFF2E7D6B;
        theme.textScale = {true, 1.15};
        m_container->read(providers::themeSettingProvider.notifier())->setState(theme);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // The view is built over a reference to this shot's container and becomes a child of this
        // widget. The pointer is kept because the destructor has to delete the view itself.
        m_view = make(*m_container, this);
        layout->addWidget(m_view);
    }
    // Members are destroyed before the QWidget base deletes its children. Without this explicit
    // delete the container would be gone while the view built over it still existed. Deleting the
    // child here also takes it out of the parent's child list, so it is not deleted twice.
    ~SettingsShot() override { delete m_view; }

private:
    std::unique_ptr<reactive::ProviderContainer> m_container;
    QWidget* m_view = nullptr;
};

const gallery::Registrar registrar([] {
    // The picker lists a fixed set of families, read at once.
    manager::systemFontFamiliesReader() = []() -> QCoro::Task<QStringList> {
        // There is no co_await ahead of the result, so the task finishes without waiting for the
        // event loop. The lambda captures nothing, so the coroutine does not depend on the lambda
        // object staying alive.
        co_return QStringList{QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu Serif"), QStringLiteral("DejaVu Sans Mono"),
                              QStringLiteral("Noto Sans CJK JP")};
    };
    // The version is filled in only when it is empty, so one set earlier stays. The global state
    // is shared by the process, and the value remains after this page's pictures are done.
    if (providers::globalState().packageInfo.version.isEmpty())
        providers::globalState().packageInfo.version = QStringLiteral("1.4.2");
    gallery::add({.page = QStringLiteral("Settings"),
                  .id = QStringLiteral("settings-theme"),
                  .title = QStringLiteral("Theme page"),
                  .size = {1280, 2400},
                  .make =
                      [](const gallery::Shot& shot) {
                          // The size is taken from the shot rather than repeated from the entry
                          // above, so the view scope follows whatever size the shot carries.
                          return new SettingsShot(shot.size, [](reactive::ProviderContainer& c, QWidget* parent) {
                              return new views::settings::ThemeView(c, parent);
                          });
                      },
                  .variants = {{QStringLiteral("narrow"), {390, 2600}}},
                  .fullBleed = true,
                  .textScales = gallery::kTextScaleEnds,
                  .everyLanguage = true});
    // Each name ends up in both the id and the title, so the names have to stay distinct: "grid"
    // gives settings-custom-color-grid.
    const std::pair<views::settings::Palette::Mode, const char*> modes[] = {
        {views::settings::Palette::Mode::grid, "grid"},
        {views::settings::Palette::Mode::spectrum, "spectrum"},
        {views::settings::Palette::Mode::sliders, "sliders"}};
    for (const auto& [mode, name] : modes) {
        gallery::add({.page = QStringLiteral("Settings"),
                      .id = QStringLiteral("settings-custom-color-") + QString::fromLatin1(name),
                      .title = QStringLiteral("Custom colour sheet: ") + QString::fromLatin1(name),
                      .size = {420, 820},
                      .make =
                          [mode](const gallery::Shot& shot) {
                              // The mode is copied into both lambdas, because make is stored in
                              // the entry and can run after this loop and its array are gone.
                              return new SettingsShot(shot.size, [mode](reactive::ProviderContainer& c, QWidget* parent) {
                                  // This is the same colour SettingsShot selects in the theme, so
                                  // the sheet and the theme behind it agree. Change the two
                                  // together.
                                  auto* sheet = new views::settings::CustomColorSheet(c, 0xFF2E7D6B, parent);
                                  // This palette() is the sheet's own and hides
                                  // QWidget::palette(), which would return a QPalette. The mode is
                                  // set once the sheet exists, since the constructor call does not
                                  // take one.
                                  sheet->palette()->setMode(mode);
                                  return sheet;
                              });
                          },
                      .variants = {{QStringLiteral("wide"), {720, 900}}},
                      .fullBleed = true});
    }
    gallery::add({.page = QStringLiteral("Settings"),
                  .id = QStringLiteral("settings-font-family"),
                  .title = QStringLiteral("Font family picker"),
                  .size = {420, 640},
                  .make =
                      [](const gallery::Shot& shot) {
                          return new SettingsShot(shot.size, [](reactive::ProviderContainer& c, QWidget* parent) {
                              // The factory takes no parent, so the sheet is attached in a second
                              // step. From setParent on, the shot owns it like the views that
                              // receive their parent in the constructor.
                              QWidget* sheet = views::settings::makeFontFamilySheet(c);
                              sheet->setParent(parent);
                              return sheet;
                          });
                      },
                  .variants = {{QStringLiteral("wide"), {720, 640}}},
                  .fullBleed = true});
    gallery::add({.page = QStringLiteral("Settings"),
                  .id = QStringLiteral("settings-about"),
                  .title = QStringLiteral("About page"),
                  .size = {1280, 800},
                  .make =
                      [](const gallery::Shot& shot) {
                          return new SettingsShot(shot.size, [](reactive::ProviderContainer& c, QWidget* parent) {
                              return new views::settings::AboutView(c, parent);
                          });
                      },
                  .variants = {{QStringLiteral("narrow"), {390, 780}}},
                  .fullBleed = true});
});

} // namespace
