/*
 * Lays out equal columns of icon and caption and paints a pill behind the selected icon. Each
 * column wraps its content in a press region that turns an activation into an index for the
 * owner's callback; the highlight moves only when setSelectedIndex() is called. The bar fits the
 * captions itself, since one font has to suit all columns, and pushes text, font and line height
 * into the contents. That fitting runs after each layout and scope change, because it depends on
 * both column width and text style.
 */
#include "vantor_ui/controls/navigation_bar.h"

#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/glyphs/glyph_icon.h"
#include "vantor_ui/surfaces/content_style.h"
#include "vantor_ui/surfaces/press_surface.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/context.h"
#include "vantor_ui/runtime/smooth_painter.h"
#include "vantor_ui/runtime/assign.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vantor_ui {

namespace {
constexpr auto kIndicatorDuration = std::chrono::milliseconds(500);

// The bar's level: block on dark schemes, card on light ones; the pill one level above.
SurfaceLevel navigationBarLevel(const ColorScheme& s)
{
    return s.isDark() ? SurfaceLevel::block : SurfaceLevel::card;
}

// Icon box with the indicator pill behind it, caption below. The bar fits the captions of all
// columns together and hands each its text, so every column keeps the same size.
class NavigationColumnContent final : public KitWidget {
public:
    NavigationColumnContent(QWidget* icon, QWidget* parent) : KitWidget(parent), m_icon(icon)
    {
        // Presses pass through to the press region around this content, so the icon and caption do
        // not swallow a tap.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        if (m_icon)
            m_icon->setParent(this);
    }
    void setSelected(bool selected, bool animate)
    {
        // Stored first because restyle() below reads it to pick the icon colour.
        m_selected = selected;
        // An animated change passes only a target, a duration and a curve; the repaint callback is
        // handed over in the other branch. The bar's constructor takes that branch first for each
        // column, with equal start and end values so the pill stands at 0 or 1 without moving.
        if (animate)
            m_anim.change(selected ? 1.0 : 0.0, BuildContextExtension::motionDuration(this, Duration(kIndicatorDuration)),
                          Curves::easeInOutCubic());
        else
            m_anim.start([this] { update(); }, selected ? 1.0 : 0.0, selected ? 1.0 : 0.0, Duration(0));
        // Other icon widgets fail this cast and show the selection through their theme colour.
        if (auto* g = qobject_cast<AnimatedGlyph*>(m_icon))
            g->setSelected(selected);
        restyle();
    }
    [[nodiscard]] double indicator() const { return m_anim.value(); }
    [[nodiscard]] QRectF indicatorBox() const { return m_box; }
    void restyle()
    {
        const ColorScheme s = scheme();
        IconThemeData icons;
        icons.size = 24;
        icons.color = m_selected ? s.primary : s.onSurfaceVariant;
        if (m_icon)
            IconTheme::install(m_icon, icons);
        update();
    }
    void setCaption(QString text, const QFont& font, double lineHeight)
    {
        m_caption = std::move(text);
        m_font = font;
        m_lineHeight = lineHeight;
        // The line height takes part in the vertical centring, so a new caption can move the icon
        // box too.
        layoutContent();
        update();
    }
    [[nodiscard]] const QString& caption() const { return m_caption; }
    [[nodiscard]] const QFont& captionFont() const { return m_font; }
    [[nodiscard]] QRectF captionRect() const
    {
        // Two pixels stay free on each side. fitCaptions() subtracts the same 4 from the narrowest
        // column, so change both together.
        return QRectF(2, m_box.bottom() + 4, std::max(0, width() - 4), m_lineHeight);
    }
    QSize sizeHint() const override { return QSize(64, int(std::ceil(32 + 4 + m_lineHeight))); }

protected:
    void resizeEvent(QResizeEvent*) override { layoutContent(); }
    void paintEvent(QPaintEvent*) override
    {
        vantor_ui::SmoothPainter p(this);
        const ColorScheme s = scheme();
        // One value drives both fade and width: at 0.5 the pill is 32 pixels wide, centred in its
        // 64 pixel box, at half opacity.
        const double v = std::clamp(m_anim.value(), 0.0, 1.0);
        if (v > 0.0) {
            p.save();
            p.setOpacity(v);
            const QRectF pill(m_box.center().x() - m_box.width() * v / 2.0, m_box.top(), m_box.width() * v, m_box.height());
            AppShape::all(1000).fill(p, pill, colorOf(raised(navigationBarLevel(s)), s).toQColor());
            p.restore();
        }
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(m_font);
        p.setPen((m_selected ? s.onSurface : s.onSurfaceVariant).toQColor());
        p.drawText(captionRect(), Qt::AlignCenter | Qt::TextSingleLine, m_caption);
    }
    void scopeChanged(const QByteArray& key) override
    {
        restyle();
        KitWidget::scopeChanged(key);
    }

private:
    // The icon box and caption stand centred as a column.
    void layoutContent()
    {
        // Adds the icon box, the gap and one caption line. In a column 80 high with a line height
        // of 16 this gives 52, so the icon box starts at 14 and the caption at 50.
        const double h = 32 + 4 + m_lineHeight;
        const double top = (height() - h) / 2.0;
        m_box = QRectF((width() - 64) / 2.0, top, 64, 32);
        if (m_icon) {
            const QSize hint = m_icon->sizeHint();
            m_icon->setGeometry(QRectF(m_box.center().x() - hint.width() / 2.0, m_box.center().y() - hint.height() / 2.0,
                                       hint.width(), hint.height()).toRect());
        }
    }

