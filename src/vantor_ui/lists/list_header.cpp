/*
 * Builds the title, caption and gap that stand around a list section, each sized from paddings and
 * styles read where it stands. The header tells layouts its height in heightForWidth and sets its
 * children in place, and both must reserve the same padding, gaps and button height, or the title
 * is given too little room. A new text, trailing view or set of actions places the children again,
 * while a show, a new parent or a scope change reads the text style anew. With no measurer above
 * it the header gives a provisional height and leaves its children unplaced.
 */
#include "vantor_ui/lists/list_header.h"

#include "vantor_ui/surfaces/text_label.h"
#include "vantor_ui/theme/context.h"

#include <cmath>

namespace vantor_ui {

namespace {
// Used twice: as the least height of the title line and as the height paddingOf trims the padding
// for.
constexpr double kSectionButtonHeight = 36.0;
constexpr double kHeaderSpacing = 12.0;
// Counted once per button, also between the leftmost button and what stands before it.
constexpr double kActionSpacing = 4.0;

TextStyle listHeaderTitleStyle(QWidget* context)
{
    return textStyleOf(AppTextStyle::headline, context).withColor(BuildContextExtension::colorScheme(context).onSurfaceVariant);
}
} // namespace

ListHeader::ListHeader(const QString& title, QWidget* parent)
    : KitWidget(parent), m_title(new TextLabel(title, listHeaderTitleStyle(this), this))
{
    // The same limit as the 2 passed in heightFor, so that the computed height and the widget's
    // own allow the same number of lines.
    m_title->setMaxLines(2);
}

void ListHeader::setTitle(const QString& title)
{
    m_title->setText(title);
    updateGeometry();
    place();
}

QString ListHeader::title() const { return m_title->text(); }

void ListHeader::setTrailing(QWidget* trailing)
{
    if (replaceChild(m_trailing, trailing))
        place();
}

void ListHeader::setActions(std::vector<QWidget*> actions)
{
    // The old buttons are deleted at once, so the new list must not contain any of them.
    qDeleteAll(m_actions);
    m_actions = std::move(actions);
    for (QWidget* a : m_actions) {
        // The header becomes the owner here. setParent hides a widget, hence the explicit show.
        a->setParent(this);
        a->show();
    }
    place();
}

QMarginsF ListHeader::paddingOf(QWidget* context)
{
    const QMarginsF base = listHeaderPaddingOf(context);
    const double h = MeasureScope::of(context, false)->textHeight(AppTextStyle::headline);
    // Half of what a button is taller than one line. With a line of 24, d is 6: a top padding of
    // 16 becomes 10, and the text centred in 36 still starts at 10 + 6 = 16. A line taller than 36
    // makes d negative and the padding grows.
    const double d = (kSectionButtonHeight - h) / 2;
    return {base.left(), std::max(0.0, base.top() - d), base.right(), std::max(6.0, base.bottom() - d)};
}

double ListHeader::heightFor(QWidget* context, double width, const QString& title)
{
    const QMarginsF pad = paddingOf(context);
    const TextStyle style = listHeaderTitleStyle(context);
    const QSizeF text = MeasureScope::of(context, false)->computeTextSize(title, style, 2);
    Q_UNUSED(width);
    return pad.top() + std::max(kSectionButtonHeight, text.height()) + pad.bottom();
}

int ListHeader::heightForWidth(int width) const
{
    auto* self = const_cast<ListHeader*>(this);
    // Asked before it stands under a measurer (a sheet sized while it is made), the header
    // answers the height of one line without measuring; placed, it has its layout ask again.
    if (!MeasureScope::ScopeType::nearestOf(self)) {
        const QMarginsF base = listHeaderPaddingOf(self);
        return static_cast<int>(std::ceil(base.top() + kSectionButtonHeight + base.bottom()));
    }
    const QMarginsF pad = paddingOf(self);
    // Must add up to what place takes off the right edge, or the title wraps differently from the
    // height reserved. At width 400 with side paddings of 16, a trailing view of 40 and two
    // buttons of 36 take 52 + 80 = 132 and leave the title 236.
    double trailing = 0.0;
    if (m_trailing)
        trailing += m_trailing->sizeHint().width() + kHeaderSpacing;
    for (QWidget* a : m_actions)
        trailing += a->sizeHint().width() + kActionSpacing;
    const int textWidth = std::max(0, static_cast<int>(width - pad.left() - pad.right() - trailing));
    const double text = m_title->heightForWidth(textWidth);
    // Rounded up, since a fraction dropped here would be missing from the title's box.
    return static_cast<int>(std::ceil(pad.top() + std::max(kSectionButtonHeight, text) + pad.bottom()));
}

QSize ListHeader::sizeHint() const
{
    // A header not yet laid out may be very narrow; the floor of 320 keeps its hint from being the
    // height of a title wrapped to a few letters.
    const int w = std::max(width(), 320);
    return {w, heightForWidth(w)};
}

void ListHeader::resizeEvent(QResizeEvent*) { place(); }

// Styles are read again where the header stands: its theme may not be the one it was made under.
bool ListHeader::event(QEvent* e)
{
    if (e->type() == QEvent::Show || e->type() == QEvent::ParentChange) {
        m_title->setStyle(listHeaderTitleStyle(this));
        place();
        // The new style, or a measurer found only now, can change the height, so the layout has to
        // ask again.
        updateGeometry();
    }
    return KitWidget::event(e);
}

void ListHeader::scopeChanged(const QByteArray& key)
{
    KitWidget::scopeChanged(key);
    m_title->setStyle(listHeaderTitleStyle(this));
}

void ListHeader::place()
{
    // A header made before it stands under a measurer is placed once it does (shown or placed).
    if (!MeasureScope::ScopeType::nearestOf(this))
        return;
    const QMarginsF pad = paddingOf(this);
    const QRectF inner = QRectF(rect()).marginsRemoved(pad);
    double right = inner.right();
    // Fills from the right edge inwards, last button first, so the buttons read in their given
    // order. The trailing view comes next and the title gets what is left.
    for (auto it = m_actions.rbegin(); it != m_actions.rend(); ++it) {
        const QSize s = (*it)->sizeHint();
        right -= s.width();
        (*it)->setGeometry(QRectF(right, inner.center().y() - s.height() / 2.0, s.width(), s.height()).toAlignedRect());
        right -= kActionSpacing;
    }
    if (m_trailing) {
        const QSize s = m_trailing->sizeHint();
        right -= s.width();
        m_trailing->setGeometry(QRectF(right, inner.center().y() - s.height() / 2.0, s.width(), s.height()).toAlignedRect());
        right -= kHeaderSpacing;
    }
    const double textWidth = std::max(0.0, right - inner.left());
    const double h = m_title->heightForWidth(static_cast<int>(textWidth));
    m_title->setGeometry(QRectF(inner.left(), inner.center().y() - h / 2, textWidth, h).toAlignedRect());
}

ListFooter::ListFooter(const QString& footer, QWidget* parent)
    : KitWidget(parent), m_text(new TextLabel(footer, BuildContextExtension::listCaptionStyle(this), this))
{
    m_text->setMaxLines(6);
}

void ListFooter::setFooter(const QString& footer)
{
    // The label gets its new box in resizeEvent, once the layout has followed the new height.
    m_text->setText(footer);
    updateGeometry();
}

QMarginsF ListFooter::paddingOf(QWidget* context)
{
    return {mAp(16, context), mAp(8, context), mAp(16, context), 0.0};
}

int ListFooter::heightForWidth(int width) const
{
    const QMarginsF pad = paddingOf(const_cast<ListFooter*>(this));
    // The same whole-pixel inner width that resizeEvent measures with, so the caption wraps alike
    // in both.
    const int w = std::max(0, static_cast<int>(width - pad.left() - pad.right()));
    return static_cast<int>(std::ceil(pad.top() + m_text->heightForWidth(w) + pad.bottom()));
}

QSize ListFooter::sizeHint() const
{
    const int w = std::max(width(), 320);
    return {w, heightForWidth(w)};
}

bool ListFooter::event(QEvent* e)
{
    if (e->type() == QEvent::Show || e->type() == QEvent::ParentChange)
        m_text->setStyle(BuildContextExtension::listCaptionStyle(this));
    return KitWidget::event(e);
}

void ListFooter::scopeChanged(const QByteArray& key)
{
    KitWidget::scopeChanged(key);
    m_text->setStyle(BuildContextExtension::listCaptionStyle(this));
}

void ListFooter::resizeEvent(QResizeEvent*)
{
    const QMarginsF pad = paddingOf(this);
    const QRectF inner = QRectF(rect()).marginsRemoved(pad);
    // The label is as high as its text, not as the inner box, so the caption stays at the top when
    // the footer is given more room.
    m_text->setGeometry(QRectF(inner.left(), inner.top(), inner.width(), m_text->heightForWidth(static_cast<int>(inner.width()))).toAlignedRect());
}

ListSectionGap::ListSectionGap(QWidget* parent) : KitWidget(parent) {}

double ListSectionGap::heightOf(QWidget* context) { return listHeaderPaddingOf(context).top(); }

QSize ListSectionGap::sizeHint() const
{
    // Asks for no width of its own and rounds the height to the nearest whole pixel, as QSize
    // holds integers.
    return {0, static_cast<int>(std::lround(heightOf(const_cast<ListSectionGap*>(this))))};
}

} // namespace vantor_ui
