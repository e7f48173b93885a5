/*
 * Shows the icon picker page: a card for the current icon, a bar of sources and a grid of tiles,
 * or grouped results while a search is active. Icon sets, the recent history, the chosen source
 * and the query each change a member and then call rebuild(), which builds the whole content anew
 * and swaps it in. Sources are computed once both the history and the set matches are present.
 * Large sets are scored on a worker, whose answer leads to another rebuild. Picking, removing or
 * typing an address ends in choose(), which reports the address and closes the page.
 */
#include "views/custom/icon_picker_view.h"

#include "l10n/app_localizations.h"
#include "platform/runtime/error.h"
#include "providers/icon_history.h"
#include "ui/dialogs.h"
#include "ui/display_pieces.h"
#include "ui/forms/entry_button.h"
#include "ui/list_item.h"
#include "ui/scaffold.h"
#include "ui/target_icon.h"
#include "platform/runtime/common_print.h"
#include "util/search_query.h"
#include "util/string_extension.h"
#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/surfaces/glyph_paint.h"
#include "vantor_ui/lists/list_header.h"
#include "vantor_ui/lists/sectioned_list.h"
#include "vantor_ui/surfaces/chips.h"
#include "vantor_ui/surfaces/null_status.h"
#include "vantor_ui/surfaces/press_surface.h"
#include "vantor_ui/surfaces/text_label.h"
#include "vantor_ui/surfaces/tooltip.h"
#include "views/custom/custom_glyphs.h"
#include "views/custom/custom_pages.h"
#include "views/profiles/profiles_glyphs.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kolven::views::custom {

using models::IconSetIcon;

namespace {

constexpr int kTileMaxWidth = 88;
constexpr int kTileGap = 8;
constexpr int kSquare = 56;
constexpr int kIconSide = 40;
constexpr int kBadge = 22;
constexpr int kBadgeOutside = 4;
constexpr int kLabelGap = 6;

const vantor_ui::Illustration& iconsIllustration()
{
    static const vantor_ui::GlyphIllustration i(groupGlyph());
    return i;
}

// A target icon held at one size: rows and cells lay it out by its size hint.
class SizedIcon final : public QWidget {
public:
    SizedIcon(const QString& icon, int side) : m_side(side), m_icon(new ui::CommonTargetIcon(icon, nullptr, this))
    {
        setFixedSize(side, side);
    }
    // A plain widget without a layout has no valid size hint, so the side is given explicitly.
    [[nodiscard]] QSize sizeHint() const override { return {m_side, m_side}; }

protected:
    // The picture is in no layout, so it has to be fitted by hand.
    void resizeEvent(QResizeEvent*) override { m_icon->setGeometry(rect()); }

private:
    int m_side;
    ui::CommonTargetIcon* m_icon;
};

// One icon of the grid: its picture on a raised square, a check over the corner for the current
// one, and its label below.
class IconTile final : public vantor_ui::KitWidget {
public:
    IconTile(const IconSetIcon& icon, bool current, std::function<void()> onTap, std::function<void()> onLongPress)
        : m_onLongPress(std::move(onLongPress))
    {
        const QString label = iconLabelOf(icon);
        setAccessibleName(label);
        vantor_ui::Tooltip::set(this, label);
        auto* picture = new SizedIcon(icon.url, kIconSide);
        // The wrapper can be stretched over the square while its layout keeps the picture at 40,
        // leaving 8 on each side of the 56.
        auto* centre = new QWidget;
        auto* centred = new QHBoxLayout(centre);
        centred->setContentsMargins(0, 0, 0, 0);
        centred->addWidget(picture, 0, Qt::AlignCenter);
        vantor_ui::PressSurface::Args args;
        args.shape = vantor_ui::AppShape::all(16);
        args.onPressed = std::move(onTap);
        args.childFills = true;
        m_surface = new vantor_ui::PressSurface(std::move(args), centre, this);
        m_label = new vantor_ui::TextLabel(label, {}, this);
        m_label->setRole(vantor_ui::AppTextStyle::footnote);
        m_label->setColorRole([](const vantor_ui::ColorScheme& s) { return s.onSurfaceVariant; });
        m_label->setAlignment(Qt::AlignHCenter);
        m_label->setMaxLines(1);
        // Other tiles keep a null badge, which resizeEvent() checks for.
        if (current)
            m_badge = new vantor_ui::SelectionBadge(kBadge, vantor_ui::Marks::check(), false, this);
    }

