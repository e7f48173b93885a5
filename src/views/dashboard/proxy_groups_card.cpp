#include "views/dashboard/proxy_groups_card.h"

#include "l10n/app_localizations.h"
#include "providers/core_status.h"
#include "providers/delay_state.h"
#include "providers/proxies_view_state.h"
#include "views/dashboard/dashboard_colors.h"
#include "views/dashboard/dashboard_text.h"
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

#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace kolven::views::dashboard {

GroupIconStack groupIconStackOf(std::size_t groups, double size)
{
    GroupIconStack s;
    s.icons = int(std::min<std::size_t>(groups, 4));
    s.more = int(groups > 4 ? groups - 4 : 0);
    const int n = s.icons + (s.more > 0 ? 1 : 0);
    s.width = n == 0 ? 0 : n * size - (n - 1) * 8;
    return s;
}

int timedOutGroupCount(reactive::ProviderContainer& container, const std::vector<models::Group>& groups)
{
    int n = 0;
    for (const auto& g : groups) {
        const auto delay = container.read(providers::delayProvider(providers::DelayLookup {g.name, g.testUrl}));
        if (delay && *delay < 0)
            ++n;
    }
    return n;
}

class ProxyGroupsCard::Body final : public vantor_ui::KitWidget {
public:
    Body(reactive::ProviderContainer& container, QWidget* parent) : KitWidget(parent)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(int(std::ceil(std::max(40.0, lineHeightOf(this, figureStyle())))));
    }
    std::vector<models::Group> groups;
    bool connected = false;

    [[nodiscard]] QString emptyTitle() const
    {
        const auto t = l10n::currentAppLocalizations();
        return connected ? t.noProxyGroupsYet() : t.memoryCoreNotRunning();
    }
    void refit()
    {
        if (groups.empty()) {
            const double h = lineHeightOf(this, DashboardText::mobileCardTitle(this)) +
                             (connected ? 0 : lineHeightOf(this, DashboardText::label(this)));
            setFixedHeight(int(std::ceil(h)));
        } else {
            setFixedHeight(int(std::ceil(std::max(40.0, lineHeightOf(this, figureStyle())))));
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        vantor_ui::SmoothPainter p(this);
        const auto sch = scheme();
        const auto palette = DashboardColors::of(this);
        const auto t = l10n::currentAppLocalizations();
        if (groups.empty()) {
            const TextStyle title = DashboardText::mobileCardTitle(this);
            const double th = lineHeightOf(this, title);
            paintLine(p, this, title, QRectF(0, 0, width(), th), emptyTitle());
            if (!connected)
                paintLine(p, this, DashboardText::label(this),
                          QRectF(0, th, width(), lineHeightOf(this, DashboardText::label(this))), t.proxyGroupsAfterStart());
            return;
        }
        const double size = 40;
        const GroupIconStack stack = groupIconStackOf(groups.size(), size);
        const double maxTrailing = std::max(0.0, width() - 8.0) * 0.5;
        const double k = stack.width > maxTrailing ? maxTrailing / stack.width : 1.0;
        const TextStyle fig = figureStyle();
        const TextStyle unit = DashboardText::unit(this);
        const QString count = QString::number(groups.size());
        const double fw = textWidthOf(this, fig, count);
        const double fh = lineHeightOf(this, fig);
        const double y = (height() - fh) / 2;
        paintLine(p, this, fig, QRectF(0, y, fw + 1, fh), count);
        const QFontMetricsF vfm(fig.toFont(dashboardTextScale(this)));
        const double baseline = y + (fh + vfm.ascent() - vfm.descent()) / 2;
        p.setFont(unit.toFont(dashboardTextScale(this)));
        p.setPen(unit.color->toQColor());
        p.drawText(QPointF(fw + 6, baseline), t.groupCountUnit());
        p.save();
        p.translate(width() - stack.width * k, (height() - size * k) / 2);
        p.scale(k, k);
        const Color ring = palette.card;
        for (int i = 0; i < stack.icons + (stack.more > 0 ? 1 : 0); ++i) {
            const QRectF tile(i * (size - 8), 0, size, size);
            vantor_ui::AppShape::all(14 + 3).fill(p, tile.adjusted(-3, -3, 3, 3), ring.toQColor());
            if (i < stack.icons) {
                vantor_ui::AppShape::all(14).fill(p, tile, palette.inset.toQColor());
                const QString name = groups[std::size_t(i)].name;
                QString letter;
                for (const QChar c : name)
                    if (c.isLetterOrNumber()) {
                        letter = c.toUpper();
                        break;
                    }
                TextStyle ls = vantor_ui::textStyleOf(AppTextStyle::headline, this, true);
                ls.fontSize = size * 0.42;
                const Color ink = sch.primary;
                paintLine(p, this, ls, tile, letter.isEmpty() ? name.left(1) : letter, Qt::AlignCenter, &ink);
            } else {
                vantor_ui::AppShape::all(14).fill(p, tile, palette.block.toQColor());
                const TextStyle cs = vantor_ui::toTabular(vantor_ui::textStyleOf(AppTextStyle::caption1, this, true))
                                         .withColor(sch.onSurfaceVariant);
                paintLine(p, this, cs, tile, QStringLiteral("+") + QString::number(stack.more), Qt::AlignCenter);
            }
        }
        p.restore();
    }

private:
    TextStyle figureStyle() { return DashboardText::figure(this, AppTextStyle::display); }
};

ProxyGroupsCard::ProxyGroupsCard(reactive::ProviderContainer& container, QWidget* parent) : QWidget(parent)
{
    const auto t = l10n::currentAppLocalizations();
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* chip = new vantor_ui::StatusChip(QString(), vantor_ui::ChipTone::warning);
    chip->hide();
    m_chip = chip;
    auto* header = new DashboardCardHeader(DashboardGlyphs::groups(), t.proxyGroup(), {chip}, {}, true);
    column->addWidget(header);
    m_body = new Body(container, body);
    column->addWidget(m_body);
    auto* card = new DashboardCard({.semanticLabel = t.proxyGroup()}, body);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);
    // The groups come with their notification: reading the provider again from inside it is a cycle.
    m_body->groups = *container.read(providers::currentGroupsStateProvider).value;
    auto refresh = [this, &container, chip, card, header] {
        header->setChevronShown(!m_body->groups.empty());
        m_body->connected = container.read(providers::coreStatusProvider) == core::CoreStatus::connected;
        m_body->refit();
        const int timedOut = timedOutGroupCount(container, m_body->groups);
        chip->set(l10n::currentAppLocalizations().groupTimeoutCount(timedOut), vantor_ui::ChipTone::warning);
        chip->setVisible(timedOut > 0);
        card->setOnTap(m_body->groups.empty() ? std::function<void()>() : std::function<void()>([this, &container] {
            showProxiesSheet(container, this, std::nullopt);
        }));
    };
    container.listen(this, providers::currentGroupsStateProvider, [this, refresh](const models::GroupsState& state) {
        m_body->groups = *state.value;
        refresh();
    });
    container.listen(this, providers::coreStatusProvider, [refresh](const auto&) { refresh(); });
    container.listen(this, providers::delayDataSourceProvider, [refresh](const auto&) { refresh(); });
    refresh();
}

int ProxyGroupsCard::groupCount() const
{
    return int(m_body->groups.size());
}

QString ProxyGroupsCard::timeoutChipText() const
{
    return m_chip->isHidden() ? QString() : m_chip->label();
}

QString ProxyGroupsCard::emptyTitle() const
{
    return m_body->emptyTitle();
}

} // namespace kolven::views::dashboard
