/*
 * Lays out the bars that float over a sheet's content. FloatingHeaderBody gives its body the whole
 * area, then puts a header with a fading scrim over the top and a liftable bar over the bottom.
 * Size hints flow up from the children and the resize handlers split the height again, so both
 * must use the same gaps. The bottom bar also moves between layouts, whenever its SheetOverhang
 * reports a new value.
 */
#include "vantor_ui/sheets/sheet_header.h"

#include "vantor_ui/runtime/curves.h"
#include "vantor_ui/sheets/paged_sheet.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace vantor_ui {

namespace {
constexpr double kScrimAlpha = 0.9;
// Matches the 10 high slot of SheetDragHandle, so the handle fills the top gap exactly.
constexpr int kToolBarGap = 10;
} // namespace

// Gives ten stops: one at the top, then nine that fade from c to the bottom. For h 100,
// scrimExtent 20 and solidFraction 0.5, c is 80 * 0.5 / 100 = 0.4: the colour holds 0.9 alpha down
// to 0.4, and the middle step (d 0.5) lies at 0.7. A zero height starts the fade at the top
// instead of dividing by zero.
std::vector<ScrimStop> floatingHeaderScrim(double h, Color color, double solidFraction, double scrimExtent)
{
    std::vector<ScrimStop> stops;
    const double c = h > 0 ? (h - scrimExtent) * solidFraction / h : 0.0;
    stops.push_back({0.0, color.withAlpha(kScrimAlpha)});
    for (int i = 0; i <= 8; ++i) {
        const double d = i / 8.0;
        // The ends skip the curve, so the fade starts at exactly the full scrim alpha and ends at
        // exactly zero.
        const double eased = d > 0 && d < 1 ? Curves::easeInOut()->transform(d) : d;
        stops.push_back({c + (1.0 - c) * d, color.withAlpha(kScrimAlpha * (1.0 - eased))});
    }
    return stops;
}

// The scrim of a floating header: the gradient over the whole header, no pointers.
class HeaderScrim final : public QWidget {
public:
    HeaderScrim(QWidget* parent, Color color, double solidFraction, double scrimExtent)
        : QWidget(parent), m_color(color), m_solidFraction(solidFraction), m_scrimExtent(scrimExtent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        // QGradient accepts positions from 0 to 1 only, and a header lower than its scrim extent
        // gives negative ones: height 10 with extent 20 and fraction 0.5 makes c -0.5.
        for (const ScrimStop& s : floatingHeaderScrim(height(), m_color, m_solidFraction, m_scrimExtent))
            g.setColorAt(std::clamp(s.position, 0.0, 1.0), s.color.toQColor());
        p.fillRect(rect(), g);
    }

private:
    Color m_color;
    double m_solidFraction;
    double m_scrimExtent;
};

FloatingHeader::FloatingHeader(Color color, double solidFraction, double scrimExtent, QWidget* child, QWidget* parent)
    : KitWidget(parent), m_child(child), m_color(color), m_solidFraction(solidFraction), m_scrimExtent(scrimExtent)
{
    m_scrim = new HeaderScrim(this, color, solidFraction, scrimExtent);
    // Reparented after the scrim was made, so the child stacks above it.
    if (m_child)
        m_child->setParent(this);
}

QSize FloatingHeader::sizeHint() const
{
    const QSize c = m_child ? m_child->sizeHint() : QSize();
    // The scrim reaches below the child: a child 50 high with an extent of 20 asks for 70, and
    // resizeEvent() gives the child 50 of it back.
    return {c.width(), c.height() + int(std::lround(m_scrimExtent))};
}

void FloatingHeader::resizeEvent(QResizeEvent* e)
{
    KitWidget::resizeEvent(e);
    m_scrim->setGeometry(rect());
    if (m_child)
        m_child->setGeometry(0, 0, width(), std::max(0, height() - int(std::lround(m_scrimExtent))));
}

// ---------------------------------------------------------------------------------------------

SheetToolBar::SheetToolBar(QWidget* child, bool draggable, QWidget* parent)
    : QWidget(parent), m_child(child), m_draggable(draggable)
{
    if (m_child)
        m_child->setParent(this);
    // A sheet with its own pages has a handle already, so a bar on such a page adds none. The test
    // reads the parent given at construction; moving the bar later does not change it.
    if (draggable && !isSheetPage(parent))
        m_handle = new SheetDragHandle(this);
}

