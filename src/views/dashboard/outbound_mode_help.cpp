/*
 * Builds the guide to the outbound modes and opens it in a bottom sheet. showOutboundModeHelp
 * works out the detents and pushes a route whose builder wraps an OutboundModeHelp in a panel.
 * That widget listens to the stored mode and replaces its ModeExplanation children when the mode
 * changes. Heights are gathered from the inside out: the guide sums its explanations, and an
 * explanation adds its TitleRow and its description. Those sums repeat by hand the margins and
 * spacings given to the layouts, so the two have to change together.
 */
#include "views/dashboard/outbound_mode_help.h"

#include "l10n/app_localizations.h"
#include "providers/patch_setting.h"
#include "views/dashboard/dashboard_text.h"
#include "views/dashboard/dashboard_glyphs.h"
#include "views/dashboard/dashboard_sheet.h"
#include "vantor_ui/color/color_scheme.h"
#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/shapes/app_shape.h"
#include "vantor_ui/sheets/sheet_navigator.h"
#include "vantor_ui/sheets/snap_sheet.h"
#include "vantor_ui/surfaces/glyph_paint.h"
#include "vantor_ui/surfaces/text_label.h"
#include "vantor_ui/theme/context.h"
#include "vantor_ui/theme/media.h"
#include "vantor_ui/theme/page_scopes.h"
#include "vantor_ui/runtime/smooth_painter.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kolven::views::dashboard {

namespace CSX = vantor_ui::ColorSchemeExtension;

namespace {

// Inset, tile and gap form the text's left margin, 16 + 44 + 14 = 74. With the inset on the right,
// 90 px of an explanation's width are not available to its text.
constexpr double kExplanationInset = 16;
constexpr double kTileSize = 44;
constexpr double kTileGap = 14;
constexpr double kMaxColumnWidth = 560;

} // namespace

std::vector<double> outboundModeHelpDetents(bool unified, double screenHeight)
{
    // A content height in pixels becomes a share of the screen: at 800 px, 436 / 800 = 0.545 with
    // TUN and 312 / 800 = 0.39 without. A height of zero or less cannot be divided by and goes
    // straight to 0.9.
    const double first = screenHeight > 0 ? std::clamp((unified ? 436.0 : 312.0) / screenHeight, 0.38, 0.9) : 0.9;
    // With TUN, a 480 px screen gives 436 / 480 = 0.908, clamped to 0.9; a second entry would only
    // repeat the same detent.
    if (first >= 0.9)
        return {0.9};
    return {first, 0.9};
}

