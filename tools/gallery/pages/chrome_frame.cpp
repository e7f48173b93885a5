// Chrome: the page frame with each of its bars, the bottom navigation bar and the sidebar.
#include "controls_support.h"

#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/controls/input.h"
#include "vantor_ui/controls/navigation_bar.h"
#include "vantor_ui/controls/navigation_dock.h"
#include "vantor_ui/controls/scaffold.h"
#include "vantor_ui/controls/sidebar.h"
#include "vantor_ui/controls/switch.h"
#include "vantor_ui/controls/tonal_button.h"
#include "vantor_ui/glyphs/glyph_icon.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/theme/context.h"
#include "vantor_ui/theme/page_scopes.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScrollArea>

namespace {

using namespace vantor_ui;

// Page content: grouped rows of names with a switch, scrolled so a row passes under the bar.
class ChromeDemoBody final : public KitWidget {
public:
    // Builds one switch per row as a child of the body, on for every third row (0, 3 and 6 of
    // eight). They get their places in resizeEvent, since the width is not known yet.
    explicit ChromeDemoBody(int rows) : m_rows(rows)
    {
        for (int i = 0; i < rows; ++i) {
            auto* sw = new Switch(i % 3 == 0, [](bool) {}, this);
            m_switches.push_back(sw);
        }
    }

protected:
    // Places the switches over rows that paintEvent draws. Both work out the same top, the same 8
    // of offset and the same 60 per row, so a change to one must be made in the other or the
    // switches drift off their rows.
    void resizeEvent(QResizeEvent*) override
    {
        // The rows start 36 above the end of the bar's padding, so the first one shows partly
        // under the bar. A padding of 100 gives 64; one below 36 is held at 0 so that nothing
        // starts above the body.
        const double top = std::max(0.0, BuildContextExtension::contentTopPadding(this) - 36);
        for (int i = 0; i < m_rows; ++i) {
            const QSize s = m_switches[i]->sizeHint();
            // The right edge stays 20 from the body's, which is 4 inside the card, and the switch
            // is centred in its row. With top at 64, a switch 30 high in row 1 sits at 64 + 8 + 60
            // + 15 = 147.
            m_switches[i]->setGeometry(width() - 20 - s.width(), int(top + 8 + i * 60 + (60 - s.height()) / 2), s.width(), s.height());
        }
    }
    void paintEvent(QPaintEvent*) override
    {
        static const char* names[] = {"Hong Kong 01", "Tokyo 03", "Singapore 02", "Frankfurt 01", "Los Angeles 04",
                                      "London 02", "Seoul 01", "Sydney 01", "Toronto 02", "Paris 03"};
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ColorScheme s = scheme();
        const double top = std::max(0.0, BuildContextExtension::contentTopPadding(this) - 36);
        // One card lies behind all the rows, inset 16 on each side; eight rows make it 480 high.
        const QRectF block(16, top + 8, width() - 32, m_rows * 60.0);
        AppShape::all(24).fill(p, block, colorOf(SurfaceLevel::card, s).toQColor());
        const QFont title = textStyleOf(AppTextStyle::body, this).toFont();
        const QFont sub = textStyleOf(AppTextStyle::footnote, this).toFont();
        for (int i = 0; i < m_rows; ++i) {
            const double y = block.top() + i * 60.0;
            p.setPen(s.onSurface.toQColor());
            p.setFont(title);
            // The text begins 20 inside the card and ends 124 short of the body's right edge,
            // leaving that space to the switch. Names repeat after the tenth row.
            p.drawText(QRectF(36, y + 10, width() - 160, 22), Qt::AlignVCenter, QString::fromLatin1(names[i % 10]));
            p.setPen(s.onSurfaceVariant.toQColor());
            p.setFont(sub);
            // Made-up delays that differ from row to row yet stay the same in every run: 40, 57,
            // 74 and so on, up to 159 in the eighth.
            p.drawText(QRectF(36, y + 32, width() - 160, 18), Qt::AlignVCenter, QStringLiteral("%1 ms · Shadowsocks").arg(40 + i * 17));
            // The divider fills the last half pixel of its row, one device pixel at a ratio of 2.
            // The last row has none, as the card's edge ends it.
            if (i + 1 < m_rows)
                p.fillRect(QRectF(36, y + 59.5, block.width() - 34, 0.5), s.onSurface.withAlpha(0.14).toQColor());
        }
    }

private:
    int m_rows;
    // One switch for each row, in row order, so the row number is the index. The body owns them as
    // its Qt children.
    std::vector<Switch*> m_switches;
};

// The docked bottom bar: a raised pill holding the search field.
class ChromeDockedBar final : public KitWidget {
protected:
    // Paints only the pill; the search field is a child widget laid over it. At 360 by 56 the
    // insets leave a pill of 340 by 48.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ColorScheme s = scheme();
        const QRectF r = QRectF(rect()).adjusted(10, 2, -10, -6);
        // The shadow goes first so that the pill covers all but its lower rim. It is moved down 3,
        // within the 6 kept free at the bottom, so the widget's edge does not cut it.
        AppShape::all(1000).fill(p, r.translated(0, 3), s.shadow.withAlpha(0.08).toQColor());
        // The dark scheme takes the block level instead of the card level for the pill's fill.
        AppShape::all(1000).fill(p, r, colorOf(s.isDark() ? SurfaceLevel::block : SurfaceLevel::card, s).toQColor());
    }
};

