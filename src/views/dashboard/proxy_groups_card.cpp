/*
 * Shows how many proxy groups there are, a stack of lettered tiles for them and a warning chip for
 * those that timed out. The card listens to the groups, the core status and the delays, and each
 * notification ends in one refresh step that updates the header, the body, the chip and the tap
 * action. The body holds the groups and the connection flag as plain fields set by the card; after
 * a change refit() must run, which fixes the height and rebuilds the layout. Painting reads only
 * that prepared layout, the groups' emptiness and the theme colours.
 */
#include "views/dashboard/proxy_groups_card.h"

#include "l10n/app_localizations.h"
#include "providers/core_status.h"
#include "providers/delay_state.h"
#include "providers/proxies_view_state.h"
#include "views/dashboard/dashboard_colors.h"
#include "views/dashboard/dashboard_text.h"
#include "views/dashboard/laid_out_widget.h"
#include "views/dashboard/dashboard_card.h"
#include "views/dashboard/dashboard_card_header.h"
#include "vantor_ui/surfaces/status_chip.h"
#include "views/dashboard/dashboard_glyphs.h"
#include "views/dashboard/dashboard_openers.h"
#include "vantor_ui/shapes/app_shape.h"
#include "vantor_ui/shapes/material_shapes.h"
#include "vantor_ui/surfaces/glyph_paint.h"
#include "vantor_ui/theme/context.h"
#include "vantor_ui/runtime/smooth_painter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cmath>

namespace kolven::views::dashboard {

// Beyond four groups the rest collapse into one badge that counts as a further tile. Six groups at
// size 40 give 4 icons, more = 2 and a width of 5 * 40 - 4 * 8 = 168.
GroupIconStack groupIconStackOf(std::size_t groups, double size)
{
    GroupIconStack s;
    s.icons = int(std::min<std::size_t>(groups, 4));
    s.more = int(groups > 4 ? groups - 4 : 0);
    const int n = s.icons + (s.more > 0 ? 1 : 0);
    // Zero tiles need their own case, as the formula would give 8. The 8 has to equal
    // ProxyGroupsStyle::overlap, because the tiles are placed with that value and this width
    // aligns and scales them.
    s.width = n == 0 ? 0 : n * size - (n - 1) * 8;
    return s;
}

int timedOutGroupCount(reactive::ProviderContainer& container, const std::vector<models::Group>& groups)
{
    int n = 0;
    for (const auto& g : groups) {
        // The lookup uses the group's own name and test URL. Only a negative delay counts; a group
        // with no delay or with zero is left out.
        const auto delay = container.read(providers::delayProvider(providers::DelayLookup {g.name, g.testUrl}));
        if (delay && *delay < 0)
            ++n;
    }
    return n;
}

namespace {

// The groups card's measures.
struct ProxyGroupsStyle {
    double tile = 40;
    // Each tile lies over the one before by this much.
    double overlap = 8;
    // The card-coloured ring that parts overlapping tiles.
    double ring = 3;
    // The ring behind a tile uses this radius plus the ring width, 14 + 3 = 17, so both curves
    // stay parallel.
    double tileRadius = 14;
    double unitGap = 6;
    // Letter size as a share of the tile: 40 * 0.42 = 16.8.
    double letterShare = 0.42;
    // The tiles take at most this share of the width left after the inset.
    double stackShare = 0.5;
    double stackInset = 8;
};
constexpr ProxyGroupsStyle kGroupsStyle;

} // namespace

class ProxyGroupsCard::Body final : public LaidOutWidget {
public:
    Body(reactive::ProviderContainer& container, QWidget* parent) : LaidOutWidget(parent)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // A starting height for the filled state; refit() replaces it once the groups are known.
        setFixedHeight(int(std::ceil(std::max(kGroupsStyle.tile, lineHeightOf(this, figureStyle())))));
    }
    // Written directly by the card, and so is the flag below; neither change shows until refit()
    // is called.
    std::vector<models::Group> groups;
    bool connected = false;