// Title and badges in a wrapping row: spacing 8, runs 4 apart, each item centred on its run.
class ModeExplanation::TitleRow final : public vantor_ui::KitWidget {
public:
    TitleRow(QString title, bool recommended, bool current, QWidget* parent)
        : KitWidget(parent), m_title(std::move(title)), m_recommended(recommended), m_current(current)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    // Built afresh on each call from the current scheme and localizations. Measuring, painting and
    // badgeTexts() all come through here, so they agree on which badges exist and in what order.
    [[nodiscard]] std::vector<ModeBadgeData> badges() const
    {
        auto* self = const_cast<TitleRow*>(this);
        const auto sch = self->scheme();
        const auto t = l10n::currentAppLocalizations();
        std::vector<ModeBadgeData> out;
        if (m_recommended)
            out.push_back({t.xboardOutboundRecommended(), CSX::success(sch).withAlpha(0.12), CSX::onSuccessContainer(sch)});
        if (m_current)
            out.push_back({t.xboardOutboundCurrentMode(), sch.primary.withAlpha(0.12), sch.primary});
        return out;
    }
    bool hasHeightForWidth() const override { return true; }
    // Rounded up, so that a fractional line height is not cut off at the bottom.
    int heightForWidth(int width) const override { return int(std::ceil(placed(width).second)); }
    QSize sizeHint() const override { return {240, heightForWidth(240)}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        vantor_ui::SmoothPainter p(this);
        // The same placement that heightForWidth() reports, so the painted runs fit the height
        // reserved for them. Box 0 is the title's; badge i has box i + 1.
        const auto [boxes, height] = placed(width());
        (void)height;
        const auto list = badges();
        const TextStyle titleStyle = vantor_ui::textStyleOf(AppTextStyle::headline, this, true);
        paintLine(p, this, titleStyle, boxes[0], m_title);
        const TextStyle badgeStyle = vantor_ui::textStyleOf(AppTextStyle::caption1, this, true);
        for (std::size_t i = 0; i < list.size(); ++i) {
            const QRectF box = boxes[i + 1];
            vantor_ui::AppShape::all(1000).fill(p, box, list[i].background.toQColor());
            // The 9 px taken from each side are the 18 px that placed() added to the text's width.
            paintLine(p, this, badgeStyle, box.adjusted(9, 0, -9, 0), list[i].text, Qt::AlignCenter, &list[i].foreground);
        }
    }

private:
    // The box of the title and of each badge at a width, and the height they take.
    [[nodiscard]] std::pair<std::vector<QRectF>, double> placed(int width) const
    {
        auto* self = const_cast<TitleRow*>(this);
        const TextStyle titleStyle = vantor_ui::textStyleOf(AppTextStyle::headline, self, true);
        const TextStyle badgeStyle = vantor_ui::textStyleOf(AppTextStyle::caption1, self, true);
        std::vector<QSizeF> sizes;
        // Capped at the row's width, so an overlong title fills one run instead of reaching past
        // the edge. The added pixel is slack over the measured text width.
        sizes.emplace_back(std::min<double>(width, textWidthOf(self, titleStyle, m_title) + 1), lineHeightOf(self, titleStyle));
        for (const auto& b : badges())
            sizes.emplace_back(std::min<double>(width, textWidthOf(self, badgeStyle, b.text) + 18 + 1),
                               lineHeightOf(self, badgeStyle) + 8);
        std::vector<QRectF> boxes(sizes.size());
        double top = 0;
        std::size_t i = 0;
        while (i < sizes.size()) {
            std::size_t end = i;
            double x = 0;
            double runH = 0;
            // The first item of a run is taken whatever its width; otherwise one that does not fit
            // would leave the run empty and the outer loop would not advance. At width 200, a
            // title of 120 and badges of 60 and 70: 120 + 8 + 60 = 188 fits, 188 + 8 + 70 = 266
            // does not, so the last badge opens a second run.
            while (end < sizes.size() && (end == i || x + 8 + sizes[end].width() <= width)) {
                x += (end == i ? 0 : 8) + sizes[end].width();
                runH = std::max(runH, sizes[end].height());
                ++end;
            }
            double left = 0;
            for (std::size_t k = i; k < end; ++k) {
                // Placed in a second pass because centring needs the final height of the run: in a
                // run 24 high, an item 20 high starts 2 px down.
                boxes[k] = QRectF(QPointF(left, top + (runH - sizes[k].height()) / 2), sizes[k]);
                left += sizes[k].width() + 8;
            }
            // The gap is added only when another run follows, so the total height has no trailing
            // 4 px.
            top += runH + (end < sizes.size() ? 4 : 0);
            i = end;
        }
        return {boxes, top};
    }

    QString m_title;
    bool m_recommended;
    bool m_current;
};

// The glyph is held by reference and has to outlive the explanation. The title is copied into
// m_title first and only then moved into the row.
ModeExplanation::ModeExplanation(const vantor_ui::Glyph& glyph, QString title, QString description, bool current,
                                 bool recommended, QWidget* parent)
    : KitWidget(parent), m_glyph(glyph), m_title(title), m_current(current), m_recommended(recommended)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout(this);
    // The icon tile is not a widget. The wide left margin keeps the layout clear of the place
    // where paintEvent() draws it.
    row->setContentsMargins(int(kExplanationInset + kTileSize + kTileGap), int(kExplanationInset), int(kExplanationInset),
                            int(kExplanationInset));
    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    m_row = new TitleRow(std::move(title), recommended, current, this);
    column->addWidget(m_row);
    auto* text = new vantor_ui::TextLabel(std::move(description));
    text->setMaxLines(12);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setStyle(vantor_ui::textStyleOf(AppTextStyle::subheadline, this).withColor(scheme().onSurfaceVariant));
    // The colour is set again on paint: built before it has a parent, the explanation sees no theme yet.
    m_description = text;
    column->addWidget(text);
    // Height beyond the texts' own stays below them, never between the title and its description.
    column->addStretch(1);
    row->addLayout(column, 1);
}