    // The square, the gap and one line of the label as it lays itself out.
    [[nodiscard]] int naturalHeight() const { return kSquare + kLabelGap + m_label->sizeHint().height(); }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        // In a tile 88 wide the square runs from 16 to 72. The badge then starts at 16 + 56 + 4 -
        // 22 = 54 and ends at 76, 4 beyond the square.
        const int left = (width() - kSquare) / 2;
        m_surface->setGeometry(left, 0, kSquare, kSquare);
        m_label->setGeometry(0, kSquare + kLabelGap, width(), height() - kSquare - kLabelGap);
        if (m_badge) {
            // Over the square's top right corner, reaching out beside it (the tile has no room above).
            m_badge->setGeometry(left + kSquare + kBadgeOutside - kBadge, 0, kBadge, kBadge);
            m_badge->raise();
        }
    }

    void contextMenuEvent(QContextMenuEvent* e) override
    {
        if (!m_onLongPress)
            return;
        e->accept();
        m_onLongPress();
    }

    void showEvent(QShowEvent* e) override
    {
        // The fill depends on the surfaces around the tile. The tile is constructed without a
        // parent, so the colour is worked out when it is shown, not in the constructor.
        restyle();
        KitWidget::showEvent(e);
    }

    void scopeChanged(const QByteArray& key) override
    {
        KitWidget::scopeChanged(key);
        restyle();
    }

private:
    void restyle()
    {
        vantor_ui::PressSurface::Args args = m_surface->args();
        const vantor_ui::Color fill = vantor_ui::colorOf(vantor_ui::SurfaceScope::raisedOf(this), scheme());
        // A show or scope change that leaves the colour as it was ends here, without resetting the
        // surface.
        if (args.color == fill)
            return;
        args.color = fill;
        m_surface->setArgs(std::move(args));
    }

    // Empty in grids that offer no such action; contextMenuEvent() then returns early.
    std::function<void()> m_onLongPress;
    vantor_ui::PressSurface* m_surface = nullptr;
    vantor_ui::TextLabel* m_label = nullptr;
    QWidget* m_badge = nullptr;
};

} // namespace

// ---- the grid ------------------------------------------------------------------------------

