// Routes: a card page mid-way through its entrance, alerts, an anchored popup, popup menus with
// sections and submenus, and the edit menu.
#include "gallery.h"
#include "routes_support.h"

#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/routes/dialog.h"
#include "vantor_ui/routes/edit_menu.h"
#include "vantor_ui/routes/page_transition.h"
#include "vantor_ui/routes/popup.h"
#include "vantor_ui/routes/popup_menu.h"
#include "vantor_ui/shapes/app_shape.h"
#include "vantor_ui/surfaces/press_surface.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/kit_widget.h"
#include "vantor_ui/theme/theme.h"

#include <QApplication>
#include <QPainter>

namespace {

using namespace vantor_ui;

using routes_gallery::DemoPage;

// A widget with its own navigator holding a home page.
class RouteStage final : public QWidget {
public:
    // Stores the home page and creates the navigator, but adds no route yet: `start()` does that
    // later, once the stage stands in the app. The navigator is a child of the stage, so Qt
    // deletes the two together.
    explicit RouteStage(QWidget* home)
    {
        navigator = new Navigator(this);
        m_home = home;
    }
    // Puts the home page on the navigator. Call it once, before anything is pushed: the route's
    // builder hands back the one existing widget instead of making a new one, so a second call
    // would give the same widget to two routes.
    void start()
    {
        // There is no layout on the stage, so the navigator is sized by hand here, before its
        // first route goes in.
        navigator->setGeometry(rect());
        // A local copy lets the builder capture the page pointer itself rather than `this`.
        QWidget* home = m_home;
        navigator->addRoute(new HomeRoute([home](QWidget*) { return home; }));
    }
    QWidget* homePage() const { return m_home; }
    Navigator* navigator;

protected:
    // Keeps the navigator covering the whole stage. The constructor has set the pointer before a
    // resize event can arrive.
    void resizeEvent(QResizeEvent*) override { navigator->setGeometry(rect()); }

private:
    QWidget* m_home;
};

// The cast is unchecked, so it holds only for widgets made by the `make` function in `addStage`,
// which returns a RouteStage.
RouteStage* stageOf(QWidget* w)
{
    return static_cast<RouteStage*>(w);
}

// No values are passed, so the rows end in chevrons. A new page is built on each call, which keeps
// the stages from sharing a home widget.
DemoPage* homeDemo()
{
    return new DemoPage(QStringLiteral("Settings"), {QStringLiteral("Profiles"), QStringLiteral("Rules"),
                                                     QStringLiteral("Proxy groups"), QStringLiteral("Connections"),
                                                     QStringLiteral("Logs"), QStringLiteral("About")});
}

// The order of the returned items matters: the submenu picture opens "Sort by" by its index, 4
// counted from zero, after Global, Rule, Direct and Copy link. Inserting an item before it means
// changing that index too. Section headings are fields of an item and take no index of their own.
std::vector<PopupMenuItemRef> sectionMenu()
{
    auto item = [](QString label, const Glyph* glyph = nullptr) {
        return PopupMenuItem::make({.label = std::move(label), .glyph = glyph, .onPressed = [] {}});
    };
    // The three mode rows set `checked` explicitly, with just Rule true, while the rows further
    // down leave the field unset. The section is set on the first row of a group; Rule and Direct
    // follow without one.
    PopupMenuItem global{.label = QStringLiteral("Global"), .onPressed = [] {}, .checked = false};
    global.section = PopupMenuSection{QStringLiteral("Mode")};
    PopupMenuItem rule{.label = QStringLiteral("Rule"), .onPressed = [] {}, .checked = true};
    PopupMenuItem direct{.label = QStringLiteral("Direct"), .onPressed = [] {}, .checked = false};
    PopupMenuItem copy{.label = QStringLiteral("Copy link"), .glyph = &Glyphs::copy(), .onPressed = [] {}};
    copy.section = PopupMenuSection{QStringLiteral("Profile")};
    // This row carries children instead of a press handler, which makes it the submenu row.
    PopupMenuItem sort{.label = QStringLiteral("Sort by"),
                       .glyph = &Glyphs::sortHandle(),
                       .children = {item(QStringLiteral("Name")), item(QStringLiteral("Latency"))}};
    PopupMenuItem remove{.label = QStringLiteral("Delete"), .glyph = &Glyphs::cross(), .onPressed = [] {}, .destructive = true};
    // A section without a title, so Delete is set apart from the rows above with no heading text.
    remove.section = PopupMenuSection{};
    return {PopupMenuItem::make(global), PopupMenuItem::make(rule), PopupMenuItem::make(direct),
            PopupMenuItem::make(copy), PopupMenuItem::make(sort), PopupMenuItem::make(remove)};
}

// The "More" button of a page's bar: a round tonal button that opens a menu from itself.
QWidget* moreButton(QWidget* context, std::function<void()> open)
{
    // The card colour is looked up once, from the context's theme, while the button is being
    // built. The dots instead ask for `scheme()` at each paint.
    PressSurface::Args args;
    const ColorScheme& s = Theme::of(context, false)->colorScheme();
    args.color = colorOf(SurfaceLevel::card, s);
    // A radius of 22 is half of the 44 side, which turns the square into a circle.
    args.shape = AppShape::all(22);
    args.onPressed = std::move(open);
    args.minimum = BoxConstraints{44, 44, 44, 44};
    class Dots final : public KitWidget {
    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(scheme().onSurface.toQColor());
            p.setPen(Qt::NoPen);
            // The centres lie 6 apart around the middle: in a 44 wide widget at x = 16, 22 and 28.
            // With a radius of 2 this leaves a gap of 2 between neighbouring dots.
            for (int i = -1; i <= 1; ++i)
                p.drawEllipse(QPointF(width() / 2.0 + i * 6.0, height() / 2.0), 2.0, 2.0);
        }
    };
    auto* dots = new Dots();
    // Dots defines no size hint of its own, so its size is fixed to match the button's
    // constraints.
    dots->setFixedSize(44, 44);
    return new PressSurface(args, dots);
}

