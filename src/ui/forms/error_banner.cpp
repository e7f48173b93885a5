/*
 * Lays out and paints a message with a glyph and an optional action, and animates the height it
 * asks for when the message changes. setMessage records the starting height and starts the
 * animation; each tick calls updateGeometry, and heightForWidth answers with a height between the
 * start and the new resting height. bodyHeight measures the contents and place positions them, so
 * both must take the same decisions about wrapping.
 */
#include "ui/forms/error_banner.h"

#include "ui/forms/form_glyphs.h"
#include "vantor_ui/glyphs/glyph_icon.h"
#include "vantor_ui/runtime/curves.h"
#include "vantor_ui/shapes/app_shape.h"
#include "vantor_ui/surfaces/text_label.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/context.h"
#include "vantor_ui/runtime/smooth_painter.h"

#include <QPainter>

#include <cmath>

namespace kolven::ui {

namespace {

constexpr double kBannerPadding = 16;
constexpr double kBannerGap = 8;
constexpr double kBannerRadius = 24;
constexpr double kBannerGlyphSize = 20;
// Wraps the whole text: a banner never cuts its message.
constexpr int kAllLines = 100000;

// Line breaks of the message become forced breaks of the text layout.
QString shownText(const QString& message)
{
    QString text = message;
    text.replace(QLatin1Char('\n'), QChar(QChar::LineSeparator));
    return text;
}

} // namespace

// The glyph and label are built even without a message and start hidden, so setMessage only has to
// fill and show them. An action is reparented to the banner and shown or hidden with them.
ErrorBanner::ErrorBanner(std::optional<QString> message, QWidget* action, std::optional<QMarginsF> margin, QWidget* parent)
    : KitWidget(parent)
    , m_message(std::move(message))
    , m_margin(margin)
    , m_action(action)
{
    setObjectName(QStringLiteral("ErrorBanner"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_glyph = new vantor_ui::GlyphIcon(alertCircleGlyph(), this);
    m_label = new vantor_ui::TextLabel(shownText(m_message.value_or(QString())), {}, this);
    m_label->setRole(vantor_ui::AppTextStyle::subheadline);
    m_label->setColorRole([](const vantor_ui::ColorScheme& s) { return s.onErrorContainer; });
    m_label->setMaxLines(kAllLines);
    if (m_action)
        m_action->setParent(this);
    const bool shown = m_message.has_value();
    m_glyph->setVisible(shown);
    m_label->setVisible(shown);
    if (m_action)
        m_action->setVisible(shown);
}

QMarginsF ErrorBanner::margin()
{
    if (m_margin)
        return *m_margin;
    return {0, vantor_ui::listHeaderPaddingOf(this).top(), 0, 16};
}

void ErrorBanner::setMessage(std::optional<QString> message, bool animated)
{
    if (message == m_message)
        return;
    const double width = this->width();
    // Taken before m_message changes. When animated it is the current height, so a message set
    // halfway through an animation continues from there without a jump.
    m_from = animated ? height() : restingHeight(width);
    m_message = std::move(message);
    if (m_message) {
        m_label->setText(shownText(*m_message));
        m_glyph->show();
        m_label->show();
        if (m_action)
            m_action->show();
    }
    // The old text stays in place while the space closes over it.
    QPointer<ErrorBanner> self(this);
    // The callback holds a QPointer and returns at once if the banner is gone.
    m_height.start(
        [self] {
            if (!self)
                return;
            self->updateGeometry();
            // The parts are hidden only after the closing has ended and if there is still no
            // message; one set during the closing keeps them shown.
            if (!self->m_height.animating() && !self->m_message) {
                self->m_glyph->hide();
                self->m_label->hide();
                if (self->m_action)
                    self->m_action->hide();
            }
            self->update();
        },
        0.0, 1.0, animated ? kDuration : vantor_ui::Duration{0}, vantor_ui::Curves::fastOutSlowIn());
    updateGeometry();
    // A new text can leave the widget's size unchanged, in which case no resize would place the
    // parts again.
    place();
}

// innerWidth is the width without margins and padding. At scale 1 and 300 wide, the text gets 300
// - 20 - 8 = 272. With a 60 by 32 action, a message 180 wide fits beside it (180 + 8 + 60 = 248),
// so the taller of the two counts; one 210 wide needs 278, so the action goes below and adds 8 +
// 32. The padding of 16 above and below comes on top.
double ErrorBanner::bodyHeight(double innerWidth) const
{
    auto* self = const_cast<ErrorBanner*>(this);
    const double scale = vantor_ui::adaptiveScaleOf(self);
    const double glyph = kBannerGlyphSize * scale;
    const double textWidth = std::max(1.0, innerWidth - glyph - kBannerGap);
    double text = m_label->heightForWidth(int(textWidth));
    if (m_action) {
        const QSize a = m_action->sizeHint();
        const double lineWidth = m_label->sizeHint().width();
        if (lineWidth + kBannerGap + a.width() <= textWidth)
            text = std::max(text, double(a.height()));
        else
            text = text + kBannerGap + a.height();
    }
    return std::max(glyph, text) + 2 * kBannerPadding;
}

// Without a message the margins vanish too, so an empty banner takes no space.
double ErrorBanner::restingHeight(double width) const
{
    if (!m_message)
        return 0;
    auto* self = const_cast<ErrorBanner*>(this);
    const QMarginsF m = self->margin();
    return m.top() + m.bottom() + bodyHeight(width - m.left() - m.right() - 2 * kBannerPadding);
}

// Between two rests the height is interpolated for the width asked about: from 0 to 80 at an eased
// value of 0.25 gives 20, and from 80 to 0 gives 60. Rounding up keeps a fraction of a pixel from
// cutting the contents.
int ErrorBanner::heightForWidth(int width) const
{
    const double to = restingHeight(width);
    if (!m_height.animating())
        return int(std::ceil(to));
    const double t = m_height.value();
    return int(std::ceil(m_from + (to - m_from) * t));
}

QSize ErrorBanner::sizeHint() const
{
    const int w = width() > 0 ? width() : 320;
    return {w, heightForWidth(w)};
}

QSize ErrorBanner::minimumSizeHint() const
{
    return {0, heightForWidth(width() > 0 ? width() : 320)};
}

void ErrorBanner::resizeEvent(QResizeEvent*)
{
    // The height follows the width (the message wraps): a layout that sized the banner for
    // another width hears of the new height.
    if (heightForWidth(width()) != height())
        updateGeometry();
    place();
}

// The margin, scale and colours come from the surrounding scope, so both the height and the
// placement are worked out again.
void ErrorBanner::scopeChanged(const QByteArray& key)
{
    KitWidget::scopeChanged(key);
    updateGeometry();
    place();
}

// Repeats the measures of bodyHeight, including the one-line test; a change to one needs the same
// change in the other, or the parts leave the painted body.
void ErrorBanner::place()
{
    const QMarginsF m = margin();
    const double scale = vantor_ui::adaptiveScaleOf(this);
    const double glyph = kBannerGlyphSize * scale;
    m_glyph->setIconSize(glyph);
    m_glyph->setColor(scheme().onErrorContainer);
    const double inner = width() - m.left() - m.right() - 2 * kBannerPadding;
    const double left = m.left() + kBannerPadding;
    const double top = m.top() + kBannerPadding;
    const double textLeft = left + glyph + kBannerGap;
    const double textWidth = std::max(1.0, inner - glyph - kBannerGap);
    const double textHeight = m_label->heightForWidth(int(textWidth));
    if (!m_action) {
        // Aligned to the top: the glyph on the first line.
        const double line = m_label->sizeHint().height();
        // Centres the glyph on a line taller than itself: a line of 24 with a glyph of 20 moves it
        // down by 2. A shorter line leaves it at the top.
        m_glyph->setGeometry(QRectF(left, top + std::max(0.0, (line - glyph) / 2), glyph, glyph).toAlignedRect());
        m_label->setGeometry(QRectF(textLeft, top, textWidth, textHeight).toAlignedRect());
        return;
    }
    // With an action everything is centred across: the message and the button wrap.
    const QSize a = m_action->sizeHint();
    const double lineWidth = m_label->sizeHint().width();
    const bool oneLine = lineWidth + kBannerGap + a.width() <= textWidth;
    // For a text 20 high beside an action 32 high, content and box are both 32, so the action
    // starts at the top and the text and a 20 high glyph start 6 lower.
    const double content = oneLine ? std::max(textHeight, double(a.height())) : textHeight + kBannerGap + a.height();
    const double box = std::max(glyph, content);
    const double contentTop = top + (box - content) / 2;
    m_glyph->setGeometry(QRectF(left, top + (box - glyph) / 2, glyph, glyph).toAlignedRect());
    if (oneLine) {
        m_label->setGeometry(QRectF(textLeft, contentTop + (content - textHeight) / 2, lineWidth, textHeight).toAlignedRect());
        m_action->setGeometry(QRectF(textLeft + lineWidth + kBannerGap, contentTop + (content - a.height()) / 2, a.width(), a.height()).toAlignedRect());
    } else {
        m_label->setGeometry(QRectF(textLeft, contentTop, textWidth, textHeight).toAlignedRect());
        m_action->setGeometry(QRectF(textLeft, contentTop + textHeight + kBannerGap, a.width(), a.height()).toAlignedRect());
    }
}

void ErrorBanner::paintEvent(QPaintEvent*)
{
    // The label stays visible until the closing ends, so the background is painted that long even
    // though the message is already gone.
    if (!m_label->isVisible())
        return;
    const QMarginsF m = margin();
    const double inner = width() - m.left() - m.right() - 2 * kBannerPadding;
    // The body is painted at its full height, not the animated one; the widget's edge clips it, so
    // the banner is uncovered rather than squeezed.
    const QRectF body(m.left(), m.top(), width() - m.left() - m.right(), bodyHeight(inner));
    vantor_ui::SmoothPainter p(this);
    vantor_ui::AppShape::all(kBannerRadius).fill(p, body, scheme().errorContainer.toQColor());
}

} // namespace kolven::ui