QWidget* chromeActions()
{
    auto* box = new QWidget;
    auto* l = new QHBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    std::vector<QWidget*> group{new AppBarActionButton({&Glyphs::search(), [] {}, QStringLiteral("Search"), false, false}),
                                new AppBarActionButton({&Glyphs::sortHandle(), [] {}, QStringLiteral("Sort"), false, true}),
                                new AppBarActionButton({&Glyphs::copy(), [] {}, QStringLiteral("Copy"), false, false})};
    // The group is given the bar size directly, the same size chromeLeading sets through a theme,
    // so both ends of the bar match.
    l->addWidget(new TonalButtonGroup(TonalButtonSize::bar, group));
    l->addWidget(new ActionEdgeGap);
    return box;
}

QWidget* chromeLeading()
{
    auto* holder = new QWidget;
    // The button below is given no size of its own; the theme on its holder supplies it. The
    // holder must therefore stay between the button and the bar.
    TonalButtonTheme::install(holder, TonalButtonSize::bar);
    auto* l = new QHBoxLayout(holder);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new IconButton({.glyph = &Glyphs::chevronRight(), .onPressed = [] {}, .tooltip = QStringLiteral("Back")}));
    return holder;
}

// Assembles a scaffold from the flags and returns it without a parent, for the caller to own.
// Parts that are not asked for are left at the default of Args. A sheet's page gets no leading
// button and the lower of two bar metrics meant for sheets rather than pages.
VantorScaffold* chromePage(const QString& title, bool inSheet, bool bottomBar, bool underBar, bool loading = false)
{
    AppBar::Args bar;
    bar.titleText = title;
    bar.leading = inSheet ? nullptr : chromeLeading();
    bar.actions = {chromeActions()};
    bar.toolbarHeight = inSheet ? BarMetrics::kSheetBarHeight : BarMetrics::kPageBarHeight;
    VantorScaffold::Args a;
    a.bar = new ScaffoldBar({.inSheet = inSheet, .content = new AppBar(bar), .loading = loading});
    // Eight rows of 60 need 480 plus the offset at the top, so in a picture 480 high the content
    // runs past the bottom edge.
    a.body = new ChromeDemoBody(8);
    if (underBar) {
        auto* strip = new TonalButton(TonalButtonSize::compact, &Glyphs::search(), QStringLiteral("Keyword: Tokyo"), [] {});
        auto* holder = new QWidget;
        // Less 6 above and below, this leaves the button 32 high.
        holder->setFixedHeight(44);
        auto* l = new QHBoxLayout(holder);
        l->setContentsMargins(20, 6, 20, 6);
        l->addWidget(strip);
        // Takes the spare width, so the button keeps its natural width at the leading side.
        l->addStretch(1);
        a.underBar = holder;
    }
    if (bottomBar) {
        auto* dock = new ChromeDockedBar;
        // The width fits the narrow picture of 390 with 15 to spare on each side. The margins
        // below leave the field 328 by 44, which is 6 inside the pill at the sides and 2 at the
        // top and bottom.
        dock->setFixedSize(360, 56);
        auto* l = new QHBoxLayout(dock);
        l->setContentsMargins(16, 4, 16, 8);
        // The dock is the controller's parent, so the controller lives as long as the dock that
        // holds the field.
        l->addWidget(new SearchField({.controller = new TextEditingController(QString(), dock)}));
        a.bottomBar = dock;
    }
    return new VantorScaffold(a);
}

// A page standing in the application's window, under the view facts of the shot's size.
QWidget* inWindow(QWidget* page, QSize size)
{
    // The size is the one of the shot, not of the entry: 760 by 480 for the main page picture and
    // 390 by 640 for its narrow variant. The same widget is returned so that the call can wrap a
    // page inside a make function.
    gallery::installViewScope(page, size);
    return page;
}

