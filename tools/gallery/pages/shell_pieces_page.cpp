// Shell: configuration rows bound to settings, title chips, text cards and the logo.
#include "gallery.h"
#include "platform/runtime/wall_clock.h"

#include "providers/settings_state.h"
#include "ui/config_rows.h"
#include "ui/display_pieces.h"
#include "ui/validators.h"
#include "vantor_ui/lists/sectioned_list.h"
#include "vantor_ui/surfaces/text_label.h"
#include "vantor_ui/theme/app_text_style.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <memory>

namespace {

namespace ui = kolven::ui;
namespace providers = kolven::providers;
using kolven::l10n::AppLocalizations;
using kolven::models::AppSettingProps;
using kolven::reactive::ProviderContainer;

// Rows of every kind over their own state container, in two grouped sections.
class ShellConfigRowsStage final : public QWidget {
public:
    // The settings are seeded before the first row is created, so the rows are built over the
    // sample values.
    ShellConfigRowsStage()
        : m_container(std::make_unique<ProviderContainer>())
    {
        // This is a local copy. The changes below reach the container only through setState(),
        // which puts back the whole object, so the fields not touched here keep the values just
        // read.
        auto settings = m_container->read(providers::appSettingProvider);
        settings.locale = QStringLiteral("en");
        settings.skippedUpdateVersions = {QStringLiteral("1.4.0"), QStringLiteral("1.4.1"), QStringLiteral("1.5.0")};
        m_container->read(providers::appSettingProvider.notifier())->setState(settings);
        ProviderContainer& c = *m_container;
        // Makes a title callback that ignores the localizations and returns fixed text. It
        // captures only the pointer, so the argument must outlive the row, as a string literal
        // does.
        const auto title = [](const char* text) {
            return [text](const AppLocalizations&) { return QString::fromUtf8(text); };
        };
        const auto floating = providers::appSettingProvider.select([](const AppSettingProps& s) { return s.floatingNavigationBar; });
        const auto animation = providers::appSettingProvider.select([](const AppSettingProps& s) { return s.tabAnimation; });
        // The locale is optional, and an unset one becomes an empty string for the text row. With
        // the value seeded above the row reads "en".
        const auto language = providers::appSettingProvider.select(
            [](const AppSettingProps& s) { return s.locale.value_or(QString()); });
        // This selector ignores the settings and yields an empty string for any state, which keeps
        // the "Test URL" row in its empty look whatever the other rows change. The none selector
        // below does the same with an empty list.
        const auto empty = providers::appSettingProvider.select([](const AppSettingProps&) { return QString(); });
        const auto skipped = providers::appSettingProvider.select([](const AppSettingProps& s) { return s.skippedUpdateVersions; });
        const auto none = providers::appSettingProvider.select([](const AppSettingProps&) { return QStringList(); });
        // Shared by the six rows, because each sits inside a section made by generateSection().
        const ui::ListItemArgs grouped{.grouped = true};

        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 8, 16, 16);
        layout->setSpacing(0);
        layout->addWidget(vantor_ui::generateSection(
            {ui::configToggleItem(c, floating, title("Floating navigation bar"), {}, grouped),
             ui::configOptionsItem<kolven::models::TabAnimation>(
                 c, animation, title("Tab animation"),
                 {kolven::models::TabAnimation::slide, kolven::models::TabAnimation::fade},
                 [](const kolven::models::TabAnimation& a) {
                     // Only fade is tested, so a further value added to the options would also be
                     // labelled "Slide" until it gets its own case.
                     return a == kolven::models::TabAnimation::fade ? QStringLiteral("Fade") : QStringLiteral("Slide");
                 },
                 {}, grouped),
             ui::configTextItem(c, language, title("Language code"), {}, {.maxLength = 16}, grouped),
             ui::configTextItem(c, empty, title("Test URL"), {}, {.allowEmpty = true}, grouped)},
            QStringLiteral("Settings")));
        // The two rows show both cases of a list setting: skipped holds the three seeded versions,
        // none holds no entries.
        layout->addWidget(vantor_ui::generateSection(
            {ui::configListEditItem(c, skipped, title("Skipped versions"), {}, {}, grouped),
             ui::configListEditItem(c, none, title("Bypass domains"), {}, {}, grouped)},
            QStringLiteral("Lists"), QStringLiteral("Each list opens its editor.")));
        // Takes up the spare height, so the sections stay at the top at their natural size.
        layout->addStretch(1);
    }

private:
    std::unique_ptr<ProviderContainer> m_container;
};

// The parent serves twice: it owns the label, and the footnote style is looked up from it.
QWidget* shellPiecesCaption(const QString& text, QWidget* parent)
{
    auto* label = new vantor_ui::TextLabel(text, {}, parent);
    // Built before the page meets its theme: the text takes the ambient colour when shown.
    auto style = vantor_ui::textStyleOf(vantor_ui::AppTextStyle::footnote, parent);
    style.color.reset();
    label->setStyle(style);
    return label;
}