IconGrid::IconGrid(const std::vector<IconSetIcon>& icons, const QString& current,
                   std::function<void(const IconSetIcon&)> onTap, std::function<void(const IconSetIcon&)> onLongPress,
                   QWidget* parent)
    : KitWidget(parent)
{
    setObjectName(QStringLiteral("icon-grid"));
    m_tiles.reserve(icons.size());
    for (const IconSetIcon& icon : icons) {
        std::function<void()> press;
        // Wrapped only when there is a handler. A lambda around an empty function would itself
        // test as present, and calling it would throw.
        if (onLongPress)
            press = [onLongPress, icon] { onLongPress(icon); };
        // The callbacks hold copies of the icon, because the list passed in may be gone by the
        // time of a tap. With no current icon, no tile gets a badge, not even one with an empty
        // address.
        m_tiles.push_back(new IconTile(icon, !current.isEmpty() && icon.url == current, [onTap, icon] { onTap(icon); },
                                       std::move(press)));
        m_tiles.back()->setParent(this);
        // The tallest tile sets the height of all rows, so the grid's height follows from the row
        // count alone. With a label 16 high a tile takes 56 + 6 + 16 = 78.
        m_tileHeight = std::max(m_tileHeight, static_cast<IconTile*>(m_tiles.back())->naturalHeight());
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag layouts would not ask heightForWidth(), and the grid would not grow as its
    // columns get fewer.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int IconGrid::columnsFor(int width) const
{
    // As few columns as keep every tile at most 88 wide.
    int columns = 1;
    // At a width of 400, four columns give (400 - 24) / 4 = 94, which is too wide; five give (400
    // - 32) / 5 = 73, so the loop stops at 5. A width of 0 stops at one column, so callers can
    // divide by the result.
    while ((width - (columns - 1) * kTileGap) / columns > kTileMaxWidth)
        ++columns;
    return columns;
}

int IconGrid::heightForWidth(int width) const
{
    // With no rows the formula below would give -8, one gap too few.
    if (m_tiles.empty())
        return 0;
    const int columns = columnsFor(width);
    // Rounds up: 11 tiles in 5 columns give (11 + 4) / 5 = 3 rows.
    const int rows = int((m_tiles.size() + std::size_t(columns) - 1) / std::size_t(columns));
    return rows * m_tileHeight + (rows - 1) * kTileGap;
}

QSize IconGrid::sizeHint() const
{
    // Five tiles of full width, 440 + 32 = 472, for which columnsFor() gives 5 again.
    const int width = 5 * kTileMaxWidth + 4 * kTileGap;
    return {width, heightForWidth(width)};
}

void IconGrid::resizeEvent(QResizeEvent*)
{
    const int columns = columnsFor(width());
    // Kept as a fraction so that rounding does not add up across a row. At 400 with five columns
    // the tile is 73.6 and the step 81.6, so tiles start at 0, 81, 163, 244 and 326. Must use the
    // same column count as heightForWidth(), or the last row would not fit.
    const double tileWidth = double(width() - (columns - 1) * kTileGap) / columns;
    for (std::size_t i = 0; i < m_tiles.size(); ++i) {
        const int column = int(i % std::size_t(columns));
        const int row = int(i / std::size_t(columns));
        m_tiles[i]->setGeometry(int(column * (tileWidth + kTileGap)), row * (m_tileHeight + kTileGap), int(tileWidth),
                                m_tileHeight);
    }
}

// ---- the page ------------------------------------------------------------------------------

IconPickerView::IconPickerView(reactive::ProviderContainer& container, std::optional<QString> value, QString name,
                               std::function<void(const QString&)> onPicked, QWidget* parent)
    : KitWidget(parent)
    , m_container(container)
    , m_value(value.value_or(QString()))
    , m_name(std::move(name))
    , m_onPicked(std::move(onPicked))
    , m_scoring([](std::pair<QStringList, QString> in) { return models::matchIconNames(in.first, in.second); },
                [this](std::vector<models::IconNameMatch> matches) {
                    if (!m_matchedSets)
                        return;
                    // The worker was given names alone. Its matches are joined to the icons of
                    // m_matchedSets, the copy those names were taken from, and not to m_sets.
                    m_setMatches = models::iconsScoredBy(allSetIcons(*m_matchedSets), matches);
                    rebuild();
                })
{
    setObjectName(QStringLiteral("icon-picker"));
    const auto l10n = l10n::currentAppLocalizations();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QScrollArea* scroll = pageBody(m_column);
    ui::Scaffold::Args args;
    args.title = l10n.icon();
    args.body = scroll;
    args.actions = {{.glyph = &profiles::linkGlyph(), .onPressed = [this] { (void)enterAddress(); }, .tooltip = l10n.iconUrl()}};
    args.searchState = ui::AppBarSearchState{.onSearch = [this](const QString& text) { search(text); }};
    layout->addWidget(new ui::Scaffold(std::move(args), this));

    container.listen(this, providers::iconSetsProvider, refreshSoon(this, [this] { refresh(); }));
    // Fills the page from what the provider holds now; the listener above covers later changes.
    // Both this and loadRecent() end in rebuild(), so the body and scaffold are set up first.
    refresh();
    (void)loadRecent();
}

std::optional<QString> IconPickerView::shownSourceKey() const
{
    // The chosen source can vanish when the sets change. The page then falls back to the initial
    // one, but m_chosen is kept, so the choice applies again if its source returns.
    if (m_chosen)
        for (const IconSource& s : m_sources)
            if (s.key == *m_chosen)
                return m_chosen;
    return initialIconSourceKey(m_sources, m_value);
}

QCoro::Task<void> IconPickerView::loadRecent()
{
    QStringList recent;
    try {
        recent = co_await m_scope.guard(providers::recentIconUrls(m_container));
    } catch (const runtime::TaskDropped&) {
        // Has to come before the catch-all, which would swallow it and let the function go on to
        // write m_recent and rebuild.
        throw;
    } catch (...) {
        // The sets still show without the history.
        runtime::logWarning(QStringLiteral("icon history error %1").arg(runtime::errorText(std::current_exception())));
    }
    // After an error this stores an empty list, not none. rebuild() waits for m_recent to hold
    // something, so the sources can still appear.
    m_recent = std::move(recent);
    rebuild();
}

void IconPickerView::refresh()
{
    const auto value = m_container.read(providers::iconSetsProvider);
    // A provider without a value yet counts as having no sets.
    m_sets = value.valueOrNull() ? *value.valueOrNull() : std::vector<models::IconSet>{};
    // Unchanged sets are not scored again. On the first call m_matchedSets is none, so even an
    // empty list passes and gives m_setMatches a value.
    if (!m_matchedSets || *m_matchedSets != m_sets) {
        m_matchedSets = m_sets;
        const std::vector<IconSetIcon> icons = allSetIcons(m_sets);
        if (icons.size() < kIconWorkerThreshold) {
            // A run still under way belongs to earlier sets; its late answer would replace the
            // matches computed here.
            m_scoring.cancel();
            m_setMatches = models::iconsScoreFor(icons, m_name);
        } else {
            // Until the worker answers the previous matches stay (none the first time).
            QStringList names;
            names.reserve(qsizetype(icons.size()));
            for (const IconSetIcon& i : icons)
                names << i.name;
            m_scoring.run({names, m_name});
        }
    }
    rebuild();
}

void IconPickerView::choose(const QString& address)
{
    // An empty address means the icon was removed. Closing comes last, as the page should not be
    // used after it.
    if (m_onPicked)
        m_onPicked(address);
    closePageOf(this);
}

void IconPickerView::chooseSource(const QString& key)
{
    m_chosen = key;
    rebuild();
}

void IconPickerView::search(const QString& text)
{
    m_query = text;
    rebuild();
}

QCoro::Task<void> IconPickerView::enterAddress()
{
    const auto l10n = l10n::currentAppLocalizations();
    // An inline image is not offered for editing; the field then starts empty.
    const QString prefill = util::isUrl(m_value) ? m_value : QString();
    const auto text = co_await m_scope.guard(ui::Dialogs::instance().showUrlInput(
        l10n.iconUrl(), [](const QString& t) { return util::isUrl(t.trimmed()); }, prefill));
    // The check accepts an address with blanks around it, so they are trimmed again here. Without
    // a text the current icon stays.
    if (text)
        choose(text->trimmed());
}

QCoro::Task<void> IconPickerView::forgetRecent(IconSetIcon icon)
{
    // Suggested also holds icons that come from the sets. Those are not in the history, so there
    // is nothing to forget, nor is there before the history has loaded.
    if (!m_recent || !m_recent->contains(icon.url))
        co_return;
    const auto l10n = l10n::currentAppLocalizations();
    const auto confirmed = co_await m_scope.guard(ui::Dialogs::instance().showMessage(
        l10n.deleteIconTip(iconLabelOf(icon)),
        {.title = l10n.tip(), .confirmText = l10n.delete_(), .destructive = true}));
    // No answer and a refusal both leave the history alone.
    if (!confirmed || !*confirmed)
        co_return;
    co_await m_scope.guard(providers::forgetRecentIcon(m_container, icon.url));
    // Mirrors the removal in the page's own copy, so the history need not be read again. The icon
    // can still show under Suggested if a set offers it and its name matches.
    if (m_recent)
        m_recent->removeAll(icon.url);
    rebuild();
}

QWidget* IconPickerView::currentCard()
{
    const auto l10n = l10n::currentAppLocalizations();
    const IconDescription d = describeIcon(m_value, m_sets);
    auto* picture = new SizedIcon(m_value, kIconSide);
    // Removing goes through choose() with an empty address, so it closes the page just as a pick
    // does.
    auto* remove = new ui::EntryButton([this] { choose(QString()); }, false);
    remove->setAccessibleName(l10n.remove());
    QWidget* row = ui::ListItem::plain(
        {.leading = picture, .title = d.title, .subtitle = d.subtitle.value_or(QString()), .trailing = remove, .grouped = true});
    QWidget* card = vantor_ui::generateGroup({row});
    card->setObjectName(QStringLiteral("icon-current"));
    return card;
}

void IconPickerView::rebuild()
{
    const auto l10n = l10n::currentAppLocalizations();
    // Until both parts have arrived, the sources from the last complete pass stay in place.
    if (m_recent && m_setMatches)
        m_sources = iconSourcesOf(m_sets, *m_recent, *m_setMatches, m_name);
    auto* content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    if (!m_value.isEmpty())
        column->addWidget(currentCard());

    const auto pick = [this](const IconSetIcon& icon) { choose(icon.url); };
    // Passed on for Suggested alone, where recent icons are listed. Other grids get the empty
    // function, which leaves their tiles without the action.
    const std::function<void(const IconSetIcon&)> forget = [this](const IconSetIcon& icon) { (void)forgetRecent(icon); };
    const std::function<void(const IconSetIcon&)> none;
    // Goes by the parsed terms, not the raw text, so a query that yields no terms shows the normal
    // page.
    const bool searching = !util::SearchQuery(m_query).terms().isEmpty();
    const std::optional<QString> shown = shownSourceKey();
    if (searching) {
        // Searches all sources, whatever source is chosen in the bar.
        const std::vector<IconSource> found = searchIconSources(m_sources, m_query);
        if (found.empty())
            column->addWidget(new vantor_ui::NullStatus(vantor_ui::searchIllustration(), l10n.noSearchResults()), 1);
        for (const IconSource& s : found) {
            column->addWidget(new vantor_ui::ListHeader(s.title));
            column->addWidget(new IconGrid(s.icons, m_value, pick, s.key == kSuggestedSourceKey ? forget : none));
        }
    } else if (!shown && !loading()) {
        // shown is none when there are no sources. While loading() holds, neither this tip nor the
        // bar appears, so the page does not claim to be empty too early.
        column->addWidget(new vantor_ui::NullStatus(iconsIllustration(), l10n.iconSetsEmptyTip()), 1);
    } else if (shown && !loading()) {
        auto* bar = new QScrollArea;
        bar->setObjectName(QStringLiteral("icon-sources"));
        bar->setFrameShape(QFrame::NoFrame);
        bar->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        bar->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        bar->viewport()->setAutoFillBackground(false);
        auto* cards = new QWidget;
        cards->setAttribute(Qt::WA_TranslucentBackground);
        auto* row = new QHBoxLayout(cards);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        // Points into m_sources, which stays unchanged until the grid below has copied what it
        // needs.
        const IconSource* source = nullptr;
        for (const IconSource& s : m_sources) {
            if (s.key == *shown)
                source = &s;
            // The key is captured by value, since a later rebuild replaces m_sources.
            auto* card = new ui::SettingTextCard(s.title, s.key == *shown, [this, key = s.key] { chooseSource(key); });
            card->setAccessibleName(s.title);
            row->addWidget(card);
        }
        row->addStretch(1);
        bar->setWidget(cards);
        // Has to follow setWidget(), which turns the background fill on for the widget it is
        // given.
        cards->setAutoFillBackground(false);
        bar->setWidgetResizable(true);
        // The bar takes the height of its cards; a scroll area's own hint would not follow them
        // that closely.
        bar->setFixedHeight(cards->sizeHint().height());
        column->addWidget(bar);
        if (source)
            column->addWidget(new IconGrid(source->icons, m_value, pick, source->key == kSuggestedSourceKey ? forget : none));
    }
    // Takes up the spare height so the rows stay at the top.
    column->addStretch(1);
    // The new content is swapped in once it is complete, so every path above ends in the same
    // replacement.
    replaceRows(m_column, m_content, content);
}

} // namespace kolven::views::custom
