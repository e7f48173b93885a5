// Controls: the floating navigation dock with the glass effect on, over a busy page: at rest, and
// pressed with its lens turned to glass and the bar glowing from the finger.
#include "gallery.h"

#include "vantor_ui/color/liquid_glass_style.h"
#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/controls/navigation_dock.h"
#include "vantor_ui/glass/glass_host.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/shapes/app_shape.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

namespace {

using namespace vantor_ui;

// A page of proxy cards with coloured delay chips for the glass to bend.
class DockGlassBackdrop final : public KitWidget {
public:
    explicit DockGlassBackdrop(QWidget* parent) : KitWidget(parent) {}

protected:
    // Colours are read from the scheme on every paint and none are cached, so a repaint is enough
    // to pick up a different scheme.
    void paintEvent(QPaintEvent*) override
    {
        const ColorScheme s = scheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), colorOf(SurfaceLevel::page, s).toQColor());
        // Four chip colours cycle against six names, so a pairing of name and colour comes back
        // only after twelve cards.
        const QColor chips[] = {s.primary.toQColor(), s.tertiary.toQColor(), s.error.toQColor(), s.secondary.toQColor()};
        static const char* names[] = {"Tokyo 01", "Osaka 02", "Singapore", "Hong Kong 3", "Frankfurt", "Los Angeles"};
        // Two columns share what is left after a margin of 16 on each side and a gap of 12. At
        // width 420 a card is (420 - 32 - 12) / 2 = 188 wide, and at 330 it is 143.
        const double w = (width() - 16 * 2 - 12) / 2.0;
        // Rows run on under the dock so the glass has cards and chips to bend.
        const QFont font = textStyleOf(AppTextStyle::body, this, true).toFont();
        const QFontMetricsF fm(font);
        p.setFont(font);
        // A row takes 74, which is the card height of 62 plus a gap of 12. At height 330 the rows
        // start at 18, 92, 166, 240 and 314, giving ten cards, the last two cut off by the bottom
        // edge.
        for (int i = 0; 18 + (i / 2) * 74 < height(); ++i) {
            // The remainder of i picks the column and the quotient the row. At width 420, i = 3
            // lands in the right column of the second row, at x = 16 + 188 + 12 = 216 and y = 92.
            const QRectF card(16 + (i % 2) * (w + 12), 18 + (i / 2) * 74, w, 62);
            AppShape::all(16).fill(p, card, colorOf(SurfaceLevel::card, s).toQColor());
            p.setPen(s.onSurface.toQColor());
            // The label ends 30 above the card's bottom and the chip starts 26 above it, so 4
            // stays free between them. Changing the card height or either inset means checking
            // this gap again.
            const QRectF line = card.adjusted(14, 8, -14, -30);
            p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                       fm.elidedText(QLatin1String(names[i % 6]), Qt::ElideRight, line.width()));
            AppShape::all(9).fill(p, QRectF(card.left() + 14, card.bottom() - 26, 58, 18), chips[i % 4]);
        }
    }
};

// Builds the page with the dock over it. The backdrop is created before the dock because later
// siblings stack on top in Qt. The pressed flag only chooses the object name here; the press
// itself is sent later, from applyState in addDockGlass.
QWidget* dockGlassScene(const gallery::Shot& shot, bool pressed)
{
    auto* root = new QWidget();
    LiquidGlassScope::install(root, LiquidGlassQuality::standard);
    GlassHost::install(root)->setDevicePixelRatio(shot.devicePixelRatio);
    auto* backdrop = new DockGlassBackdrop(root);
    auto* dock = new NavigationDock({{&Glyphs::search(), QStringLiteral("Dashboard")},
                                     {&Glyphs::copy(), QStringLiteral("Proxies")},
                                     {&Glyphs::paste(), QStringLiteral("Profiles")},
                                     {&Glyphs::selectAll(), QStringLiteral("Settings")}},
                                    1, [](int) {}, root);
    dock->setObjectName(pressed ? QStringLiteral("pressed") : QStringLiteral("rest"));
    // Stands in for a layout, which would set the backdrop and the dock side by side instead of
    // letting them overlap. It works as an event filter so that root can stay a plain QWidget.
    class Placer final : public QObject {
    public:
        Placer(QWidget* root, QWidget* backdrop, QWidget* dock) : QObject(root), m_backdrop(backdrop), m_dock(dock)
        {
            // The filter is installed on root alone, which is what makes the cast to QWidget in
            // eventFilter valid.
            root->installEventFilter(this);
        }
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::Resize) {
                auto* w = static_cast<QWidget*>(o);
                m_backdrop->setGeometry(w->rect());
                // The dock sits where the home shell puts it: over the bottom of the page.
                const int h = m_dock->sizeHint().height();
                // The dock spans the full width and is pushed up from the bottom by its own hinted
                // height. With a hint of 80 in a root 330 high it would start at 250.
                m_dock->setGeometry(0, w->height() - h, w->width(), h);
            }
            // Returning false lets root go on to handle the event itself.
            return false;
        }

    private:
        QWidget* m_backdrop;
        QWidget* m_dock;
    };
    // The pointer is not kept, since the QObject parent passed to the base class makes root delete
    // the placer along with its other children.
    new Placer(root, backdrop, dock);
    return root;
}

void addDockGlass(const QString& id, const QString& title, bool pressed)
{
    gallery::add({.page = QStringLiteral("Controls"),
                  .id = id,
                  .title = title,
                  .size = {420, 330},
                  .make = [pressed](const gallery::Shot& shot) { return dockGlassScene(shot, pressed); },
                  .applyState =
                      [pressed](QWidget* holder, const gallery::Shot&) {
                          // The resting entry uses the scene just as it was built.
                          if (!pressed)
                              return;
                          auto* dock = holder->findChild<NavigationDock*>();
                          // The point is in the dock's own coordinates, 30 to the right of the
                          // bar's middle at half its height. It is mapped to global separately for
                          // the event.
                          const QPointF at(dock->barRect().center().x() + 30, dock->barRect().center().y());
                          // On a press, Qt counts the button going down among the held buttons
                          // too, so the left button is passed twice.
                          QMouseEvent press(QEvent::MouseButtonPress, at, dock->mapToGlobal(at), Qt::LeftButton,
                                            Qt::LeftButton, Qt::NoModifier);
                          // sendEvent delivers before it returns, so an event on the stack is
                          // fine. No release follows, which leaves the dock held down while the
                          // frames settle.
                          QApplication::sendEvent(dock, &press);
                      },
                  .variants = {{QStringLiteral("narrow"), {330, 330}}},
                  .settleFrames = 30,
                  .fullBleed = true});
}

const gallery::Registrar registrar([] {
    addDockGlass(QStringLiteral("dock-glass"), QStringLiteral("Navigation dock on glass, at rest"), false);
    addDockGlass(QStringLiteral("dock-glass-pressed"),
                 QStringLiteral("Navigation dock on glass, pressed: the lens turns to glass and the bar glows"), true);
});

} // namespace