// One picture of a navigator stage: the routes are opened once the stage stands in the app.
void addStage(QString id, QString title, QSize size, std::function<void(RouteStage*)> open, int frames,
              bool textsFit = false)
{
    // `make` builds a fresh stage for the shot and `applyState` later starts it and runs `open`,
    // which is captured by copy because the registered entry outlives this call. `frames` sets how
    // far an animation has come when the picture is taken: 6 leaves a page mid-transition, while
    // the dialogs and menus below use 40 to 50.
    gallery::add({.page = QStringLiteral("Routes"),
                  .id = std::move(id),
                  .title = std::move(title),
                  .size = size,
                  .make = [](const gallery::Shot&) { return new RouteStage(homeDemo()); },
                  .applyState =
                      [open](QWidget* w, const gallery::Shot&) {
                          RouteStage* stage = stageOf(w);
                          // The home route must be in place before `open` runs, since the openers
                          // push on top of it or use the home page as their context.
                          stage->start();
                          open(stage);
                      },
                  .settleFrames = frames,
                  .fullBleed = true,
                  .textsFit = textsFit});
}

// `stacked` tells the dialog nothing about layout. It only swaps the single "Delete" action for
// two longer ones, giving three actions instead of two, and the dialog arranges them itself.
// Cancel carries 0 in both cases and the destructive action comes last, with 1 or 2.
void openAlert(RouteStage* stage, bool stacked)
{
    std::vector<QWidget*> actions{AlertDialog::popAction(QStringLiteral("Cancel"), 0)};
    if (stacked) {
        actions.push_back(AlertDialog::popAction(QStringLiteral("Keep a copy"), 1));
        actions.push_back(AlertDialog::popAction(QStringLiteral("Delete profile"), 2));
    } else {
        actions.push_back(AlertDialog::popAction(QStringLiteral("Delete"), 1));
    }
    auto* dialog = new AlertDialog(
        {.title = QStringLiteral("Delete “Office”?"),
         .content = AlertDialog::message(
             QStringLiteral("The profile and its rules are removed from this device. Subscriptions are not changed.")),
         .actions = actions,
         .destructive = true});
    showFloatingDialogRoute(dialog, stage->homePage(), true);
}

// Glyphs are paired with labels by position, not by meaning, so callers must pass labels in the
// order cut, copy, paste, select all, look up. The index wraps after five: a sixth label would get
// the cut glyph again.
void openEditMenu(RouteStage* stage, const QStringList& labels)
{
    auto model = std::make_shared<EditMenuModel>();
    std::vector<PopupMenuItemRef> items;
    const Glyph* glyphs[] = {&Glyphs::cut(), &Glyphs::copy(), &Glyphs::paste(), &Glyphs::selectAll(), &Glyphs::search()};
    for (int i = 0; i < labels.size(); ++i)
        items.push_back(PopupMenuItem::make({.label = labels[i], .glyph = glyphs[i % 5], .onPressed = [] {}}));
    // Items and anchor are filled in before the route is pushed, so the menu has its content and
    // position from the start.
    model->setItems(items);
    // The same rectangle serves both edit menu pictures: it spans x from 60 to 260 and y from 300
    // to 322, which fits the 390 and the 300 wide stage, both 420 high.
    model->setAnchor(QRectF(60, 300, 200, 22));
    stage->navigator->pushRoute(new EditMenuRoute(model, false));
}

void openAnchoredPopup(RouteStage* stage)
{
    QWidget* home = stage->homePage();
    // The anchor takes two builders: the first receives the callback that opens the popup and
    // returns the button, the second builds the menu.
    auto* anchor = new PopupAnchor([home](std::function<void()> open) { return moreButton(home, std::move(open)); },
                                   [](QWidget*) {
                                       return new PopupMenu(
                                           {PopupMenuItem::make({.label = QStringLiteral("Refresh"), .onPressed = [] {}}),
                                            PopupMenuItem::make({.label = QStringLiteral("Edit profile"), .onPressed = [] {}}),
                                            PopupMenuItem::make({.label = QStringLiteral("Share"), .onPressed = [] {}})});
                                   },
                                   PopupPlacement::overAnchorEnd, false, home);
    // Sits 16 from the right edge, at x = 330 on a 390 wide stage. The top of 56 and height of 44
    // match the title band that DemoPage paints.
    anchor->setGeometry(stage->width() - 16 - 44, 56, 44, 44);
    // A child added to a parent that is already visible stays hidden until it is shown. Pending
    // events are then run, so that the button is laid out before the popup is placed against it.
    anchor->show();
    QApplication::processEvents();
    anchor->open();
}

