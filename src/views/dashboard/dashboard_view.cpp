/*
 * Shows the stored dashboard cards as a column grid in a scroll area and swaps the grid for an
 * editor page while editing. Changes of the stored list reach showWidgets, which updates an open
 * editor, keeps the cards that stay and builds the new ones. The grid places its cards again on
 * resizes, layout requests and scope changes, and its minimum height tells the scroll area how far
 * to scroll. The grid and the editor page take turns as the scroll area's widget, so each swap has
 * to take one out before setting the other.
 */
#include "views/dashboard/dashboard_view.h"

#include "l10n/app_localizations.h"
#include "l10n/l10n_labels.h"
#include "providers/settings_state.h"
#include "ui/bar_bottom.h"
#include "ui/scaffold.h"
#include "views/dashboard/dashboard_cards.h"
#include "vantor_ui/surfaces/scroll_area.h"
#include "views/dashboard/dashboard_editor.h"
#include "views/dashboard/dashboard_glyphs.h"
#include "vantor_ui/controls/button.h"
#include "vantor_ui/theme/page_scopes.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kolven::views::dashboard {

namespace {

constexpr int kGridSpacing = 4;
constexpr int kGridPadding = 14;
// The page's bar lies over the top of the scrolling content.
int gridTop(QWidget* context)
{
    return int(std::ceil(ui::contentTopBelowBar(context, 4)));
}

// Asks the widget first, then its layout, for a height at this width. The size hint is the last
// resort, since it does not depend on the width.
int heightOfCard(QWidget* w, int width)
{
    if (w->hasHeightForWidth())
        return w->heightForWidth(width);
    if (auto* l = w->layout(); l && l->hasHeightForWidth())
        return l->totalHeightForWidth(width);
    return w->sizeHint().height();
}

} // namespace

DashboardGridPlacement placeDashboardCards(int width, const std::vector<std::function<int(int)>>& heights, int spacing,
                                           int maxColumns)
{
    DashboardGridPlacement out;
    // Each column needs its width plus a gap, except the last; adding one gap to the width evens
    // that out. With a gap of 4, 684 gives 688 / 344 = 2 columns and 683 gives 1. The inner max
    // keeps the clamp's bounds in order for a maxColumns below 1.
    out.columns = std::clamp((width + spacing) / (DashboardView::kMinColumnWidth + spacing), 1, std::max(1, maxColumns));
    const int columnWidth = (width - (out.columns - 1) * spacing) / out.columns;
    std::vector<int> bottoms(std::size_t(out.columns), 0);
    for (const auto& h : heights) {
        // On a tie the leftmost column wins, so the first cards fill the top row from the left.
        const auto shortest = std::min_element(bottoms.begin(), bottoms.end());
        const int col = int(shortest - bottoms.begin());
        // A bottom of 0 marks a column that is still empty and needs no gap above its card. With
        // two columns, a gap of 4 and heights 100, 50 and 30, the third card goes into the second
        // column at 54.
        const int top = *shortest == 0 ? 0 : *shortest + spacing;
        const int hh = h(columnWidth);
        out.rects.emplace_back(col * (columnWidth + spacing), top, columnWidth, hh);
        *shortest = top + hh;
    }
    out.height = bottoms.empty() ? 0 : *std::max_element(bottoms.begin(), bottoms.end());
    return out;
}

class DashboardView::Grid final : public vantor_ui::KitWidget {
public:
    explicit Grid(QWidget* parent) : KitWidget(parent) { }
    std::vector<std::pair<DashboardWidget, QWidget*>> cards;

    void relayout()
    {
        const int width = std::max(0, this->width() - 2 * kGridPadding);
        std::vector<std::function<int(int)>> heights;
        for (const auto& [kind, w] : cards)
            heights.push_back([w = w](int cw) { return heightOfCard(w, cw); });
        const auto placement = placeDashboardCards(width, heights, kGridSpacing);
        const int top = gridTop(this);
        for (std::size_t i = 0; i < cards.size(); ++i) {
            cards[i].second->setGeometry(placement.rects[i].translated(kGridPadding, top));
            cards[i].second->show();
        }
        // Below the last card: the room the page's dock takes (none beside a sidebar or above
        // a bottom bar), then the grid's own padding.
        const double dock = vantor_ui::BottomInsetScope::of(this, 0.0);
        const int h = placement.height + top + int(std::ceil(dock)) + kGridPadding;
        // Only a real change touches the minimum height, so repeated relayouts cause no further
        // geometry updates.
        if (minimumHeight() != h)
            setMinimumHeight(h);
    }

protected:
    void resizeEvent(QResizeEvent*) override { relayout(); }
    bool event(QEvent* e) override
    {
        // The grid has no QLayout, so it has to react itself when a card asks for a new size.
        if (e->type() == QEvent::LayoutRequest)
            relayout();
        return KitWidget::event(e);
    }
    // The top offset and the dock's room are scopes: the cards move when they change.
    void scopeChanged(const QByteArray&) override { relayout(); }
};

