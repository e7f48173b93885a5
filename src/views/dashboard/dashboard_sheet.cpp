/*
 * Implements the sheet panel: a bar over one scroll area that holds either the body or a single
 * pushed page. pushPage and popPage swap the two through showInScroll, which also sets the title
 * and trades the bar's actions for the back button. QScrollArea deletes the widget it holds when
 * given another, so each swap takes the old one out first. The body lives as long as the panel,
 * while a page is deleted when it is left.
 */
#include "views/dashboard/dashboard_sheet.h"

#include "views/dashboard/dashboard_text.h"
#include "views/dashboard/dashboard_card_header.h"
#include "vantor_ui/surfaces/scroll_area.h"
#include "vantor_ui/surfaces/text_label.h"
#include "views/dashboard/dashboard_glyphs.h"
#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/controls/button.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/shapes/app_shape.h"
#include "vantor_ui/sheets/sheet.h"
#include "vantor_ui/surfaces/activity_indicator.h"
#include "vantor_ui/theme/context.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kolven::views::dashboard {

DashboardSheetPanel::DashboardSheetPanel(QString title, QWidget* body, QWidget* parent)
    : KitWidget(parent), m_bodyTitle(title), m_body(body)
{
    vantor_ui::SurfaceScope::install(this, vantor_ui::SurfaceLevel::card);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 16);
    column->setSpacing(10);
    auto* bar = new QHBoxLayout;
    bar->setSpacing(4);
    m_back = makeDashboardIconButton(DashboardGlyphs::back(), QString(), [this] { popPage(); });
    m_back->hide();
    bar->addWidget(m_back);
    m_title = new vantor_ui::TextLabel(std::move(title));
    m_title->setRole(AppTextStyle::title3, true);
    m_title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    bar->addWidget(m_title, 1);
    m_actions = new QHBoxLayout;
    m_actions->setSpacing(4);
    bar->addLayout(m_actions);
    bar->addWidget(makeDashboardIconButton(vantor_ui::Glyphs::cross(), QString(), [this] { close(); }));
    column->addLayout(bar);
    m_scroll = vantor_ui::makeScrollArea();
    m_body->setAutoFillBackground(false);
    m_scroll->setWidget(m_body);
    m_body->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);
}

vantor_ui::IconButton* DashboardSheetPanel::addAction(const vantor_ui::Glyph& glyph, const QString& tooltip,
                                                      std::function<void()> onPressed)
{
    auto* button = makeDashboardIconButton(glyph, tooltip, std::move(onPressed));
    m_actions->addWidget(button);
    return button;
}

// The spinner is made the first time an action turns busy, placed right after its button, and kept
// in m_spinners for reuse. A button that is not in the bar is ignored, and ending a busy state
// that never began just shows the button.
void DashboardSheetPanel::setActionBusy(vantor_ui::IconButton* action, bool busy)
{
    const int at = m_actions->indexOf(action);
    if (at < 0)
        return;
    auto it = m_spinners.find(action);
    if (busy && it == m_spinners.end()) {
        auto* spinner = new vantor_ui::ActivityIndicator(18.0);
        // As large as the button it stands for, so the bar does not move.
        spinner->setFixedSize(action->sizeHint());
        m_actions->insertWidget(at + 1, spinner);
        it = m_spinners.emplace(action, spinner).first;
    }
    action->setVisible(!busy);
    if (it != m_spinners.end())
        it->second->setVisible(busy);
}

bool DashboardSheetPanel::actionBusy(vantor_ui::IconButton* action) const
{
    const auto it = m_spinners.find(action);
    // isHidden tells whether the spinner itself was hidden, so the answer also holds while the
    // panel is not on screen, when isVisible would be false.
    return it != m_spinners.end() && !it->second->isHidden();
}

QString DashboardSheetPanel::title() const
{
    return m_title->text();
}

void DashboardSheetPanel::setTitle(const QString& title)
{
    // While a page is shown the new title is only remembered; popPage puts it in the bar on
    // return.
    m_bodyTitle = title;
    if (!m_page)
        m_title->setText(title);
}

void DashboardSheetPanel::pushPage(QString title, QWidget* page)
{
    // Drops an earlier page first, so pages never stack and the scroll area holds the body again
    // before it is taken out below.
    popPage();
    m_page = page;
    m_scroll->takeWidget();
    m_body->hide();
    // takeWidget leaves the body without a parent; the panel adopts it so that it is still
    // destroyed with the panel.
    m_body->setParent(this);
    showInScroll(page, title, true);
}

void DashboardSheetPanel::popPage()
{
    if (!m_page)
        return;
    QWidget* page = m_scroll->takeWidget();
    // Deleted later, as the call may come from a handler of the page that has yet to return.
    page->deleteLater();
    m_page = nullptr;
    showInScroll(m_body, m_bodyTitle, false);
    m_body->show();
}

void DashboardSheetPanel::showInScroll(QWidget* shown, const QString& title, bool pushed)
{
    m_scroll->setWidget(shown);
    // setWidget fills what it shows with the window's colour, a box on the sheet.
    shown->setAutoFillBackground(false);
    m_title->setText(title);
    // A pushed page goes back instead of offering the body's actions.
    m_back->setVisible(pushed);
    for (int i = 0; i < m_actions->count(); ++i)
        if (auto* w = m_actions->itemAt(i)->widget())
            w->setVisible(!pushed);
}

void DashboardSheetPanel::close()
{
    // Pops this panel's own route rather than whichever is on top. Outside a navigator or a route
    // the panel is just hidden.
    if (auto* navigator = vantor_ui::Navigator::of(this))
        if (auto* route = vantor_ui::Route::of(this)) {
            navigator->popRoute(route);
            return;
        }
    hide();
}

QSize DashboardSheetPanel::sizeHint() const
{
    const QWidget* content = m_page ? m_page : m_body;
    // Top margin, bar, spacing, content and bottom margin: content 300 high gives 372. From 568 on
    // the height stays at 640 and the content scrolls.
    const int h = 14 + 32 + 10 + content->sizeHint().height() + 16;
    return {kWidth, std::min(h, 640)};
}

void DashboardSheetPanel::paintEvent(QPaintEvent*)
{
}

void openDashboardSheet(QWidget* context, DashboardSheetPanel* panel)
{
    (void)vantor_ui::showSheetRoute([panel](QWidget*) -> QWidget* { return panel; }, context);
}

} // namespace kolven::views::dashboard
