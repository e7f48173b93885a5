// Controls: the tab strip and the swipeable tab pages.
#include "controls_support.h"

#include "vantor_ui/controls/button.h"
#include "vantor_ui/controls/tab_bar.h"
#include "vantor_ui/controls/tab_controller.h"
#include "vantor_ui/controls/tab_view.h"
#include "vantor_ui/controls/tonal_button.h"
#include "vantor_ui/focus/focus_moved_by_key.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/surfaces/card.h"

#include <QVBoxLayout>

namespace {

using namespace vantor_ui;

// Labels come from outside: the markup one must show as typed.
QStringList galleryTabLabels()
{
    // Each call builds the same eight labels. Callers take the tab count from this list too, so a
    // label added here reaches the controller and the strip alike.
    return {QStringLiteral("Proxy"),      QStringLiteral("Auto select"), QStringLiteral("<b>Fallback</b>"),
            QStringLiteral("Streaming"),  QStringLiteral("Telegram"),    QStringLiteral("Final"),
            QStringLiteral("Apple"),      QStringLiteral("Microsoft")};
}

// The controller must have been made for as many tabs as there are labels; both callers get the
// two from the same list. The controller stays with the caller, which gives it a parent.
TabBar* galleryTabBar(TabController* controller, const QStringList& labels)
{
    auto* bar = new TabBar(controller, labels);
    // Installed on the strip instead of on a button, and before the trailing button is attached.
    TonalButtonTheme::install(bar, TonalButtonSize::section);
    bar->setTrailing(new IconButton({.glyph = &Glyphs::chevronDown(), .onPressed = [] {},
                                     .tooltip = QStringLiteral("Proxy group")}));
    return bar;
}

// One group's page: a grid of node cards.
QWidget* galleryTabPage(const QString& group, int nodes)
{
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(16, 0, 16, 16);
    grid->setSpacing(8);
    // Two columns, filled row by row: with five nodes, cards 0 and 1 stand in row 0, 2 and 3 in
    // row 1, and 4 alone in row 2.
    for (int i = 0; i < nodes; ++i) {
        // The index counts from 0, the label from 1.
        auto* text = new TextLabel(QStringLiteral("%1 · node %2").arg(group).arg(i + 1));
        Card::Options o;
        o.onPressed = [] {};
        o.padding = QMarginsF(16, 12, 16, 12);
        grid->addWidget(new Card(o, text), i / 2, i % 2);
    }
    // The row after the last one used takes the spare height, so the cards stay at the top.
    // Rounding up counts a half-filled row: five nodes give (5 + 1) / 2 = 3, and the rows used are
    // 0 to 2.
    grid->setRowStretch((nodes + 1) / 2, 1);
    return page;
}

// A strip over its pages, as a screen shows groups as tabs.
class GalleryTabs final : public QWidget {
public:
    // The strip and the pages are given the same controller, which is what keeps them on the same
    // tab. The initial index must be below the number of labels.
    explicit GalleryTabs(int initial)
    {
        const QStringList labels = galleryTabLabels();
        m_controller = new TabController(initial, int(labels.size()), this);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 8, 0, 0);
        column->setSpacing(16);
        m_bar = galleryTabBar(m_controller, labels);
        column->addWidget(m_bar);
        std::vector<QWidget*> pages;
        // One page for each label, in the same order, since both are matched by index. The pages
        // hold 4, 5, 6, 4 and so on, so full and half-filled last rows both occur.
        for (int i = 0; i < labels.size(); ++i)
            pages.push_back(galleryTabPage(labels[i], 4 + i % 3));
        m_view = new TabBarView(m_controller, pages);
        column->addWidget(m_view, 1);
    }
    // Lets the swipe picture reach the pager once the widget has been made.
    [[nodiscard]] TabBarView* view() const { return m_view; }

private:
    TabController* m_controller;
    TabBar* m_bar;
    TabBarView* m_view;
};

const gallery::Registrar registrar([] {
    gallery::add({.page = QStringLiteral("Controls"),
                  .id = QStringLiteral("tab-bar"),
                  .title = QStringLiteral("Tab strip: the selected tab filled, the end fading and a menu while it overflows"),
                  .size = {760, 96},
                  .states = {gallery::State::rest, gallery::State::hover, gallery::State::pressed,
                             gallery::State::focused},
                  .make =
                      [](const gallery::Shot&) {
                          auto* box = new QWidget;
                          // Tab 1 starts selected; the states below count on that. The box is the
                          // parent, so the controller lasts as long as the strip.
                          auto* controller = new TabController(1, int(galleryTabLabels().size()), box);
                          auto* l = new QVBoxLayout(box);
                          l->setContentsMargins(0, 0, 0, 0);
                          l->addStretch(1);
                          l->addWidget(galleryTabBar(controller, galleryTabLabels()));
                          l->addStretch(1);
                          return box;
                      },
                  .applyState =
                      [](QWidget* holder, const gallery::Shot& shot) {
                          auto* bar = holder->findChild<TabBar*>();
                          // Hover and press on a plain tab; focus on the selected one.
                          if (shot.state == gallery::State::focused) {
                              // Set before the focus moves, as a press of Tab would have it.
                              FocusMovedByKey::instance().setMoved(true);
                              // Must be the index the controller was started with, or the focus
                              // would show on a plain tab.
                              bar->tab(1)->setFocus(Qt::TabFocusReason);
                              return;
                          }
                          // Tab 0 is not selected, so the hover and pressed looks are not mixed
                          // with the selected fill.
                          gallery::applyDefaultState(bar->tab(0), shot);
                      },
                  .variants = {{QStringLiteral("narrow"), {360, 96}}}});

    gallery::add({.page = QStringLiteral("Controls"),
                  .id = QStringLiteral("tab-view"),
                  .title = QStringLiteral("Tab pages under their strip"),
                  .size = {620, 320},
                  .make = [](const gallery::Shot&) { return new GalleryTabs(0); },
                  .variants = {{QStringLiteral("narrow"), {360, 320}}}});

    // Starts on the third group, so there is a page on either side of it.
    gallery::add({.page = QStringLiteral("Controls"),
                  .id = QStringLiteral("tab-view-swipe"),
                  .title = QStringLiteral("Tab pages mid-swipe between two groups"),
                  .size = {620, 320},
                  .make = [](const gallery::Shot&) { return new GalleryTabs(2); },
                  .applyState =
                      [](QWidget* holder, const gallery::Shot&) {
                          // The cast holds because make for this entry returns a GalleryTabs and
                          // nothing else.
                          auto* tabs = static_cast<GalleryTabs*>(holder);
                          TabPager* pager = tabs->view()->pager();
                          // The drag has to be begun before it can be moved.
                          pager->beginDrag();
                          // A negative distance drags to the left: a pager 600 wide is moved by
                          // -360. No end of the drag follows, so the pages stay held between two
                          // groups instead of settling on one.
                          pager->dragBy(-0.6 * pager->width());
                      },
                  .settleFrames = 2});
});

} // namespace
