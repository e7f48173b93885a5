/*
 * Draws the search row of a record screen and, under it, a painted strip of filter keywords that
 * answers presses and the wheel. The bar asks its two callbacks for menu entries and keywords,
 * telling them whether the options stand as keywords, and asks again when the scope changes or the
 * bar is shown. New keywords go to the strip, which hides itself when there are none, and the menu
 * button's visibility is then worked out again. Painting, hit testing and scrolling share the
 * geometry of keywordRects, so they agree on where a keyword is.
 */
#include "views/records/record_search_bar.h"

#include "l10n/app_localizations.h"
#include "views/records/record_glyphs.h"
#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/controls/button.h"
#include "vantor_ui/controls/input.h"
#include "vantor_ui/controls/text_field.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/surfaces/content_style.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/view_scope.h"
#include "vantor_ui/runtime/smooth_painter.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace kolven::views::records {

namespace {
constexpr double kKeywordHeight = 30.0;
constexpr double kKeywordPadding = 12.0;
constexpr double kKeywordGap = 8.0;
constexpr double kSectionGap = 16.0;
constexpr double kCrossSize = 12.0;
} // namespace

RecordKeywordStrip::RecordKeywordStrip(QWidget* parent) : KitWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // 30 for a keyword plus 4 above and 4 below, matching the y of 4 in keywordRects; sizeHint
    // gives the same 38.
    setFixedHeight(int(kKeywordHeight + 8));
}

void RecordKeywordStrip::setKeywords(std::vector<ScaffoldKeyword> keywords)
{
    m_keywords = std::move(keywords);
    // The old offset could lie beyond the end of a shorter list, so a new list starts unscrolled.
    m_scroll = 0;
    setVisible(!m_keywords.empty());
    update();
}

// Lays the keywords in one row from 16 minus the scroll, so rects may lie outside the strip. With
// labels 40 and 30 wide and no scroll, the first runs from 16 to 80 and the second starts at 88,
// or at 96 where it starts a section; a cross adds 18 to a width.
std::vector<QRectF> RecordKeywordStrip::keywordRects() const
{
    auto* self = const_cast<RecordKeywordStrip*>(this);
    // Has to be the font paintEvent sets, or the labels would not fit the widths measured here.
    const QFontMetricsF fm(vantor_ui::textStyleOf(vantor_ui::AppTextStyle::footnote, self, true).toFont(vantor_ui::textScaleOf(self)));
    std::vector<QRectF> out;
    double x = 16 - m_scroll;
    for (const auto& k : m_keywords) {
        // The first keyword takes no gap, even when it starts a section.
        if (!out.empty())
            x += k.startsSection ? kSectionGap : kKeywordGap;
        double w = fm.horizontalAdvance(k.label) + 2 * kKeywordPadding;
        if (k.onRemove)
            w += kCrossSize + 6;
        out.emplace_back(x, 4, w, kKeywordHeight);
        x += w;
    }
    return out;
}

QSize RecordKeywordStrip::sizeHint() const
{
    return {400, int(kKeywordHeight + 8)};
}

void RecordKeywordStrip::paintEvent(QPaintEvent*)
{
    const auto s = scheme();
    vantor_ui::SmoothPainter p(this);
    const QFont font = vantor_ui::textStyleOf(vantor_ui::AppTextStyle::footnote, this, true).toFont(vantor_ui::textScaleOf(this));
    p.setFont(font);
    const auto rects = keywordRects();
    for (std::size_t i = 0; i < m_keywords.size(); ++i) {
        const auto& k = m_keywords[i];
        const QRectF r = rects[i];
        if (r.right() < 0 || r.left() > width())
            continue;
        QPainterPath path;
        path.addRoundedRect(r, r.height() / 2, r.height() / 2);
        // Removable keywords are filled like selected ones, whatever their selected flag says.
        const bool filled = k.selected || k.onRemove;
        const auto fill = filled ? s.secondaryContainer : vantor_ui::colorOf(vantor_ui::SurfaceLevel::card, s);
        p.fillPath(path, fill.toQColor());
        if (int(i) == m_pressed)
            p.fillPath(path, s.onSurface.withAlpha(0.08).toQColor());
        const auto fg = filled ? s.onSecondaryContainer : s.onSurfaceVariant;
        p.setPen(fg.toQColor());
        QRectF text = r.adjusted(kKeywordPadding, 0, -kKeywordPadding, 0);
        if (k.onRemove) {
            const QRectF cross(text.right() - kCrossSize, r.center().y() - kCrossSize / 2, kCrossSize, kCrossSize);
            QPen pen(fg.toQColor(), 1.5);
            pen.setCapStyle(Qt::RoundCap);
            p.save();
            p.setPen(pen);
            const QRectF c = cross.adjusted(2.5, 2.5, -2.5, -2.5);
            p.drawLine(c.topLeft(), c.bottomRight());
            p.drawLine(c.topRight(), c.bottomLeft());
            p.restore();
            // Cross and gap use up the 18 that keywordRects added, so the label keeps its full
            // measured width.
            text.setRight(cross.left() - 6);
        }
        p.drawText(text, Qt::AlignCenter | Qt::TextSingleLine, k.label);
    }
}