// Eight rows, as the language menu has, from a button by the stage's bottom-right corner.
void openMenuByTheEdge(RouteStage* stage)
{
    // Used for two stage heights: the button's top lands at 460 on the 520 high stage and at 240
    // on the 300 high one, 16 above the bottom either way.
    QWidget* home = stage->homePage();
    auto* anchor = new PopupAnchor(
        [home](std::function<void()> open) { return moreButton(home, std::move(open)); },
        [](QWidget*) {
            std::vector<PopupMenuItemRef> items;
            const char* labels[] = {"Default", "English", "Spanish", "French", "Japanese", "Korean", "Russian",
                                    "Simplified Chinese"};
            // `items.empty()` is evaluated before the row is added, so it is true for the first
            // label alone and "Default" becomes the checked row.
            for (const char* label : labels)
                items.push_back(PopupMenuItem::make(
                    {.label = QString::fromLatin1(label), .onPressed = [] {}, .checked = items.empty()}));
            return new PopupMenu(std::move(items));
        },
        PopupPlacement::overAnchorEnd, false, home);
    anchor->setGeometry(stage->width() - 16 - 44, stage->height() - 16 - 44, 44, 44);
    anchor->show();
    QApplication::processEvents();
    anchor->open();
}

const gallery::Registrar registrar([] {
    addStage(QStringLiteral("routes-card-transition"), QStringLiteral("Card page mid-way through its entrance"), {390, 700},
             [](RouteStage* stage) {
                 auto* detail = new DemoPage(QStringLiteral("Profiles"),
                                             {QStringLiteral("Home"), QStringLiteral("Office"), QStringLiteral("Travel")});
                 // The builder returns a page made beforehand, so it must be called no more than
                 // once per push.
                 stage->navigator->pushRoute(new CardPageRoute([detail](QWidget*) { return detail; }));
             },
             6);
    addStage(QStringLiteral("routes-alert"), QStringLiteral("Alert dialog, two actions side by side"), {390, 700},
             [](RouteStage* stage) { openAlert(stage, false); }, 40);
    addStage(QStringLiteral("routes-alert-stacked"), QStringLiteral("Alert dialog, three actions stacked"), {390, 700},
             [](RouteStage* stage) { openAlert(stage, true); }, 40);
    addStage(QStringLiteral("routes-anchored-popup"), QStringLiteral("Anchored popup from a bar button"), {390, 520},
             openAnchoredPopup, 45);
    addStage(QStringLiteral("routes-popup-menu-edge"), QStringLiteral("Eight-row menu by the bottom edge, shown whole"),
             {390, 520}, openMenuByTheEdge, 45, true);
    // Same opener as the entry above; only the stage height differs, 300 instead of 520, which
    // forces the menu to scroll.
    addStage(QStringLiteral("routes-popup-menu-short"),
             QStringLiteral("Eight-row menu in a window too short for it, scrolling inside"), {390, 300},
             openMenuByTheEdge, 45, true);
    addStage(QStringLiteral("routes-popup-menu"), QStringLiteral("Popup menu with sections, a checked row and a submenu row"),
             {390, 620}, [](RouteStage* stage) { showPopupMenuAt(stage->homePage(), QPointF(150, 130), sectionMenu()); },
             45, true);
    addStage(QStringLiteral("routes-popup-submenu"), QStringLiteral("Popup menu with a submenu unfolded in place"), {390, 620},
             [](RouteStage* stage) {
                 showPopupMenuAt(stage->homePage(), QPointF(150, 130), sectionMenu());
                 // Lets the pushed route settle before its host is searched for the menu.
                 QApplication::processEvents();
                 // If no menu is found, the picture simply shows the menu without its submenu.
                 // Index 4 is "Sort by" in `sectionMenu()`.
                 if (auto* menu = stage->navigator->currentRoute()->host()->findChild<PopupMenu*>())
                     menu->pushSubmenu(4);
             },
             50, true);
    addStage(QStringLiteral("routes-edit-menu"), QStringLiteral("Edit menu over a selection"), {390, 420},
             [](RouteStage* stage) {
                 openEditMenu(stage, {QStringLiteral("Cut"), QStringLiteral("Copy"), QStringLiteral("Paste")});
             },
             40);
    // Five labels on a stage 90 narrower than the previous one leave too little room for one row,
    // which brings up the more button.
    addStage(QStringLiteral("routes-edit-menu-more"), QStringLiteral("Edit menu that ends in the more button"), {300, 420},
             [](RouteStage* stage) {
                 openEditMenu(stage, {QStringLiteral("Cut"), QStringLiteral("Copy"), QStringLiteral("Paste"),
                                      QStringLiteral("Select all"), QStringLiteral("Look up")});
             },
             40);
});

} // namespace