// Title chips at three widths, text cards and the logo at the sizes the screens use.
QWidget* shellDisplayPieces()
{
    // Returned without a parent, so the caller takes ownership. Whatever is added to its layout
    // becomes a child of the page and is deleted with it.
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(10);
    // Both dates are offsets from the runtime clock, not fixed days, so one title stays 45 days
    // before its expiry and the other 3 days past it whenever the page is built.
    const QDateTime soon = kolven::runtime::currentDateTime().addDays(45);
    const QDateTime past = kolven::runtime::currentDateTime().addDays(-3);
    // The colour is cleared for the same reason as in shellPiecesCaption(): the page has not met
    // its theme yet, and a colour fixed now could differ from the one it is shown in.
    auto headline = vantor_ui::textStyleOf(vantor_ui::AppTextStyle::headline, page);
    headline.color.reset();
    layout->addWidget(shellPiecesCaption(QStringLiteral("Title with tag and expiry"), page));
    layout->addWidget(new ui::ChipTitle(
        {.title = QStringLiteral("Home broadband"), .tag = QStringLiteral("12.4 GB"), .expiry = soon, .style = headline}));
    // Has no tag, so this title shows an expiry on its own, and one that has already passed.
    layout->addWidget(new ui::ChipTitle({.title = QStringLiteral("Office subscription"), .expiry = past, .style = headline}));
    // The wrapper row lets the title keep a fixed width while the stretch takes the rest. On the
    // 480 wide shot the side margins leave 440, of which the title gets 220.
    auto* narrow = new QWidget;
    auto* narrowRow = new QHBoxLayout(narrow);
    narrowRow->setContentsMargins(0, 0, 0, 0);
    auto* cut = new ui::ChipTitle({.title = QStringLiteral("A subscription with a rather long name"),
                                   .tag = QStringLiteral("Premium"),
                                   .expiry = soon,
                                   .style = headline});
    // This limit is what makes the long name, the tag and the expiry compete for room. Widening it
    // enough would make the caption above untrue.
    cut->setFixedWidth(220);
    narrowRow->addWidget(cut);
    narrowRow->addStretch(1);
    layout->addWidget(shellPiecesCaption(QStringLiteral("Narrow: the expiry gives way, the tag stays"), page));
    layout->addWidget(narrow);

    layout->addSpacing(6);
    layout->addWidget(shellPiecesCaption(QStringLiteral("Text cards"), page));
    auto* cards = new QWidget;
    auto* cardRow = new QHBoxLayout(cards);
    cardRow->setContentsMargins(0, 0, 0, 0);
    cardRow->setSpacing(8);
    // The flag is true on the first card only, so the row shows both looks side by side. The
    // callbacks are empty, so a tap leaves the flags as they are.
    cardRow->addWidget(new ui::SettingTextCard(QStringLiteral("Material"), true, [] {}));
    cardRow->addWidget(new ui::SettingTextCard(QStringLiteral("Cupertino"), false, [] {}));
    cardRow->addWidget(new ui::SettingTextCard(QStringLiteral("Brands"), false, [] {}));
    cardRow->addStretch(1);
    layout->addWidget(cards);

    layout->addSpacing(6);
    layout->addWidget(shellPiecesCaption(QStringLiteral("Logo at 48, 68 and 88"), page));
    auto* logos = new QWidget;
    auto* logoRow = new QHBoxLayout(logos);
    logoRow->setContentsMargins(0, 0, 0, 0);
    logoRow->setSpacing(20);
    // Bottom alignment stands the three sizes on one line. The sizes repeat those named in the
    // caption above, so change both together.
    for (double size : {48.0, 68.0, 88.0})
        logoRow->addWidget(new ui::AppLogo(size), 0, Qt::AlignBottom);
    logoRow->addStretch(1);
    layout->addWidget(logos);
    layout->addStretch(1);
    return page;
}

// Neither entry has an applyState step, because both pages are complete when make returns. The
// make callbacks ignore the shot, so the content does not depend on its size or brightness.
const gallery::Registrar shellPiecesRegistrar([] {
    gallery::add({.page = QStringLiteral("Shell"),
                  .id = QStringLiteral("shell-config-rows"),
                  .title = QStringLiteral("Configuration rows bound to settings"),
                  .size = {390, 600},
                  .make = [](const gallery::Shot&) { return new ShellConfigRowsStage(); }});
    gallery::add({.page = QStringLiteral("Shell"),
                  .id = QStringLiteral("shell-display-pieces"),
                  .title = QStringLiteral("Title chips, text cards and the logo"),
                  .size = {480, 470},
                  .make = [](const gallery::Shot&) { return shellDisplayPieces(); }});
});

} // namespace