    QWidget* m_icon;
    QString m_caption;
    QFont m_font;
    double m_lineHeight = 16;
    SimpleAnimation m_anim;
    QRectF m_box;
    bool m_selected = false;
};
} // namespace

// Joins the drawn content to the press region that handles input. The region fills the column, so
// the whole cell responds and not just the icon.
class NavigationBar::Column final : public QWidget {
public:
    Column(QWidget* icon, const QString& label, std::function<void()> onTap, QWidget* parent) : QWidget(parent)
    {
        m_content = new NavigationColumnContent(icon, nullptr);
        PressRegion::Args a;
        a.onPressed = std::move(onTap);
        a.focusable = true;
        // The ring stands round the indicator pill, where the eye looks for the selection.
        a.focusRing = [content = m_content](const QRectF&) {
            // The box is read each time the ring is placed, so it follows later layouts. The ring
            // surrounds the pill's full size with 3 pixels to spare, 70 by 38.
            return PressRegion::FocusRingPlace{AppShape::all(1000), content->indicatorBox().adjusted(-3, -3, 3, 3), true};
        };
        m_region = new PressRegion(std::move(a), m_content, this);
        m_region->setCursor(Qt::PointingHandCursor);
        setAccessibleName(label);
    }
    NavigationColumnContent* content() const { return m_content; }
    PressRegion* region() const { return m_region; }

protected:
    void resizeEvent(QResizeEvent*) override { m_region->setGeometry(rect()); }

private:
    NavigationColumnContent* m_content;
    PressRegion* m_region;
};

NavigationBar::NavigationBar(std::vector<NavigationDestination> destinations, int selectedIndex,
                             std::function<void(int)> onDestinationSelected, QWidget* parent)
    : KitWidget(parent), m_selected(selectedIndex), m_onSelected(std::move(onDestinationSelected))
{
    for (int i = 0; i < int(destinations.size()); ++i) {
        // A destination without an icon factory yields a null icon, which the content accepts.
        QWidget* icon = destinations[i].icon ? destinations[i].icon() : nullptr;
        auto* c = new Column(icon, destinations[i].label,
                             [this, i] {
                                 if (m_onSelected)
                                     m_onSelected(i);
                             },
                             this);
        c->content()->setSelected(i == m_selected, false);
        m_columns.push_back(c);
        m_labels.push_back(destinations[i].label);
    }
}

