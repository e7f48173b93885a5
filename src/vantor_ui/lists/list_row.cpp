/*
 * Holds up to four slot widgets and keeps them where computeListRow puts them. Sizing and placing
 * both go through geometryFor, which wraps the slots as measuring functions and takes density,
 * direction and safe-area insets from where the row stands, so the height told to a layout and the
 * boxes given to the slots agree. A change of slot, text or metrics asks the layout again and then
 * places the slots. Plain texts go into labels the row makes itself, and only those are restyled
 * when the surroundings change.
 */
#include "vantor_ui/lists/list_row.h"

#include "vantor_ui/surfaces/text_label.h"
#include "vantor_ui/theme/context.h"
#include "vantor_ui/theme/media.h"
#include "vantor_ui/runtime/assign.h"

#include <QFontMetricsF>

#include <cmath>

namespace vantor_ui {

namespace {

// A slot's text box at a width: the height for the width and the first baseline when the slot
// is a kit text label.
ListRowText listRowTextOf(QWidget* w, double width)
{
    ListRowText t;
    // Rounded down, so a text is not measured with a pixel it has only in part: 100.7 is measured
    // at 100.
    const int iw = std::max(0, static_cast<int>(std::floor(width)));
    t.height = w->hasHeightForWidth() ? w->heightForWidth(iw) : w->sizeHint().height();
    if (auto* label = qobject_cast<TextLabel*>(w)) {
        const TextStyle style = label->effectiveStyle();
        const QFontMetricsF fm(style.toFont());
        const double line = style.lineHeight();
        // The font's box is centred in the line and the ascent leads down to the baseline: a line
        // of 24 with a font height of 20 and an ascent of 15 gives 2 + 15 = 17.
        t.baseline = (line - fm.height()) / 2 + fm.ascent();
    }
    return t;
}

QSizeF listRowBoxOf(QWidget* w, const BoxConstraints& c)
{
    const QSize hint = w->sizeHint().expandedTo(w->minimumSizeHint());
    // std::clamp needs min <= max; computeListRow sees to that for the height by lowering
    // minHeight along with the maxHeight it caps.
    return {std::clamp<double>(hint.width(), c.minWidth, c.maxWidth), std::clamp<double>(hint.height(), c.minHeight, c.maxHeight)};
}

} // namespace

ListRow::ListRow(QWidget* parent) : KitWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ListRow::replace(QWidget*& slot, QWidget* w)
{
    if (!replaceChild(slot, w))
        return;
    updateGeometry();
    place();
}

void ListRow::setLeading(QWidget* w) { replace(m_leading, w); }
void ListRow::setTitle(QWidget* w) { replace(m_title, w); }
void ListRow::setSubtitle(QWidget* w) { replace(m_subtitle, w); }
void ListRow::setTrailing(QWidget* w) { replace(m_trailing, w); }

void ListRow::setSlotText(QWidget*& slot, const QString& text, const TextStyle& style)
{
    // A TextLabel already in the slot is reused, even one the caller put there: it gets the text
    // but keeps its own style.
    if (auto* label = qobject_cast<TextLabel*>(slot)) {
        label->setText(text);
        updateGeometry();
        place();
        return;
    }
    auto* label = new TextLabel(text, style);
    label->setMaxLines(2);
    replace(slot, label);
    // The slot's address tells which of the two it is. Remembering the label lets restyle pass
    // over a TextLabel that came from a caller.
    if (&slot == &m_title)
        m_ownTitle = label;
    else if (&slot == &m_subtitle)
        m_ownSubtitle = label;
}

void ListRow::restyle()
{
    // The remembered pointer may be older than the slot's present widget, so it is only compared;
    // the label used is the one now in the slot.
    if (auto* label = qobject_cast<TextLabel*>(m_title); label && label == m_ownTitle)
        label->setStyle(BuildContextExtension::listTitleStyle(this));
    if (auto* label = qobject_cast<TextLabel*>(m_subtitle); label && label == m_ownSubtitle)
        label->setStyle(BuildContextExtension::listSubtitleStyle(this));
}

void ListRow::setTitleText(const QString& text) { setSlotText(m_title, text, BuildContextExtension::listTitleStyle(this)); }

void ListRow::setSubtitleText(const QString& text)
{
    // An empty text empties the slot instead of leaving a blank label, so the row goes back to the
    // one-line layout.
    if (text.isEmpty())
        setSubtitle(nullptr);
    else
        setSlotText(m_subtitle, text, BuildContextExtension::listSubtitleStyle(this));
}

void ListRow::setMetrics(const ListRowMetrics& metrics)
{
    if (!assignIfChanged(m_metrics, metrics))
        return;
    updateGeometry();
    place();
}

void ListRow::setFixedRowHeight(std::optional<double> height)
{
    if (assignIfChanged(m_fixedHeight, height))
        updateGeometry();
}

ListRowMetrics ListRow::effectiveMetrics() const
{
    // Works on a copy, so m_metrics keeps the caller's padding and the insets are applied afresh
    // each time. Density and direction set by a caller are overwritten here.
    ListRowMetrics m = m_metrics;
    auto* self = const_cast<ListRow*>(this);
    m.density = Theme::of(self, false)->visualDensity();
    m.direction = layoutDirection() == Qt::RightToLeft ? TextDirection::rtl : TextDirection::ltr;
    if (const auto media = MediaQuery::maybeOf(self))
        m.padding = listRowPadding(m.padding, media->padding);
    return m;
}

ListRowGeometry ListRow::geometryFor(double width) const
{
    ListRowChildren c;
    // A function left unset means an empty slot, for which computeListRow reserves no room. The
    // title's function is set even without a widget and then reports no height.
    if (m_leading)
        c.leading = [this](const BoxConstraints& b) { return listRowBoxOf(m_leading, b); };
    if (m_trailing)
        c.trailing = [this](const BoxConstraints& b) { return listRowBoxOf(m_trailing, b); };
    c.title = [this](double w) { return m_title ? listRowTextOf(m_title, w) : ListRowText{}; };
    if (m_subtitle)
        c.subtitle = [this](double w) { return listRowTextOf(m_subtitle, w); };
    // Unbounded in height, so the row takes the height of its content; a fixed height sets both
    // bounds and leaves no choice.
    BoxConstraints constraints{0, width, 0, std::numeric_limits<double>::infinity()};
    if (m_fixedHeight)
        constraints.minHeight = constraints.maxHeight = *m_fixedHeight;
    return computeListRow(effectiveMetrics(), constraints, c);
}

double ListRow::textStart() const
{
    if (m_title)
        return m_title->geometry().left();
    return geometryFor(width()).title.left();
}

int ListRow::heightForWidth(int width) const
{
    // The small amount taken off absorbs floating-point noise: 56.0000000001 stays 56 instead of
    // becoming 57, while 56.2 still rounds up to 57.
    return static_cast<int>(std::ceil(geometryFor(width).size.height() - 1e-6));
}

QSize ListRow::sizeHint() const
{
    const int w = std::max(width(), 320);
    return {w, heightForWidth(w)};
}

// The full height is also the minimum, so a layout short of room does not squeeze the row; the
// width may shrink to nothing.
QSize ListRow::minimumSizeHint() const { return {0, heightForWidth(std::max(width(), 1))}; }

void ListRow::resizeEvent(QResizeEvent*) { place(); }

bool ListRow::event(QEvent* e)
{
    // A slot's size hint changed (a trailing slot morphing into its handle, a field growing by a
    // line): lay the slots out again and, when the row's own height follows, ask the layout above.
    if (e->type() == QEvent::LayoutRequest) {
        place();
        // Asked only when the height differs, so that a change inside a slot that leaves the row's
        // height alone is not passed up to the layout above.
        if (width() > 0 && heightForWidth(width()) != height())
            updateGeometry();
    }
    if (e->type() == QEvent::Show || e->type() == QEvent::ParentChange)
        restyle();
    return KitWidget::event(e);
}

void ListRow::scopeChanged(const QByteArray& key)
{
    KitWidget::scopeChanged(key);
    restyle();
    updateGeometry();
    place();
}

void ListRow::place()
{
    if (width() <= 0)
        return;
    const ListRowGeometry g = geometryFor(width());
    auto put = [](QWidget* w, const std::optional<QRectF>& r) {
        // toAlignedRect widens to whole pixels around the box, so a fractional edge does not cut
        // into the widget.
        if (w && r)
            w->setGeometry(r->toAlignedRect());
    };
    put(m_leading, g.leading);
    if (m_title)
        m_title->setGeometry(g.title.toAlignedRect());
    put(m_subtitle, g.subtitle);
    put(m_trailing, g.trailing);
}

} // namespace vantor_ui
