#include "views/xboard/xboard_pieces.h"

#include "l10n/app_localizations.h"
#include "l10n/intl.h"
#include "l10n/l10n_labels.h"
#include "platform/runtime/scheduler.h"
#include "providers/settings_state.h"
#include "ui/bar_bottom.h"
#include "vantor_ui/surfaces/scroll_area.h"
#include "views/dashboard/dashboard_glyphs.h"
#include "views/xboard/xboard_texts.h"
#include "vantor_ui/controls/button.h"
#include "vantor_ui/routes/popup.h"
#include "vantor_ui/routes/popup_menu.h"
#include "vantor_ui/surfaces/card.h"
#include "vantor_ui/surfaces/text_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kolven::views::xboard {

std::int64_t nowMs()
{
    return runtime::Scheduler::instance().wallClockMs();
}

vantor_ui::TextLabel* textLine(QWidget* parent, vantor_ui::AppTextStyle role, bool emphasized, int lines, bool muted)
{
    auto* label = new vantor_ui::TextLabel(QString(), {}, parent);
    label->setRole(role, emphasized);
    label->setMaxLines(lines);
    if (muted)
        label->setColorRole([](const vantor_ui::ColorScheme& s) { return s.onSurfaceVariant; });
    return label;
}

QVBoxLayout* cardColumn(QWidget* parent, QVBoxLayout* into, const QString& name, bool selected,
                        std::function<void()> onPressed)
{
    auto* inner = new QWidget;
    inner->setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* card = new vantor_ui::Card({.inert = !onPressed, .selected = selected, .onPressed = std::move(onPressed),
                                      .padding = QMarginsF(20, 16, 20, 16)},
                                     inner, parent);
    card->setObjectName(name);
    // A card is as tall as its content at the width it gets: when the page runs taller than the
    // window it scrolls rather than squeezing the card below its rows (the surface's own minimum
    // ignores them). A fixed height would hold it at its one-line height when its texts wrap.
    card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    into->addWidget(card);
    return column;
}

QScrollArea* centredColumn(QVBoxLayout*& column)
{
    auto* content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    column = new QVBoxLayout(content);
    column->setContentsMargins(16, 0, 16, 24);
    ui::padBelowBar(content, column, 4);
    column->setSpacing(12);
    content->setMaximumWidth(kXBoardColumnWidth + 32);
    auto* holder = new QWidget;
    holder->setAttribute(Qt::WA_TranslucentBackground);
    auto* centre = new QHBoxLayout(holder);
    centre->setContentsMargins(0, 0, 0, 0);
    // The sides take only what the column leaves once it is at its widest: their share of the
    // stretch is too small to count before.
    centre->addStretch(1);
    centre->addWidget(content, 100000);
    centre->addStretch(1);
    QScrollArea* scroll = vantor_ui::makeScrollArea();
    scroll->setWidget(holder);
    // The scroll area fills its widget with the window colour; the page's own surface shows instead.
    holder->setAutoFillBackground(false);
    scroll->setWidgetResizable(true);
    return scroll;
}

void addToPage(QWidget* page, QWidget* child)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(child);
}

vantor_ui::FilledButton* xboardMainButton(const QString& label, std::function<void()> onPressed, const char* name,
                                          QWidget* parent)
{
    auto* button = new vantor_ui::FilledButton({.label = label, .onPressed = std::move(onPressed)}, parent);
    button->setObjectName(QLatin1String(name));
    button->setMinimumHeight(48);
    return button;
}

namespace {

// Passes a content's layout change on to the surface around it, which has no layout of its own.
class GeometryRelay final : public QObject {
public:
    GeometryRelay(QWidget* surface, QObject* parent) : QObject(parent), m_surface(surface) { }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest)
            m_surface->updateGeometry();
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_surface;
};

} // namespace

XBoardErrorBanner makeErrorBanner(QWidget* parent)
{
    auto* inner = new QWidget;
    inner->setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* label = new vantor_ui::TextLabel(QString(), {}, inner);
    label->setRole(vantor_ui::AppTextStyle::subheadline);
    label->setColorRole([](const vantor_ui::ColorScheme& s) { return s.onErrorContainer; });
    label->setMaxLines(6);
    row->addWidget(label, 1);
    auto* actions = new QWidget(inner);
    actions->setAttribute(Qt::WA_TranslucentBackground);
    auto* actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    row->addWidget(actions);
    actions->hide();
    auto* box = new vantor_ui::Card({.inert = true, .danger = true, .padding = QMarginsF(16, 12, 12, 12)}, inner, parent);
    box->setObjectName(QStringLiteral("xboard-error-banner"));
    // A new message can wrap to more lines: the card's own height follows, not only its content's.
    inner->installEventFilter(new GeometryRelay(box, inner));
    box->hide();
    return {box, label, actions};
}

QWidget* makeLanguageMenu(reactive::ProviderContainer& container, QWidget* parent)
{
    const auto& locales = l10n::supportedLocales();
    const std::optional<QString> setting = container.read(providers::appSettingProvider).locale;
    const std::optional<l10n::Locale> chosen = l10n::getLocaleForString(setting);
    const auto t = textsOf(parent);
    // The button names the language in effect: the chosen one, else the loaded one.
    QString shown = t.defaultText();
    if (chosen)
        shown = l10n::localeLabel(*chosen);
    else if (l10n::AppLocalizations::current()) {
        // The loaded one as the supported locale it came from (its region where two share a
        // language); a system locale outside the list keeps "Default".
        const QString loaded = l10n::intl::defaultLocale();
        const QString language = l10n::intl::shortLocale(loaded);
        const QString region = loaded.section(QLatin1Char('_'), 1, 1);
        const l10n::Locale* match = nullptr;
        for (const auto& locale : locales) {
            if (locale.languageCode() != language)
                continue;
            if (!match || locale.countryCode() == region)
                match = &locale;
        }
        if (match)
            shown = l10n::localeLabel(*match);
    }
    reactive::ProviderContainer* c = &container;
    auto* anchor = new vantor_ui::PopupAnchor(
        [shown, tooltip = t.language()](std::function<void()> open) -> QWidget* {
            auto* button = new vantor_ui::TextButton({.label = shown, .icon = &dashboard::DashboardGlyphs::globe(), .onPressed = open});
            button->setTooltip(tooltip);
            button->setObjectName(QStringLiteral("auth-language"));
            button->setAccessibleName(tooltip);
            return button;
        },
        [c, chosen, &locales, defaultText = t.defaultText()](QWidget*) -> QWidget* {
            const auto pick = [c](std::optional<QString> value) {
                c->read(providers::appSettingProvider.notifier())->update([value](models::AppSettingProps a) {
                    a.locale = value;
                    return a;
                });
            };
            std::vector<vantor_ui::PopupMenuItemRef> items;
            items.push_back(vantor_ui::PopupMenuItem::make(
                {.label = defaultText, .onPressed = [pick] { pick(std::nullopt); }, .checked = !chosen}));
            for (const l10n::Locale& locale : locales) {
                const QString text = locale.toString();
                items.push_back(vantor_ui::PopupMenuItem::make(
                    {.label = l10n::localeLabel(locale), .onPressed = [pick, text] { pick(text); }, .checked = chosen == locale}));
            }
            return new vantor_ui::PopupMenu(std::move(items));
        },
        vantor_ui::PopupPlacement::overAnchorEnd, false, parent);
    return anchor;
}

} // namespace kolven::views::xboard