QStringList ModeExplanation::badgeTexts() const
{
    QStringList out;
    for (const auto& b : m_row->badges())
        out << b.text;
    return out;
}

int ModeExplanation::heightForWidth(int width) const
{
    // Below a width of 90 the difference turns negative, and both texts would be asked for the
    // height of a negative width.
    const int inner = std::max(0, width - int(2 * kExplanationInset + kTileSize + kTileGap));
    const int h = m_row->heightForWidth(inner) + 6 + m_description->heightForWidth(inner);
    // The taller of tile and texts decides: texts of 30 px give 32 + 44 = 76, texts of 80 px give
    // 32 + 80 = 112. The 6 in the sum above is the column's spacing.
    return int(2 * kExplanationInset) + std::max(int(kTileSize), h);
}

QSize ModeExplanation::sizeHint() const
{
    // As wide as the column allows: the help centres each explanation, which caps it at this width.
    return {int(kMaxColumnWidth), heightForWidth(int(kMaxColumnWidth))};
}

void ModeExplanation::paintEvent(QPaintEvent*)
{
    vantor_ui::SmoothPainter p(this);
    const auto sch = scheme();
    // Empty until the first paint, which therefore sets the style in any case. Later paints do so
    // only when the scheme's colour has changed, not each time.
    if (m_descriptionColor != sch.onSurfaceVariant) {
        m_descriptionColor = sch.onSurfaceVariant;
        static_cast<vantor_ui::TextLabel*>(m_description)
            ->setStyle(vantor_ui::textStyleOf(AppTextStyle::subheadline, this).withColor(sch.onSurfaceVariant));
    }
    vantor_ui::AppShape::all(24).fill(p, rect(), vantor_ui::colorOf(vantor_ui::SurfaceLevel::card, sch).toQColor());
    const QRectF tile(kExplanationInset, kExplanationInset, kTileSize, kTileSize);
    // The current mode gets the tinted tile and the primary glyph. m_current is fixed at
    // construction, so a new mode shows only once the explanation is replaced.
    const auto fill = m_current ? sch.primary.withAlpha(0.12) : vantor_ui::colorOf(vantor_ui::SurfaceLevel::inset, sch);
    vantor_ui::AppShape::all(16).fill(p, tile, fill.toQColor());
    // Half of 22 on each side of the centre: the tile spans 16 to 60 with its centre at 38, so the
    // glyph spans 27 to 49.
    const QRectF glyph(tile.center().x() - 11, tile.center().y() - 11, 22, 22);
    vantor_ui::paintGlyph(p, m_glyph, glyph, m_current ? sch.primary : sch.onSurfaceVariant, 0.0);
}

// ---------------------------------------------------------------------------------------------

OutboundModeHelp::OutboundModeHelp(reactive::ProviderContainer& container, bool unified, QWidget* parent)
    : KitWidget(parent), m_container(container), m_unified(unified)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 6, 0, 18);
    column->setSpacing(10);
    // Spare height of a tall sheet goes below the explanations instead of stretching them.
    column->addStretch(1);
    // The first call comes at once and fills the guide, so the column and its stretch have to be
    // in place before this. Only the mode is selected from the configuration, as nothing else in
    // it affects the explanations.
    container.listen(this, providers::patchClashConfigProvider.select([](const models::PatchClashConfig& c) { return c.mode; }),
                     [this](models::Mode mode) { rebuild(mode); }, true);
}

