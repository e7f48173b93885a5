/*
 * Draws the small pieces that rows and cards are composed of: dates, update times, titles with
 * chips, selectable cards and the logo. The content is fixed at construction, while styles come
 * from the ambient theme and are therefore read again after a widget is placed or its scope
 * changes. The title row follows a restyle with a new layout pass, because a rebuilt chip has no
 * geometry yet. Its decision to drop the expiry date uses the same width formula that sizes the
 * date chip, so painting, size hint and measurement have to change together.
 */
#include "ui/display_pieces.h"

#include "manager/app_logo.h"

#include "l10n/app_localizations.h"
#include "l10n/time_texts.h"
#include "platform/runtime/wall_clock.h"
#include "util/format.h"
#include "vantor_ui/color/color_scheme.h"
#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/shapes/app_shape.h"
#include "vantor_ui/surfaces/card.h"
#include "vantor_ui/surfaces/chips.h"
#include "vantor_ui/surfaces/content_style.h"
#include "vantor_ui/surfaces/text_label.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/measure.h"
#include "vantor_ui/surfaces/tooltip.h"
#include "vantor_ui/runtime/smooth_painter.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kolven::ui {

ExpireChip::ExpireChip(QDateTime expiry, QWidget* parent)
    : KitWidget(parent)
    , m_expiry(std::move(expiry))
{
    vantor_ui::Tooltip::set(this, l10n::AppLocalizations::message(u"expireTime", QStringLiteral("Expiration time")));
    // Painted: the date reaches a screen reader through the name.
    setAccessibleName(util::showDate(m_expiry));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The 16 is the 8 pixels paintEvent insets the text by on the left and on the right. It is static
// so that a width can be had without a chip; the context only supplies the text style.
double ExpireChip::widthOf(QWidget* context, const QDateTime& expiry)
{
    const auto style = vantor_ui::textStyleOf(vantor_ui::AppTextStyle::caption1, context, true);
    return QFontMetricsF(style.toFont()).horizontalAdvance(util::showDate(expiry)) + 16;
}

bool ExpireChip::expired() const
{
    return util::isBeforeNow(m_expiry);
}

QString ExpireChip::text() const
{
    return util::showDate(m_expiry);
}

QSize ExpireChip::sizeHint() const
{
    // The style lookup takes a non-const widget, hence the cast. Rounding up keeps the text from
    // being cut: a measured 70.2 plus 16 gives 87. The extra 4 in height are the 2 pixels above
    // and below the text in paintEvent.
    auto* self = const_cast<ExpireChip*>(this);
    const auto style = vantor_ui::textStyleOf(vantor_ui::AppTextStyle::caption1, self, true);
    return {qCeil(widthOf(self, m_expiry)), qCeil(style.lineHeight() + 4)};
}

void ExpireChip::paintEvent(QPaintEvent*)
{
    vantor_ui::SmoothPainter p(this);
    const auto& s = scheme();
    // Compared with the clock at each paint, so a date that passes while the chip is shown changes
    // colour with the next repaint. The same colour at 15 % fills the background.
    const vantor_ui::Color color = expired() ? s.error : s.primary;
    vantor_ui::AppShape::all(1000).fill(p, QRectF(rect()), color.withAlpha(0.15).toQColor());
    const auto style = vantor_ui::textStyleOf(vantor_ui::AppTextStyle::caption1, this, true);
    p.setFont(style.toFont());
    p.setPen(color.toQColor());
    p.drawText(QRectF(rect()).adjusted(8, 2, -8, -2), Qt::AlignCenter | Qt::TextSingleLine, text());
}

LastUpdateTimeText::LastUpdateTimeText(std::optional<QDateTime> time, bool compact, QWidget* parent)
    : KitWidget(parent)
    , m_time(std::move(time))
    , m_compact(compact)
    , m_label(new vantor_ui::TextLabel(QString(), {}, this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_label->setRole(vantor_ui::AppTextStyle::footnote);
    m_label->setColorRole([](const vantor_ui::ColorScheme& s) { return vantor_ui::ColorExtension::opacity60(s.onSurface); });
    m_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(m_label);
    // The ticker is a child outside the layout, and its zero size keeps it from covering the
    // label. Without a time the text stays empty, so there is nothing to tick for.
    if (m_time) {
        using namespace std::chrono_literals;
        m_ticker = new TickBuilder(60'000ms, [this](QWidget*, int) { refresh(); }, this);
        m_ticker->resize(0, 0);
    }
    // Fills the label during construction, so that text() answers without waiting for a tick.
    refresh();
}

QString LastUpdateTimeText::text() const
{
    return m_label->text();
}

// Replaces only the colour role; the footnote text role from the constructor stays.
void LastUpdateTimeText::useListCaptionStyle()
{
    m_label->setColorRole([](const vantor_ui::ColorScheme& s) { return s.onSurfaceVariant; });
}

void LastUpdateTimeText::refresh()
{
    if (!m_time) {
        m_label->setText(QString());
        return;
    }
    const auto now = runtime::currentDateTime();
    m_label->setText(l10n::lastUpdateTimeDesc(l10n::currentAppLocalizations(), *m_time, now, m_compact));
}

// The title's claim is capped at half the row, and each chip costs its width plus a gap of 8. With
// a title of 200, a tag of 50 and a date of 80, the chips and gaps take 146: a row of 300 leaves
// 154 for a claim of 150 and keeps the date, a row of 280 leaves 134 for 140 and drops it.
bool chipTitleFitsExpire(double maxWidth, double titleWidth, std::optional<double> tagChipWidth, double expireChipWidth)
{
    const double capped = std::min(titleWidth, maxWidth / 2);
    const double chips = (tagChipWidth ? *tagChipWidth + 8 : 0.0) + expireChipWidth;
    return maxWidth - (chips + 8) >= capped;
}

// m_args is declared before m_title, so the label reads the title from the member already filled
// and not from the moved-from parameter.
ChipTitle::ChipTitle(Args args, QWidget* parent)
    : KitWidget(parent)
    , m_args(std::move(args))
    , m_title(new vantor_ui::TextLabel(m_args.title, {}, this))
{
    m_title->setMaxLines(1);
    if (m_args.expiry)
        m_expire = new ExpireChip(*m_args.expiry, this);
    restyle(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// Without force only differences from the last applied values count, which keeps repeated Show
// events cheap. A true result obliges the caller to lay the row out again.
bool ChipTitle::restyle(bool force)
{
    bool changed = false;
    vantor_ui::TextStyle style = titleStyle();
    if (force || style != m_titleStyle) {
        m_titleStyle = style;
        m_title->setStyle(style);
        changed = true;
    }
    if (m_args.tag) {
        // The chip takes its colours when built: other colours build it again.
        const auto& s = scheme();
        const std::pair colors(vantor_ui::colorOf(vantor_ui::SurfaceScope::raisedOf(this), s), s.onSurfaceVariant);
        if (force || !m_tag || colors != m_tagColors) {
            // Deleting the chip invalidates pointers handed out earlier by tagChip(). The new one
            // needs an explicit show(), since Qt leaves a child added to an already visible parent
            // hidden.
            delete m_tag;
            m_tagColors = colors;
            m_tag = new vantor_ui::TonalChip(*m_args.tag, colors.first, colors.second, {}, this);
            m_tag->show();
            changed = true;
        }
    }
    return changed;
}

bool ChipTitle::event(QEvent* e)
{
    // Built before it is placed, the title read the defaults: the theme it is shown under holds.
    if (e->type() == QEvent::Show && restyle(false)) {
        updateGeometry();
        relayout();
    }
    return KitWidget::event(e);
}

// Merged field by field, so a given style that sets only the font size keeps the ambient colour
// and weight. Read afresh on each call, for styling as well as for measuring.
vantor_ui::TextStyle ChipTitle::titleStyle()
{
    // The ambient default style merged with the given one: the given fields win.
    vantor_ui::TextStyle merged = vantor_ui::DefaultTextStyle::of(this);
    if (const auto& given = m_args.style) {
        if (given->color)
            merged.color = given->color;
        if (given->fontFamily)
            merged.fontFamily = given->fontFamily;
        if (given->fontFamilyFallback)
            merged.fontFamilyFallback = given->fontFamilyFallback;
        if (given->fontSize)
            merged.fontSize = given->fontSize;
        if (given->height)
            merged.height = given->height;
        if (given->fontWeight)
            merged.fontWeight = given->fontWeight;
        if (given->letterSpacing)
            merged.letterSpacing = given->letterSpacing;
    }
    return merged;
}

// isVisibleTo ignores whether the row itself is on screen, so the answer reflects the choice made
// in relayout even while a parent is hidden.
bool ChipTitle::expiryShown() const
{
    return m_expire && m_expire->isVisibleTo(this);
}

QSize ChipTitle::sizeHint() const
{
    int w = m_title->sizeHint().width();
    int h = m_title->sizeHint().height();
    // The expiry chip counts even while it is hidden: the hint asks for room for everything, and
    // does not shift with the decision relayout takes for the current width.
    for (QWidget* chip : {static_cast<QWidget*>(m_tag), static_cast<QWidget*>(m_expire)}) {
        if (!chip)
            continue;
        w += 8 + chip->sizeHint().width();
        h = std::max(h, chip->sizeHint().height());
    }
    return {w, h};
}

// Zero width lets a layout squeeze the row below its hint; relayout then drops the date and
// shortens the title.
QSize ChipTitle::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

// Chips are placed directly after the title, not at the right edge. Take a row of 200, a title of
// 120, a tag of 40 and a date of 60: the date would leave 84 where the title claims 100, so it is
// hidden, the title gets its full 120 and the tag starts at 128.
void ChipTitle::relayout()
{
    const double w = width();
    const int h = height();
    double chips = 0;
    if (m_tag)
        chips += m_tag->sizeHint().width() + 8;
    bool showExpire = false;
    if (m_expire) {
        // Measured only with an expiry: the cached measurer keeps this cheap in long lists.
        const double titleWidth =
            vantor_ui::MeasureScope::of(this)->computeTextSize(m_args.title, titleStyle(), 1).width();
        showExpire = chipTitleFitsExpire(w, titleWidth,
                                         m_tag ? std::optional<double>(vantor_ui::TonalChip::widthOf(this, *m_args.tag))
                                               : std::nullopt,
                                         ExpireChip::widthOf(this, *m_args.expiry));
        m_expire->setVisible(showExpire);
        if (showExpire)
            chips += m_expire->sizeHint().width() + 8;
    }
    // The lower bound matters when the tag alone is wider than the row: the title shrinks to
    // nothing instead of getting a negative width.
    const int titleWidth = std::max(0, std::min(m_title->sizeHint().width(), static_cast<int>(w - chips)));
    m_title->setGeometry(0, 0, titleWidth, h);
    int x = titleWidth;
    for (QWidget* chip : {static_cast<QWidget*>(m_tag), static_cast<QWidget*>(showExpire ? m_expire : nullptr)}) {
        if (!chip)
            continue;
        const QSize hint = chip->sizeHint();
        x += 8;
        chip->setGeometry(x, (h - hint.height()) / 2, hint.width(), hint.height());
        x += hint.width();
    }
}

void ChipTitle::resizeEvent(QResizeEvent*)
{
    relayout();
}

void ChipTitle::scopeChanged(const QByteArray& key)
{
    KitWidget::scopeChanged(key);
    // Forced, so the label and the tag chip are renewed even if the compared style and colours
    // come out equal.
    restyle(true);
    updateGeometry();
    relayout();
}

SettingTextCard::SettingTextCard(QString text, bool selected, std::function<void()> onPressed, QWidget* parent)
    : WrapperWidget(parent)
    , m_selected(selected)
    , m_onPressed(std::move(onPressed))
    , m_label(new vantor_ui::TextLabel(std::move(text)))
{
    m_card = new vantor_ui::Card({}, m_label, this);
    setChild(m_card);
    // Has to follow the creation of the card and the label, as it writes to both.
    restyle();
}

bool SettingTextCard::event(QEvent* e)
{
    // Built before it is placed, the label read the defaults: the theme it is shown under holds.
    if (e->type() == QEvent::Show && labelStyle() != m_labelStyle)
        restyle();
    return WrapperWidget::event(e);
}

// Describes the same card as restyle does, apart from the padding; if the two drift apart, the
// text gets the colour for a card that is not the one drawn. A selected card is filled with
// primary, hence onPrimary.
vantor_ui::TextStyle SettingTextCard::labelStyle()
{
    vantor_ui::Card::Options options;
    options.selected = m_selected;
    options.filledWhenSelected = true;
    options.onPressed = m_onPressed;
    const auto s = scheme();
    const vantor_ui::Color color = m_selected ? s.onPrimary : vantor_ui::Card::contentColorsOf(options, s).text;
    return vantor_ui::textStyleOf(vantor_ui::AppTextStyle::subheadline, this).withColor(color);
}

// Changes the appearance only; the press callback is not called.
void SettingTextCard::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    restyle();
}

void SettingTextCard::restyle()
{
    vantor_ui::Card::Options options;
    options.selected = m_selected;
    options.filledWhenSelected = true;
    options.onPressed = m_onPressed;
    options.padding = QMarginsF(12, 12, 12, 12);
    m_card->setOptions(std::move(options));
    // Remembered so that the Show handler can tell whether the theme has altered the label since.
    m_labelStyle = labelStyle();
    m_label->setStyle(m_labelStyle);
    updateGeometry();
}

namespace {

} // namespace

AppLogo::AppLogo(double size, QWidget* parent)
    : KitWidget(parent)
    , m_size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("KOLVEN"));
}

QSize AppLogo::sizeHint() const
{
    const int side = static_cast<int>(std::ceil(m_size));
    return {side, side};
}

QImage AppLogo::render(double size, double devicePixelRatio)
{
    return manager::renderAppLogo(size, devicePixelRatio);
}

void AppLogo::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const double dpr = devicePixelRatioF();
    // The size never changes after construction, so the pixel ratio alone decides whether the
    // image is rendered again, for example after a move to another screen.
    if (m_cache.isNull() || m_cache.devicePixelRatio() != dpr)
        m_cache = render(m_size, dpr);
    // Centres the logo in the rounded-up widget: a size of 24.5 in a width of 25 starts at 0.25.
    p.drawImage(QPointF((width() - m_size) / 2, (height() - m_size) / 2), m_cache);
}

} // namespace kolven::ui
