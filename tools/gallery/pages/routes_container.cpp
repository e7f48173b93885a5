// Routes: the container transform, a tile of a page growing into a full page and back.
#include "gallery.h"
#include "routes_support.h"

#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/controls/bar_item_presence.h"
#include "vantor_ui/controls/button.h"
#include "vantor_ui/controls/tonal_button.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/routes/open_container.h"
#include "vantor_ui/routes/page_transition.h"
#include "vantor_ui/shapes/app_shape.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/kit_widget.h"
#include "vantor_ui/theme/theme.h"

#include <QApplication>
#include <QPainter>

namespace {

using namespace vantor_ui;

// One proxy tile: name, kind and delay on a card.
class ContainerTile final : public KitWidget {
public:
    // Takes finished strings, including the unit of the delay, and paints them as they are.
    ContainerTile(QString name, QString kind, QString delay)
        : m_name(std::move(name)), m_kind(std::move(kind)), m_delay(std::move(delay))
    {
    }

protected:
    // Lays out the text for a tile 64 high: the name from 10 to 34, and the line with kind and
    // delay from 36 to 56, both 14 in from either side.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ColorScheme& s = scheme();
        // The corner radius of 16 matches the radius given to the OpenContainer below, so the
        // container's outline and the tile inside it have the same corners.
        p.fillPath(AppShape::all(16).path(QRectF(rect())), colorOf(SurfaceLevel::card, s).toQColor());
        p.setPen(s.onSurface.toQColor());
        p.setFont(textStyleOf(AppTextStyle::body, this, true).toFont());
        p.drawText(QRectF(14, 10, width() - 28, 24), Qt::AlignLeft | Qt::AlignVCenter, m_name);
        p.setPen(s.onSurfaceVariant.toQColor());
        p.setFont(textStyleOf(AppTextStyle::footnote, this).toFont());
        p.drawText(QRectF(14, 36, width() - 28, 20), Qt::AlignLeft | Qt::AlignVCenter, m_kind);
        p.setPen(s.primary.toQColor());
        // Shares the rectangle and the footnote font with the kind, and is told apart by its right
        // alignment and the primary colour.
        p.drawText(QRectF(14, 36, width() - 28, 20), Qt::AlignRight | Qt::AlignVCenter, m_delay);
    }

private:
    QString m_name;
    QString m_kind;
    QString m_delay;
};