QSize SheetToolBar::sizeHint() const
{
    const QSize c = m_child ? m_child->sizeHint() : QSize();
    // A child 44 high asks for 64, which resizeEvent() splits into 10, 44 and 10.
    return {c.width(), kToolBarGap + c.height() + kToolBarGap};
}

void SheetToolBar::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    if (m_handle)
        m_handle->setGeometry(0, 0, width(), kToolBarGap);
    if (m_child)
        m_child->setGeometry(0, kToolBarGap, width(), std::max(0, height() - 2 * kToolBarGap));
}

void SheetToolBar::mousePressEvent(QMouseEvent* e)
{
    // Presses on the gaps go on: to the sheet's drag when the bar is draggable (the sheet watches
    // every press on its surface), to what lies beneath otherwise.
    e->ignore();
}

// ---------------------------------------------------------------------------------------------

SheetOverhangLift::SheetOverhangLift(QWidget* child, QWidget* parent) : QWidget(parent), m_child(child)
{
    if (m_child)
        m_child->setParent(this);
    if (parent)
        setOverhang(SheetOverhangScope::of(parent));
}

void SheetOverhangLift::setOverhang(SheetOverhang* overhang)
{
    if (overhang == m_overhang)
        return;
    // Without this the old overhang would go on moving the bar after a change of parent.
    if (m_overhang)
        disconnect(m_overhang, nullptr, this, nullptr);
    m_overhang = overhang;
    if (m_overhang)
        connect(m_overhang, &SheetOverhang::valueChanged, this, &SheetOverhangLift::sync);
    sync();
}

// Owners place the bar through this and not setGeometry(), which the next sync() would overwrite.
void SheetOverhangLift::setBase(const QRect& geometry)
{
    m_base = geometry;
    sync();
}

void SheetOverhangLift::sync()
{
    // Before the first base there is no place to lift from, so a new overhang value must wait.
    if (m_base.isNull())
        return;
    // Worked out from the base and not the current geometry, so lifts do not add up: a base top of
    // 500 with a lift of 12.4 gives 488, and a lift of 0 gives 500 again.
    setGeometry(m_base.translated(0, -int(std::lround(lift()))));
}

QSize SheetOverhangLift::sizeHint() const
{
    return m_child ? m_child->sizeHint() : QWidget::sizeHint();
}

bool SheetOverhangLift::event(QEvent* e)
{
    // The overhang is looked up through the parent, so a new parent or a change of scopes may
    // bring another one, or none.
    if (e->type() == QEvent::ParentChange || e->type() == ScopeChangedEvent::eventType())
        setOverhang(parentWidget() ? SheetOverhangScope::of(parentWidget()) : nullptr);
    return QWidget::event(e);
}

void SheetOverhangLift::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    if (m_child)
        m_child->setGeometry(rect());
}

// ---------------------------------------------------------------------------------------------

FloatingHeaderBody::FloatingHeaderBody(Color color, SheetToolBar* toolBar, QWidget* body, QWidget* bottomBar,
                                       QWidget* parent)
    : QWidget(parent), m_body(body)
{
    if (m_body)
        m_body->setParent(this);
    // With no extra extent and a fraction of 0.5, the scrim is solid over the upper half of the
    // bar and fades over the lower half.
    m_header = new FloatingHeader(color, 0.5, 0.0, toolBar, this);
    if (bottomBar)
        m_lift = new SheetOverhangLift(bottomBar, this);
}

int FloatingHeaderBody::heightForWidth(int w) const
{
    int h = m_body ? (m_body->hasHeightForWidth() ? m_body->heightForWidth(w) : m_body->sizeHint().height()) : 0;
    // The header overlaps the body, so the larger height counts and not the sum: a body of 300
    // under a header of 64 needs 300.
    return std::max(h, m_header->sizeHint().height());
}

QSize FloatingHeaderBody::sizeHint() const
{
    // Before the first layout there is no width to measure with, so 400 is assumed.
    const int w = width() > 0 ? width() : 400;
    return {w, heightForWidth(w)};
}

void FloatingHeaderBody::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    if (m_body)
        m_body->setGeometry(rect());
    m_header->setGeometry(0, 0, width(), m_header->sizeHint().height());
    // Raised over the body, and the bottom bar after it, so the bottom bar wins where a low sheet
    // makes the two overlap.
    m_header->raise();
    if (m_lift) {
        const int h = m_lift->sizeHint().height();
        m_lift->setBase(QRect(0, height() - h, width(), h));
        m_lift->raise();
    }
}

} // namespace vantor_ui