DashboardView::DashboardView(reactive::ProviderContainer& container, QWidget* parent, SupportPlatform platform)
    : KitWidget(parent), m_container(container), m_platform(platform)
{
    m_scroll = vantor_ui::makeScrollArea();
    m_grid = new Grid(nullptr);
    m_scroll->setWidget(m_grid);
    // The scroll area paints its widget's background; the page's own shows through instead.
    m_grid->setAutoFillBackground(false);

    const auto t = l10n::currentAppLocalizations();
    vantor_ui::IconButtonData edit;
    edit.glyph = &DashboardGlyphs::edit();
    edit.tooltip = t.editDashboard();
    edit.onPressed = [this] { setEditing(!editing()); };
    auto* scaffold = new ui::Scaffold(l10n::pageLabel(l10n::PageLabel::dashboard), m_scroll, {edit});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scaffold);

    // Registered last, because showWidgets works on m_grid.
    container.listen(this, providers::appSettingProvider.select([](const models::AppSettingProps& s) { return s.dashboardWidgets; }),
                     [this](const DashboardWidgets& stored) { showWidgets(stored); }, true);
}

DashboardView::~DashboardView() = default;

QWidget* DashboardView::card(DashboardWidget kind) const
{
    for (const auto& [k, w] : m_grid->cards)
        if (k == kind)
            return w;
    return nullptr;
}

void DashboardView::showWidgets(const DashboardWidgets& stored)
{
    const DashboardWidgets next = shownWidgets(stored, m_platform, allDashboardWidgets());
    // Comes before the early return, so an open editor also gets a list that leaves the grid
    // unchanged.
    if (m_editor)
        m_editor->setWidgets(next);
    if (next == m_shown && !m_grid->cards.empty())
        return;
    m_shown = next;
    std::vector<std::pair<DashboardWidget, QWidget*>> kept;
    for (auto& [kind, w] : m_grid->cards) {
        // deleteLater keeps the card alive until control is back in the event loop, in case the
        // change began in one of its own handlers.
        if (std::find(next.begin(), next.end(), kind) == next.end())
            w->deleteLater();
        else
            kept.emplace_back(kind, w);
    }
    m_grid->cards.clear();
    for (DashboardWidget kind : next) {
        auto it = std::find_if(kept.begin(), kept.end(), [kind](const auto& e) { return e.first == kind; });
        // A card that stays is reused with its state, even at a new position; only kinds without a
        // card are built.
        QWidget* w = it != kept.end() ? it->second : buildDashboardCard(m_container, kind, m_grid);
        m_grid->cards.emplace_back(kind, w);
    }
    m_grid->relayout();
}

void DashboardView::setEditing(bool editing)
{
    // Leaving edit mode twice would otherwise use a null m_editorPage.
    if (editing == this->editing())
        return;
    if (!editing) {
        // Taking the page out first leaves its deletion to deleteLater, as this can run from the
        // editor's own onDone; setWidget would delete the old widget at once.
        m_scroll->takeWidget();
        m_editorPage->deleteLater();
        m_editor = nullptr;
        m_editorPage = nullptr;
        m_scroll->setWidget(m_grid);
        // setWidget turns the background fill on, so it has to be switched off again after each
        // call.
        m_grid->setAutoFillBackground(false);
        m_grid->show();
        m_grid->relayout();
        return;
    }
    m_scroll->takeWidget();
    m_grid->hide();
    // Once taken out, the grid has no owner; as a hidden child of the view it survives until
    // editing ends.
    m_grid->setParent(this);
    m_editorPage = new QWidget;
    auto* row = new QHBoxLayout(m_editorPage);
    row->setContentsMargins(16, 0, 16, 96);
    ui::padBelowBar(m_editorPage, row, 4);
    DashboardEditor::Args args;
    args.platform = m_platform;
    args.widgets = m_shown;
    args.onDone = [this] { setEditing(false); };
    m_editor = new DashboardEditor(m_container, std::move(args));
    m_editor->setMaximumWidth(kMaxEditorWidth);
    row->addStretch();
    // The editor takes the width first, up to its maximum, and the stretches share the rest, which
    // centres it.
    row->addWidget(m_editor, 100);
    row->addStretch();
    m_scroll->setWidget(m_editorPage);
    m_editorPage->setAutoFillBackground(false);
}

} // namespace kolven::views::dashboard