// A sheet around a page: what a scaffold inside a bottom sheet sees.
class ChromeSheet final : public KitWidget {
public:
    // Takes ownership of the page, which must not be null. The sheet scope is installed first, so
    // it is already in place when the page joins the tree under it.
    explicit ChromeSheet(QWidget* page) : m_page(page)
    {
        SheetProvider::install(this, {SheetType::bottomSheet, {}, {}});
        page->setParent(this);
    }

protected:
    // There is no layout here, so this alone sizes the page. It starts 40 down: in a sheet 480
    // high it gets the lower 440.
    void resizeEvent(QResizeEvent*) override { m_page->setGeometry(rect().adjusted(0, 40, 0, 0)); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The scrim fills the whole widget, but the page lies over it from 40 down, so it is the
        // strip at the top that shows it.
        p.fillRect(rect(), ColorSchemeExtension::alertScrim(scheme()).toQColor());
    }

private:
    // Owned through the Qt parent set in the constructor; this pointer only serves to place it.
    QWidget* m_page;
};

// The entries below keep this order within the Chrome page. None of the page frames has its own
// applyState, so they use the default one, at rest only.
const gallery::Registrar registrar([] {
    const std::vector<std::pair<QString, QSize>> narrow{{QStringLiteral("narrow"), {390, 640}}};
    gallery::add({.page = QStringLiteral("Chrome"),
                  .id = QStringLiteral("page-frame"),
                  .title = QStringLiteral("Page frame with its floating bar"),
                  .size = {760, 480},
                  .make = [](const gallery::Shot& shot) { return inWindow(chromePage(QStringLiteral("Proxies"), false, false, false), shot.size); },
                  .variants = narrow,
                  .fullBleed = true});
    gallery::add({.page = QStringLiteral("Chrome"),
                  .id = QStringLiteral("page-frame-bars"),
                  .title = QStringLiteral("Page frame with under-bar content, a loading bar and a bottom bar"),
                  .size = {760, 480},
                  .make = [](const gallery::Shot& shot) {
                      // The flags after the title are: not in a sheet, with the bottom bar, with
                      // the strip under the bar, and loading.
                      return inWindow(chromePage(QStringLiteral("Connections"), false, true, true, true), shot.size);
                  },
                  .variants = narrow,
                  .fullBleed = true});
    gallery::add({.page = QStringLiteral("Chrome"),
                  .id = QStringLiteral("page-frame-sheet"),
                  .title = QStringLiteral("Page frame inside a bottom sheet"),
                  .size = {480, 480},
                  .make = [](const gallery::Shot& shot) {
                      // The view scope goes on the sheet, the outermost widget, with the page
                      // inside it. The same inSheet flag has to be passed to chromePage by hand,
                      // as the page is built before the sheet exists.
                      return inWindow(new ChromeSheet(chromePage(QStringLiteral("Edit group"), true, false, false)), shot.size);
                  },
                  .fullBleed = true});

    gallery::add({.page = QStringLiteral("Chrome"),
                  .id = QStringLiteral("navigation-bar"),
                  .title = QStringLiteral("Bottom navigation bar"),
                  .size = {420, 120},
                  .states = {gallery::State::rest, gallery::State::hover, gallery::State::focused},
                  .make =
                      [](const gallery::Shot&) {
                          // Returns a function that makes the glyph, so the widget is built when
                          // the bar asks for it. The glyph is captured by reference and must
                          // outlive the bar; a temporary passed here would dangle. The flag is
                          // captured by value.
                          auto glyph = [](const Glyph& g, bool sel) { return [&g, sel] { return new AnimatedGlyph(g, sel); }; };
                          // The first glyph is marked selected to match the index 0 passed after
                          // the list; the two are set separately and must agree.
                          auto* bar = new NavigationBar({{glyph(Glyphs::search(), true), QStringLiteral("Dashboard")},
                                                         {glyph(Glyphs::copy(), false), QStringLiteral("Proxies")},
                                                         {glyph(Glyphs::paste(), false), QStringLiteral("Profiles")},
                                                         {glyph(Glyphs::selectAll(), false), QStringLiteral("Settings and more")}},
                                                        0, [](int) {});
                          auto* holder = new QWidget;
                          auto* l = new QVBoxLayout(holder);
                          l->setContentsMargins(0, 0, 0, 0);
                          // Pushes the bar to the bottom of the picture, where it stands in a
                          // window.
                          l->addStretch(1);
                          l->addWidget(bar);
                          bar->setObjectName(QStringLiteral("target"));
                          return holder;
                      },
                  .applyState =
                      [](QWidget* holder, const gallery::Shot& shot) {
                          auto* bar = holder->findChild<NavigationBar*>();
                          // The state goes to the second destination rather than to the bar's
                          // centre, which would be between two of them. As the first is the
                          // selected one, hover and focus are seen on an unselected destination.
                          gallery::applyDefaultState(bar->column(1), shot);
                      },
                  .fullBleed = true});

    gallery::add({.page = QStringLiteral("Chrome"),
                  .id = QStringLiteral("navigation-dock"),
                  .title = QStringLiteral("Floating navigation dock: at rest, lens lifted, and five destinations"),
                  .size = {420, 300},
                  .make =
                      [](const gallery::Shot&) {
                          auto* box = new QWidget;
                          auto* l = new QVBoxLayout(box);
                          l->setContentsMargins(0, 8, 0, 0);
                          l->setSpacing(0);
                          const std::vector<GlyphDestination> four{{&Glyphs::search(), QStringLiteral("Dashboard")},
                                                                            {&Glyphs::copy(), QStringLiteral("Proxies")},
                                                                            {&Glyphs::paste(), QStringLiteral("Profiles")},
                                                                            {&Glyphs::selectAll(), QStringLiteral("Settings")}};
                          l->addWidget(new NavigationDock(four, 1, [](int) {}));
                          auto* lifted = new NavigationDock(four, 2, [](int) {});
                          // Three docks share the box, so a lookup by type alone could not tell
                          // which to press; applyState finds this one by its name.
                          lifted->setObjectName(QStringLiteral("lifted"));
                          l->addWidget(lifted);
                          // A copy, so the docks with four destinations keep their list. The fifth
                          // is appended, and the index 4 below selects it.
                          auto five = four;
                          five.push_back({&Glyphs::sortHandle(), QStringLiteral("Connections")});
                          l->addWidget(new NavigationDock(five, 4, [](int) {}));
                          l->addStretch(1);
                          return box;
                      },
                  .applyState =
                      [](QWidget* holder, const gallery::Shot&) {
                          auto* dock = holder->findChild<NavigationDock*>(QStringLiteral("lifted"));
                          // With four equal destinations the centre is the line between the second
                          // and third, so 40 to its right lands on the third, the one selected in
                          // this dock.
                          const QPointF at(dock->barRect().center().x() + 40, dock->barRect().center().y());
                          QMouseEvent press(QEvent::MouseButtonPress, at, dock->mapToGlobal(at), Qt::LeftButton,
                                            Qt::LeftButton, Qt::NoModifier);
                          // Only a press is sent and no release, so the dock stays held down and
                          // the lens is still lifted when the picture is taken. sendEvent delivers
                          // before it returns, which is why the event may live on the stack; a
                          // posted one could not.
                          QApplication::sendEvent(dock, &press);
                      },
                  .variants = {{QStringLiteral("narrow"), {320, 300}}},
                  .fullBleed = true});

    // Builds one sidebar without a parent; the layout that receives it takes it over. The make
    // function below captures this lambda by value, because it runs long after the registering
    // function has returned and a reference would dangle.
    auto sidebar = [](bool expanded, QSizeF controls, int selected) {
        const std::vector<GlyphDestination> dest{{&Glyphs::search(), QStringLiteral("Dashboard")},
                                                   {&Glyphs::copy(), QStringLiteral("Proxies")},
                                                   {&Glyphs::paste(), QStringLiteral("Profiles")},
                                                   {&Glyphs::selectAll(), QStringLiteral("Connections")},
                                                   {&Glyphs::sortHandle(), QStringLiteral("Settings")}};
        return new NavigationSidebar({dest, selected, expanded, [](int) {}, [] {}, controls});
    };
    gallery::add({.page = QStringLiteral("Chrome"),
                  .id = QStringLiteral("sidebar"),
                  .title = QStringLiteral("Navigation sidebar: rail, expanded, and beside window buttons"),
                  .size = {640, 360},
                  .make =
                      [sidebar](const gallery::Shot&) {
                          auto* box = new QWidget;
                          auto* l = new QHBoxLayout(box);
                          l->setContentsMargins(0, 0, 0, 0);
                          l->setSpacing(24);
                          // The empty braces pass a default QSizeF, which Qt makes invalid (-1 by
                          // -1) rather than zero. Only the third sidebar is given a real size for
                          // the window buttons, 78 by 32.
                          l->addWidget(sidebar(false, {}, 1));
                          l->addWidget(sidebar(true, {}, 1));
                          l->addWidget(sidebar(true, {78, 32}, 3));
                          // Takes the width left over, so the three sidebars stand at their own
                          // widths from the leading edge instead of spreading over the 640.
                          l->addStretch(1);
                          return box;
                      },
                  .fullBleed = true});
});

} // namespace
