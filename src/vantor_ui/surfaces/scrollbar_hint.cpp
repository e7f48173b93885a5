/*
 * Fades a small label pill in and out over a host widget. setShown creates the pill on first use
 * and animates the opacity, calling the owner's place function as it goes. The opacity reaches the
 * pill only through put, so place has to call put for the fade to be seen.
 */
#include "vantor_ui/surfaces/scrollbar_hint.h"

#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/kit_widget.h"
#include "vantor_ui/runtime/smooth_painter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace vantor_ui {

namespace {
constexpr Duration kHintFade = std::chrono::milliseconds(150);
constexpr kolven::runtime::Millis kHintLinger{500};

// The label in emphasised footnote with tabular figures, on the block surface (dark) or card
// surface (light) with a soft shadow.
class ScrollbarHintPill final : public KitWidget {
public:
    explicit ScrollbarHintPill(QWidget* parent) : KitWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    void setLabel(const QString& label, double opacity)
    {
        m_label = label;
        m_opacity = opacity;
        const QFontMetricsF fm(font());
        // The 24 is 12 pixels of padding at each end of the text, and both 8s are the outer strip
        // that paintEvent takes off again. A label 40 wide and 16 high gives a widget of 72 by 36
        // and a pill of 64 by 28.
        resize(static_cast<int>(std::ceil(fm.horizontalAdvance(label) + 24 + 8)), static_cast<int>(std::ceil(fm.height() + 12 + 8)));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_label.isEmpty() || m_opacity <= 0)
            return;
        const ColorScheme& s = scheme();
        vantor_ui::SmoothPainter p(this);
        p.setOpacity(m_opacity);
        // The bottom strip is the widest because the shadow is drawn 3 pixels lower.
        const QRectF pill = QRectF(rect()).adjusted(4, 2, -4, -6);
        QPainterPath path;
        path.addRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        p.fillPath(path.translated(0, 3), s.shadow.withAlpha(0.12).toQColor());
        const bool dark = s.brightness == Brightness::dark;
        p.fillPath(path, colorOf(dark ? SurfaceLevel::block : SurfaceLevel::card, s).toQColor());
        p.setFont(font());
        p.setPen(s.onSurface.toQColor());
        p.drawText(pill, Qt::AlignCenter | Qt::TextSingleLine, m_label);
    }

private:
    QFont font() { return toTabular(textStyleOf(AppTextStyle::footnote, this, true)).toFont(); }
    QString m_label;
    double m_opacity = 0.0;
};

} // namespace

ScrollbarHint::ScrollbarHint(QWidget* host, std::function<void()> place) : m_host(host), m_place(std::move(place)) { }

ScrollbarHint::~ScrollbarHint()
{
    delete m_pill.data();
}

bool ScrollbarHint::isShown() const
{
    return m_pill && m_pill->isVisible() && m_opacity.value() > 0;
}

void ScrollbarHint::setShown(bool shown)
{
    if (!m_pill)
        m_pill = new ScrollbarHintPill(m_host);
    // Drops a pending fade-out, so showing again within the linger time keeps the pill up.
    m_linger.cancel();
    if (shown) {
        m_pill->show();
        m_pill->raise();
        // Starting from the current opacity avoids a jump when a fade-out is interrupted.
        m_opacity.start([this] { m_place(); }, m_opacity.value(), 1.0, kHintFade);
        m_place();
        return;
    }
    // The pill stays a moment after release, then fades out.
    m_linger.start(kHintLinger, [this] {
        m_opacity.start(
            [this] {
                m_place();
                // Hides only once the fade has ended at zero.
                if (!m_opacity.animating() && m_opacity.value() <= 0 && m_pill)
                    m_pill->hide();
            },
            m_opacity.value(), 0.0, kHintFade);
    });
}

void ScrollbarHint::put(const QString& label, double right, double centre, double top, double bottom)
{
    if (!m_pill)
        return;
    auto* pill = static_cast<ScrollbarHintPill*>(m_pill.data());
    pill->setLabel(label, m_opacity.value());
    const double h = pill->height();
    // Keeps the whole pill between top and bottom: with 0, 200 and a height of 36, a centre of 5
    // becomes 18. The inner max keeps the upper bound from falling below the lower one, which
    // std::clamp forbids, when the span is shorter than the pill.
    const double middle = std::clamp(centre, top + h / 2, std::max(top + h / 2, bottom - h / 2));
    pill->move(static_cast<int>(std::lround(right)) - pill->width(), static_cast<int>(std::lround(middle - h / 2)));
}

} // namespace vantor_ui