void RecordKeywordStrip::mousePressEvent(QMouseEvent* e)
{
    const auto rects = keywordRects();
    // A press between keywords leaves -1, and the release that follows then does nothing.
    m_pressed = -1;
    for (std::size_t i = 0; i < rects.size(); ++i) {
        if (rects[i].contains(e->position()))
            m_pressed = int(i);
    }
    update();
}

void RecordKeywordStrip::mouseReleaseEvent(QMouseEvent* e)
{
    const int pressed = m_pressed;
    m_pressed = -1;
    update();
    const auto rects = keywordRects();
    // Acts only when the press ends on the keyword it began on; the upper bound covers a list that
    // became shorter in between.
    if (pressed < 0 || pressed >= int(rects.size()) || !rects[std::size_t(pressed)].contains(e->position()))
        return;
    // The action may replace the keywords; run it on a copy.
    const ScaffoldKeyword k = m_keywords[std::size_t(pressed)];
    // Removal wins when a keyword has both actions.
    if (k.onRemove)
        k.onRemove();
    else if (k.onTap)
        k.onTap();
}

void RecordKeywordStrip::wheelEvent(QWheelEvent* e)
{
    const auto rects = keywordRects();
    if (rects.empty())
        return;
    // The rects are already shifted by the scroll; adding it back gives the unscrolled width, with
    // a margin of 16 at the end.
    const double content = rects.back().right() + m_scroll + 16;
    const double delta = e->angleDelta().x() != 0 ? e->angleDelta().x() : e->angleDelta().y();
    // A delta of -120 moves the offset up by 60. With content 600 and width 400 it stays within 0
    // to 200; when everything fits, the inner max keeps the upper bound at 0, since std::clamp
    // needs it no lower than the lower one.
    m_scroll = std::clamp(m_scroll - delta / 2.0, 0.0, std::max(0.0, content - width()));
    update();
}

RecordSearchBar::RecordSearchBar(std::function<void(const QString&)> onSearch, MenuBuilder menu, QWidget* parent)
    : KitWidget(parent), m_controller(std::make_unique<vantor_ui::TextEditingController>()), m_menu(std::move(menu))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 4);
    column->setSpacing(4);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(16, 0, 12, 0);
    row->setSpacing(8);
    vantor_ui::SearchField::Args args;
    args.controller = m_controller.get();
    args.glyph = &vantor_ui::Glyphs::search();
    args.onChanged = std::move(onSearch);
    args.height = 40;
    m_field = new vantor_ui::SearchField(args);
    row->addWidget(m_field, 1);
    m_menuButton = new vantor_ui::IconButton({.glyph = &recordFilterGlyph(),
                                              .onPressed =
                                                  [this] {
                                                      // Built at the press rather than kept, so the
                                                      // entries suit the bar's form at that moment.
                                                      auto items = m_menu ? m_menu(optionsAsKeywords()) : std::vector<vantor_ui::PopupMenuItemRef>{};
                                                      if (!items.empty())
                                                          vantor_ui::showPopupMenuAt(m_menuButton, QPointF(0, m_menuButton->height()),
                                                                                     std::move(items));
                                                  },
                                              .tooltip = l10n::currentAppLocalizations().filter()});
    row->addWidget(m_menuButton);
    column->addLayout(row);
    m_strip = new RecordKeywordStrip();
    m_strip->hide();
    column->addWidget(m_strip);
    // Comes last because it needs m_menuButton and already calls the menu builder.
    refreshMenu();
}

// Defined here because the header only forward-declares TextEditingController, and unique_ptr
// needs the full type to delete it.
RecordSearchBar::~RecordSearchBar() = default;

void RecordSearchBar::followKeywords(KeywordsFor keywords)
{
    m_keywords = std::move(keywords);
    refreshKeywords();
}

void RecordSearchBar::refreshKeywords()
{
    // Without a keyword source, neither the strip nor the menu button is touched.
    if (m_keywords)
        setKeywords(m_keywords(optionsAsKeywords()));
}

bool RecordSearchBar::optionsAsKeywords()
{
    const auto facts = vantor_ui::ViewScope::ScopeType::maybeOf(this, true, unsigned(vantor_ui::ViewScopeAspect::isMobile));
    // Missing facts count as desktop; only facts that say mobile give false.
    return !(facts && facts->isMobile);
}

void RecordSearchBar::scopeChanged(const QByteArray& key)
{
    KitWidget::scopeChanged(key);
    refreshKeywords();
}

// A bar made before it stood under the window's facts takes its form when shown.
void RecordSearchBar::showEvent(QShowEvent* e)
{
    KitWidget::showEvent(e);
    refreshKeywords();
}

void RecordSearchBar::setKeywords(std::vector<ScaffoldKeyword> keywords)
{
    m_strip->setKeywords(std::move(keywords));
    refreshMenu();
}

void RecordSearchBar::refreshMenu()
{
    // Builds the entries just to see whether there are any, so the builder also runs without a
    // press.
    m_menuButton->setVisible(m_menu && !m_menu(optionsAsKeywords()).empty());
}

} // namespace kolven::views::records