    [[nodiscard]] QString emptyTitle() const
    {
        const auto t = l10n::currentAppLocalizations();
        return connected ? t.noProxyGroupsYet() : t.memoryCoreNotRunning();
    }
    // The height is set before relayout() because the layout centres its parts on height(). The
    // explicit call is needed too: when the height stays the same, no resize would bring the new
    // groups in.
    void refit()
    {
        if (groups.empty()) {
            // Has to match the lines relayout() places in the empty state: the title alone when
            // connected, the title and a hint when not.
            const double h = lineHeightOf(this, DashboardText::mobileCardTitle(this)) +
                             (connected ? 0 : lineHeightOf(this, DashboardText::label(this)));
            setFixedHeight(int(std::ceil(h)));
        } else {
            setFixedHeight(int(std::ceil(std::max(kGroupsStyle.tile, lineHeightOf(this, figureStyle())))));
        }
        relayout();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        vantor_ui::SmoothPainter p(this);
        const Layout& l = m_layout;
        if (groups.empty()) {
            paintLine(p, this, l.title, l.titleRect, l.titleText);
            if (!l.hintText.isEmpty())
                paintLine(p, this, l.hint, l.hintRect, l.hintText);
            return;
        }
        const auto sch = scheme();
        const auto palette = DashboardColors::of(this);
        paintLine(p, this, l.figure, l.figureRect, l.count);
        p.setFont(l.unitFont);
        p.setPen(l.unit.color->toQColor());
        // Drawn from a baseline point rather than in a rect, so the small unit word stands on the
        // same line as the large count.
        p.drawText(l.unitAt, l.unitText);
        p.save();
        // Tiles are laid out at full size from x = 0; moving and then scaling the painter shrinks
        // tiles, rings and letters together.
        p.translate(l.stackAt);
        p.scale(l.stackScale, l.stackScale);
        const Color ink = sch.primary;
        const TextStyle more = l.more.withColor(sch.onSurfaceVariant);
        for (std::size_t i = 0; i < l.tiles.size(); ++i) {
            const Tile& tile = l.tiles[i];
            // The ring goes down before its own tile and over the previous one, so the tiles must
            // be painted left to right. Tile 1 starts at 32 and its ring at 29, which covers the
            // last 11 units of tile 0.
            vantor_ui::AppShape::all(kGroupsStyle.tileRadius + kGroupsStyle.ring)
                .fill(p, tile.rect.adjusted(-kGroupsStyle.ring, -kGroupsStyle.ring, kGroupsStyle.ring, kGroupsStyle.ring), palette.card.toQColor());
            if (!tile.isMore) {
                vantor_ui::AppShape::all(kGroupsStyle.tileRadius).fill(p, tile.rect, palette.inset.toQColor());
                paintLine(p, this, l.letter, tile.rect, tile.text, Qt::AlignCenter, &ink);
            } else {
                vantor_ui::AppShape::all(kGroupsStyle.tileRadius).fill(p, tile.rect, palette.block.toQColor());
                paintLine(p, this, more, tile.rect, tile.text, Qt::AlignCenter);
            }
        }
        p.restore();
    }

private:
    struct Tile {
        QRectF rect;
        QString text;
        bool isMore = false;
    };
    // Everything paint places, worked out when the groups, the size or the theme change.
    struct Layout {
        // The title and hint fields are filled only without groups, and the fields from figure on
        // only with groups. An empty hintText tells paint to skip the hint.
        TextStyle title;
        TextStyle hint;
        QRectF titleRect;
        QRectF hintRect;
        QString titleText;
        QString hintText;
        TextStyle figure;
        TextStyle unit;
        TextStyle letter;
        TextStyle more;
        QFont unitFont;
        QRectF figureRect;
        QPointF unitAt;
        QString count;
        QString unitText;
        QPointF stackAt;
        double stackScale = 1.0;
        std::vector<Tile> tiles;
    };