// Replaces the explanations instead of updating them, because their badges and tile colours follow
// from flags passed to the constructor.
void OutboundModeHelp::rebuild(models::Mode mode)
{
    auto* column = static_cast<QVBoxLayout*>(layout());
    // Deleting a widget also removes its item from the layout that held it, so the lines taken out
    // below hold nothing but stretches. The vector is cleared next, since heightForWidth() goes
    // through its pointers.
    for (auto* e : m_explanations)
        delete e;
    m_explanations.clear();
    // The lines that centred them; the closing stretch stays.
    while (column->count() > 1)
        delete column->takeAt(0);
    const auto t = l10n::currentAppLocalizations();
    // Rule mode carries the recommended badge whichever mode is stored.
    m_explanations.push_back(new ModeExplanation(DashboardGlyphs::rule(), t.actionRuleMode(), t.xboardOutboundRuleDescription(),
                                                 mode == models::Mode::rule, true));
    m_explanations.push_back(new ModeExplanation(DashboardGlyphs::globe(), t.actionGlobalMode(),
                                                 t.xboardOutboundGlobalDescription(), mode == models::Mode::global, false));
    // Both flags are false here, so this explanation shows no badge in any mode.
    if (m_unified)
        m_explanations.push_back(new ModeExplanation(DashboardGlyphs::shield(), t.xboardOutboundTunTitle(),
                                                     t.xboardOutboundTunDescription(), false, false));
    for (auto* e : m_explanations) {
        e->setMaximumWidth(int(kMaxColumnWidth));
        // Centred between stretches, not by alignment: an aligned item is asked its height for the
        // column's width, and a wide sheet would give the explanation too few lines.
        auto* line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(0);
        line->addStretch(1);
        line->addWidget(e);
        line->addStretch(1);
        // The slot just before the closing stretch: with only the stretch present the index is 0,
        // then 1, then 2, which keeps the order of the vector.
        column->insertLayout(column->count() - 1, line);
    }
    // The new explanations may need another height, so the surrounding layout has to ask for it
    // again.
    updateGeometry();
}

int OutboundModeHelp::heightForWidth(int width) const
{
    // Capped like the explanations themselves: in a 900 px wide sheet their text still wraps for
    // 560, and measuring at 900 would count too few lines.
    const int w = std::min(width, int(kMaxColumnWidth));
    // These are the column's top and bottom margins, and the 10 below is its spacing. Three
    // explanations of 100 px take 24 + 300 + 20 = 344.
    int h = 6 + 18;
    for (std::size_t i = 0; i < m_explanations.size(); ++i)
        h += m_explanations[i]->heightForWidth(w) + (i ? 10 : 0);
    return h;
}

QSize OutboundModeHelp::sizeHint() const
{
    return {DashboardSheetPanel::kWidth - 32, heightForWidth(DashboardSheetPanel::kWidth - 32)};
}

void showOutboundModeHelp(reactive::ProviderContainer& container, QWidget* context, bool unified)
{
    // Without a navigator for this context there is nowhere to push the sheet, and the call does
    // nothing.
    vantor_ui::Navigator* nav = vantor_ui::sheetNavigatorOf(context);
    if (!nav)
        return;
    // When no screen height is known, the navigator's own height stands in for it.
    const double screenHeight = vantor_ui::MediaQuery::of(context, false).size.height();
    vantor_ui::SnapSheetOptions options;
    options.detents = outboundModeHelpDetents(unified, screenHeight > 0 ? screenHeight : nav->height());
    options.fitsContent = true;
    const auto scrim = CSX::alertScrim(vantor_ui::BuildContextExtension::colorScheme(context));
    // The builder captures the container by reference, so the container has to outlive the route.
    // The context is not captured and is used only during this call.
    auto* route = new vantor_ui::SnapSheetRoute(
        vantor_ui::UiLocalizations::of(context)->close(),
        [&container, unified](QWidget*, std::shared_ptr<vantor_ui::PageScrollController>) -> QWidget* {
            return new DashboardSheetPanel(l10n::currentAppLocalizations().xboardOutboundModeHelp(),
                                           new OutboundModeHelp(container, unified));
        },
        scrim, options);
    (void)nav->pushRoute(route);
}

} // namespace kolven::views::dashboard