// The page the tiles stand on.
class ContainerHome final : public KitWidget {
public:
    // Creates six tiles, of which the fourth is wrapped in an OpenContainer that can grow into a
    // page. As that index is always reached, the container pointer is set once the constructor is
    // done.
    ContainerHome()
    {
        const char* names[][3] = {{"Tokyo 01", "Trojan", "42 ms"},      {"Osaka 02", "VMess", "55 ms"},
                                  {"Singapore 01", "Trojan", "71 ms"}, {"Hong Kong 03", "Shadowsocks", "38 ms"},
                                  {"Los Angeles", "Hysteria 2", "168 ms"}, {"Frankfurt", "VLESS", "212 ms"}};
        for (int i = 0; i < 6; ++i) {
            const QString name = QString::fromLatin1(names[i][0]);
            const QString kind = QString::fromLatin1(names[i][1]);
            const QString delay = QString::fromLatin1(names[i][2]);
            QWidget* tile = nullptr;
            // Hong Kong 03 is the tile that opens. The index belongs to the position in the table
            // above, and the page built below repeats that row's name, kind and delay, so moving
            // the row means changing all of them.
            if (i == 3) {
                container = new OpenContainer(
                    {.radius = 16.0,
                     .closedBuilder = [name, kind, delay](std::function<void()>) -> QWidget* {
                         // The tile is returned without a parent, since it is handed to the
                         // container that asked for it. The callback it is offered is not used:
                         // the gallery opens the container by calling open() itself.
                         return new ContainerTile(name, kind, delay);
                     },
                     .openBuilder = [](std::function<void(std::any)>) -> QWidget* {
                         // Labels and values are two lists matched by position, six of each, so an
                         // entry added to one needs its partner in the other.
                         return new routes_gallery::DemoPage(
                             QStringLiteral("Hong Kong 03"),
                             {QStringLiteral("Type"), QStringLiteral("Server"), QStringLiteral("Port"), QStringLiteral("Cipher"),
                              QStringLiteral("UDP"), QStringLiteral("Delay")},
                             {QStringLiteral("Shadowsocks"), QStringLiteral("hk3.example.net"), QStringLiteral("8388"),
                              QStringLiteral("aes-256-gcm"), QStringLiteral("On"), QStringLiteral("38 ms")});
                     }},
                    this);
                tile = container;
            } else {
                tile = new ContainerTile(name, kind, delay);
                tile->setParent(this);
            }
            // Plain tiles and the container go into the same list, so resizeEvent can place them
            // without telling them apart.
            m_tiles.push_back(tile);
        }
    }
    OpenContainer* container = nullptr;

protected:
    void resizeEvent(QResizeEvent*) override
    {
        // At a width of 390 there are two columns of (390 - 32 - 12) / 2 = 173 each; at 720 there
        // are three of about 221. The 32 is the margin of 16 on both sides.
        const int columns = width() >= 600 ? 3 : 2;
        const double gap = 12;
        const double w = (width() - 32 - gap * (columns - 1)) / columns;
        // Fills the rows from left to right, with 76 from one row to the next. In the two-column
        // layout the opening tile, index 3, stands at x 201 and y 196; with three columns it
        // starts the second row at x 16. The transform therefore begins at a different place in
        // each variant.
        for (int i = 0; i < static_cast<int>(m_tiles.size()); ++i)
            m_tiles[i]->setGeometry(QRectF(16 + (i % columns) * (w + gap), 120 + (i / columns) * (64 + gap), w, 64).toRect());
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const ColorScheme& s = scheme();
        p.fillRect(rect(), colorOf(SurfaceLevel::page, s).toQColor());
        p.setPen(s.onSurface.toQColor());
        p.setFont(textStyleOf(AppTextStyle::largeTitle, this, true).toFont());
        // Ends at 100, which leaves a gap of 20 above the first row of tiles.
        p.drawText(QRectF(20, 56, width() - 40, 44), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Proxies"));
    }

private:
    std::vector<QWidget*> m_tiles;
};

// A navigator that fills the widget. The home page is created only by start(), so home is null
// until then, and addContainerShot must call start() before it uses the container.
class ContainerStage final : public QWidget {
public:
    ContainerStage() : navigator(new Navigator(this)) {}
    void start()
    {
        home = new ContainerHome;
        navigator->setGeometry(rect());
        // The builder captures this local pointer instead of the stage, and returns the page that
        // has already been made.
        ContainerHome* page = home;
        navigator->addRoute(new HomeRoute([page](QWidget*) { return page; }));
        // Lets the page be built and laid out, so the tile has its real place and size before the
        // transform starts from them.
        QApplication::processEvents();
    }
    Navigator* navigator;
    ContainerHome* home = nullptr;

protected:
    void resizeEvent(QResizeEvent*) override { navigator->setGeometry(rect()); }
};

// Registers one picture of the transform under way. The number of frames decides how far the
// movement has come when the picture is taken, so a change to it changes what the picture shows.
void addContainerShot(const QString& id, const QString& title, bool closing, int frames)
{
    gallery::add({.page = QStringLiteral("Routes"),
                  .id = id,
                  .title = title,
                  .size = {390, 700},
                  .make = [](const gallery::Shot&) { return new ContainerStage; },
                  .applyState =
                      [closing](QWidget* w, const gallery::Shot&) {
                          auto* stage = static_cast<ContainerStage*>(w);
                          stage->start();
                          stage->home->container->open();
                          // The controller is set straight to its end value, because a pop right
                          // after open() would start from a page that has hardly grown. Events are
                          // then processed so the open page is in place before it closes again.
                          if (closing) {
                              // Opened at rest first, then the pop plays the way back.
                              stage->home->container->route()->controller()->setValue(1.0);
                              QApplication::processEvents();
                              stage->navigator->pop();
                          }
                      },
                  .variants = {{QStringLiteral("wide"), {720, 600}}},
                  .settleFrames = frames,
                  .fullBleed = true});
}

// A page of the demo kind with one bar action at its top end, kept in place while pages move.
QWidget* pageWithBarItem(QWidget* page, const Glyph* glyph)
{
    // The action is a child of the page and moves along with it in the widget tree. Its handler is
    // empty because the button is never pressed here.
    auto* item = new BarItemPresence(PresenceKind::item, new IconButton({.glyph = glyph, .onPressed = [] {}}), page);
    TonalButtonTheme::install(item, TonalButtonSize::bar);
    // Keeps the action at the top end whenever the page changes its size, from outside and without
    // a subclass of the page.
    class Place final : public QObject {
    public:
        // Made a child of the page, so it lives exactly as long as the page whose events it
        // watches.
        Place(QWidget* page, QWidget* item) : QObject(page), m_item(item) { page->installEventFilter(this); }
        bool eventFilter(QObject* o, QEvent* e) override
        {
            // The action is 44 square with 16 to the right edge, so on a page 390 wide it stands
            // at x 330 and y 56. Two pages of equal width therefore put their actions at the same
            // spot.
            if (e->type() == QEvent::Resize)
                m_item->setGeometry(static_cast<QWidget*>(o)->width() - 16 - 44, 56, 44, 44);
            // The event is only observed. Returning true would keep the resize from the page
            // itself.
            return false;
        }

    private:
        QWidget* m_item;
    };
    // The pointer need not be kept, as the page owns the object. It is attached before the page is
    // returned, so it sees the resizes that follow.
    new Place(page, item);
    return page;
}

const gallery::Registrar registrar([] {
    gallery::add({.page = QStringLiteral("Routes"),
                  .id = QStringLiteral("routes-bar-items"),
                  .title = QStringLiteral("Bar items stay at their place while a card page slides in over theirs"),
                  .size = {390, 700},
                  .make =
                      [](const gallery::Shot&) {
                          auto* stage = new ContainerStage;
                          return stage;
                      },
                  .applyState =
                      [](QWidget* w, const gallery::Shot&) {
                          // Uses the stage for its navigator alone. start() is not called, so the
                          // tile page is never made, and the steps here set the size and the first
                          // route themselves.
                          auto* stage = static_cast<ContainerStage*>(w);
                          stage->navigator->setGeometry(stage->rect());
                          stage->navigator->addRoute(new HomeRoute([](QWidget*) {
                              return pageWithBarItem(new routes_gallery::DemoPage(QStringLiteral("Profiles"),
                                                                                  {QStringLiteral("Office"), QStringLiteral("Home"),
                                                                                   QStringLiteral("Travel")}),
                                                     &Glyphs::search());
                          }));
                          // The first page must be standing before the second is pushed, so that
                          // the card slides in over a finished page with its action in place.
                          QApplication::processEvents();
                          // The second page has a different glyph at the same spot, which makes
                          // the change from one action to the other visible while the card moves.
                          // Its two lists of three are again matched by position.
                          stage->navigator->pushRoute(new CardPageRoute([](QWidget*) {
                              return pageWithBarItem(new routes_gallery::DemoPage(QStringLiteral("Office"),
                                                                                  {QStringLiteral("Subscription"),
                                                                                   QStringLiteral("Rules"),
                                                                                   QStringLiteral("Proxy groups")},
                                                                                  {QStringLiteral("Daily"), QStringLiteral("312"),
                                                                                   QStringLiteral("14")}),
                                                     &Glyphs::copy());
                          }));
                      },
                  .settleFrames = 5,
                  .fullBleed = true});

    // Both pictures run through the same callback; the flag adds the way back, and each has its
    // own number of frames.
    addContainerShot(QStringLiteral("routes-container-opening"),
                     QStringLiteral("Container transform: a tile grows into its page"), false, 6);
    addContainerShot(QStringLiteral("routes-container-closing"),
                     QStringLiteral("Container transform: the page closes back into its tile"), true, 8);
});

} // namespace