    // Skips leading symbols: "* auto" gives "A". A name without any letter or number falls back to
    // its first code unit, and an empty name gives an empty string.
    static QString initialOf(const QString& name)
    {
        for (const QChar c : name)
            if (c.isLetterOrNumber())
                return c.toUpper();
        return name.left(1);
    }
    void relayout() override
    {
        const auto t = l10n::currentAppLocalizations();
        // Starting from a fresh layout keeps texts and tiles of the previous state from lingering
        // after a switch between empty and filled.
        Layout l;
        if (groups.empty()) {
            l.title = DashboardText::mobileCardTitle(this);
            const double th = lineHeightOf(this, l.title);
            l.titleRect = QRectF(0, 0, width(), th);
            l.titleText = emptyTitle();
            if (!connected) {
                l.hint = DashboardText::label(this);
                l.hintRect = QRectF(0, th, width(), lineHeightOf(this, l.hint));
                l.hintText = t.proxyGroupsAfterStart();
            }
            m_layout = std::move(l);
            update();
            return;
        }
        const double size = kGroupsStyle.tile;
        const GroupIconStack stack = groupIconStackOf(groups.size(), size);
        // With a width of 300 the stack may take (300 - 8) * 0.5 = 146, so a 168 wide stack is
        // scaled by about 0.87. A narrower stack keeps its size, and a width of 8 or less leaves
        // no room and a scale of 0.
        const double maxTrailing = std::max(0.0, width() - kGroupsStyle.stackInset) * kGroupsStyle.stackShare;
        l.stackScale = stack.width > maxTrailing ? maxTrailing / stack.width : 1.0;
        l.figure = figureStyle();
        l.unit = DashboardText::unit(this);
        l.count = QString::number(groups.size());
        const double fw = textWidthOf(this, l.figure, l.count);
        const double fh = lineHeightOf(this, l.figure);
        const double y = (height() - fh) / 2;
        l.figureRect = QRectF(0, y, fw + 1, fh);
        const QFontMetricsF vfm(l.figure.toFont(dashboardTextScale(this)));
        // Finds the baseline of a figure centred in its line: with a line height of 40, ascent 30
        // and descent 8 it lies (40 + 30 - 8) / 2 = 31 below y.
        l.unitAt = QPointF(fw + kGroupsStyle.unitGap, y + (fh + vfm.ascent() - vfm.descent()) / 2);
        l.unitFont = l.unit.toFont(dashboardTextScale(this));
        l.unitText = t.groupCountUnit();
        // Uses the scaled size, so the stack ends at the right edge and stays vertically centred
        // however far it shrinks.
        l.stackAt = QPointF(width() - stack.width * l.stackScale, (height() - size * l.stackScale) / 2);
        l.letter = vantor_ui::textStyleOf(AppTextStyle::headline, this, true);
        l.letter.fontSize = size * kGroupsStyle.letterShare;
        l.more = vantor_ui::toTabular(vantor_ui::textStyleOf(AppTextStyle::caption1, this, true));
        const int n = stack.icons + (stack.more > 0 ? 1 : 0);
        for (int i = 0; i < n; ++i) {
            // Steps of 32 put five tiles at 0, 32, 64, 96 and 128; the last ends at 168, the width
            // groupIconStackOf() gave.
            Tile tile {.rect = QRectF(i * (size - kGroupsStyle.overlap), 0, size, size)};
            // Icon tiles come first and stack.icons never exceeds the number of groups, so the
            // index is valid; the badge is the one tile after them.
            if (i < stack.icons) {
                tile.text = initialOf(groups[std::size_t(i)].name);
            } else {
                tile.isMore = true;
                tile.text = QStringLiteral("+") + QString::number(stack.more);
            }
            l.tiles.push_back(std::move(tile));
        }
        m_layout = std::move(l);
        update();
    }
    TextStyle figureStyle() { return DashboardText::figure(this, AppTextStyle::display); }

    Layout m_layout;
};

ProxyGroupsCard::ProxyGroupsCard(reactive::ProviderContainer& container, QWidget* parent) : KitWidget(parent)
{
    const auto t = l10n::currentAppLocalizations();
    auto* body = new QWidget;
    auto* column = dashboardCardColumn(body);
    auto* chip = new vantor_ui::StatusChip(QString(), vantor_ui::ChipTone::warning);
    chip->hide();
    m_chip = chip;
    auto* header = new DashboardCardHeader(DashboardGlyphs::groups(), t.proxyGroup(), {chip}, {}, true);
    column->addWidget(header);
    m_body = new Body(container, body);
    column->addWidget(m_body);
    auto* card = fillWithCard(this, new DashboardCard({.semanticLabel = t.proxyGroup()}, body));
    // The groups come with their notification: reading the provider again from inside it is a cycle.
    m_body->groups = *container.read(providers::currentGroupsStateProvider).value;
    // Works from the groups already stored in the body, so whoever calls it stores them first. The
    // connection flag is set before refit() because the height of the empty state depends on it.
    auto refresh = [this, &container, chip, card, header] {
        header->setChevronShown(!m_body->groups.empty());
        m_body->connected = container.read(providers::coreStatusProvider) == core::CoreStatus::connected;
        m_body->refit();
        const int timedOut = timedOutGroupCount(container, m_body->groups);
        chip->set(l10n::currentAppLocalizations().groupTimeoutCount(timedOut), vantor_ui::ChipTone::warning);
        chip->setVisible(timedOut > 0);
        // Without groups an empty function removes the tap action, in step with the hidden
        // chevron.
        card->setOnTap(m_body->groups.empty() ? std::function<void()>() : std::function<void()>([this, &container] {
            showProxiesSheet(container, this, std::nullopt);
        }));
    };
    container.listen(this, providers::currentGroupsStateProvider, [this, refresh](const models::GroupsState& state) {
        m_body->groups = *state.value;
        refresh();
    });
    container.listen(this, providers::coreStatusProvider, [refresh](const auto&) { refresh(); });
    // New delays can alter which groups count as timed out even though the groups themselves stay
    // the same.
    container.listen(this, providers::delayDataSourceProvider, [refresh](const auto&) { refresh(); });
    // Gives the chip, chevron, tap action and body their first state from the groups read above.
    refresh();
}

int ProxyGroupsCard::groupCount() const
{
    return int(m_body->groups.size());
}

QString ProxyGroupsCard::timeoutChipText() const
{
    // isHidden() reflects the chip's own flag, so the answer is right even while the card is not
    // on screen. The chip keeps a label for a count of zero, hence the empty string here.
    return m_chip->isHidden() ? QString() : m_chip->label();
}

QString ProxyGroupsCard::emptyTitle() const
{
    return m_body->emptyTitle();
}

} // namespace kolven::views::dashboard