NavigationBar::~NavigationBar() = default;

void NavigationBar::setSelectedIndex(int index)
{
    // Setting the current index again returns here, so a running animation is not disturbed. An
    // index outside the range, such as -1, leaves no column selected.
    if (!assignIfChanged(m_selected, index))
        return;
    for (int i = 0; i < count(); ++i)
        m_columns[i]->content()->setSelected(i == index, true);
}

QWidget* NavigationBar::column(int i) const
{
    return i >= 0 && i < count() ? m_columns[i]->region() : nullptr;
}

double NavigationBar::indicatorValue(int i) const
{
    return i >= 0 && i < count() ? m_columns[i]->content()->indicator() : 0.0;
}

void NavigationBar::setBottomInset(double inset)
{
    m_bottomInset = inset;
    updateGeometry();
    // Lays the columns out again without waiting for a real resize. Passing null works only while
    // resizeEvent() leaves its argument unused.
    resizeEvent(nullptr);
}

QSize NavigationBar::sizeHint() const
{
    return QSize(360, int(kHeight + m_bottomInset));
}

void NavigationBar::resizeEvent(QResizeEvent*)
{
    const int n = count();
    if (n == 0)
        return;
    const double w = double(width()) / n;
    for (int i = 0; i < n; ++i) {
        // Right to left mirrors the place only: with four columns, index 0 stands in slot 3 and
        // still reports 0.
        const int x = layoutDirection() == Qt::RightToLeft ? n - 1 - i : i;
        m_columns[i]->setGeometry(QRectF(x * w, 0, w, kHeight).toRect());
    }
    fitCaptions();
}

void NavigationBar::scopeChanged(const QByteArray& key)
{
    fitCaptions();
    KitWidget::scopeChanged(key);
}

void NavigationBar::fitCaptions()
{
    if (m_columns.empty())
        return;
    // Rounding to whole pixels can make column widths differ slightly, so the narrowest one sets
    // the room for all.
    int narrowest = m_columns.front()->width();
    for (const Column* c : m_columns)
        narrowest = std::min(narrowest, c->width());
    QWidget* context = m_columns.front()->content();
    const TextStyle style = DefaultTextStyle::merged(context, textStyleOf(AppTextStyle::caption1, context, true));
    const double textScale = textScaleOf(context);
    const CaptionFit fit = NavigationCaption::fit(m_labels, style.toFont(textScale), narrowest - 4.0);
    // A shrunk caption keeps the line box of the full size, so the bar keeps its height.
    const double box = style.lineHeight(textScale);
    for (int i = 0; i < count(); ++i)
        m_columns[i]->content()->setCaption(fit.shown[i], fit.font, box);
}

DrawnCaption NavigationBar::drawnCaption(int i) const
{
    DrawnCaption out;
    if (i < 0 || i >= count())
        return out;
    const auto* content = m_columns[i]->content();
    // Moves the caption's rect into the bar's coordinates, then narrows it to the measured text
    // around the same centre, as the centred drawing places it.
    const QPoint origin = content->mapTo(this, QPoint(0, 0));
    out.slot = QRectF(m_columns[i]->geometry());
    out.text = content->caption();
    const QRectF r = content->captionRect().translated(origin);
    const double w = QFontMetricsF(content->captionFont()).horizontalAdvance(out.text);
    out.textRect = QRectF(r.center().x() - w / 2.0, r.top(), w, r.height());
    return out;
}

void NavigationBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const ColorScheme s = scheme();
    // Covers the whole widget, so the strip added by the bottom inset takes the bar's colour
    // although the columns end at kHeight.
    p.fillRect(rect(), colorOf(navigationBarLevel(s), s).toQColor());
}

} // namespace vantor_ui
