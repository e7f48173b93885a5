/*
 * Paints a plain home page straight onto the widget: a title and one card with rows for the core's
 * status, the mode and the number of profiles. The state stays in the container; a change there
 * only asks for a repaint, and paintEvent then reads the current values again.
 */
#include "app/home_placeholder.h"

#include "database/profile_notifiers.h"
#include "l10n/app_localizations.h"
#include "manager/startup_surface.h"
#include "providers/core_status.h"
#include "providers/patch_setting.h"

#include <QPainter>
#include <QPainterPath>

namespace kolven::app {

using namespace kolven::providers;
using manager::StartupRoot;
using manager::startupFont;

HomePlaceholder::HomePlaceholder(reactive::ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("home"));
    // update() only queues a paint, so several changes in one turn of the loop end in one repaint.
    auto repaint = [this] { update(); };
    m_subscriptions.push_back(m_container.listen(coreStatusProvider, repaint));
    m_subscriptions.push_back(m_container.listen(patchClashConfigProvider, repaint));
    m_subscriptions.push_back(m_container.listen(db::profilesProvider, repaint));
}

HomePlaceholder::~HomePlaceholder() = default;

QString HomePlaceholder::coreStatusText() const
{
    const l10n::AppLocalizations l10n;
    // Without a default case the compiler can warn about a status added without a text; the return
    // below covers values outside the enumeration.
    switch (m_container.read(coreStatusProvider)) {
    case core::CoreStatus::connected: return l10n.connected();
    case core::CoreStatus::connecting: return l10n.connecting();
    case core::CoreStatus::disconnected: return l10n.disconnected();
    }
    return {};
}

void HomePlaceholder::paintEvent(QPaintEvent*)
{
    const auto& scheme = StartupRoot::schemeOf(this);
    const l10n::AppLocalizations l10n;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), scheme.surface.toQColor());

    const double margin = 32;
    p.setPen(scheme.onSurface.toQColor());
    p.setFont(startupFont(28, QFont::Bold));
    p.drawText(QRectF(margin, 28, width() - 2 * margin, 40), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("KOLVEN"));

    const core::CoreStatus status = m_container.read(coreStatusProvider);
    // Connecting matches neither branch below and keeps this outline colour.
    QColor dot = scheme.outline.toQColor();
    if (status == core::CoreStatus::connected)
        dot = QColor(0x2E, 0xA0, 0x43);
    else if (status == core::CoreStatus::disconnected)
        dot = scheme.error.toQColor();

    const models::Mode mode = m_container.read(patchClashConfigProvider).mode;
    // A mode other than rule and global is shown as direct.
    const QString modeText = mode == models::Mode::rule ? l10n.rule() : mode == models::Mode::global ? l10n.global() : l10n.direct();
    const int profileCount = static_cast<int>(m_container.read(db::profilesProvider).size());

    const struct {
        QString label;
        QString value;
        bool withDot;
    } rows[] = {
        {l10n.coreStatus(), coreStatusText(), true},
        {l10n.mode(), modeText, false},
        {l10n.profiles(), QString::number(profileCount), false},
    };

    // The card stops growing at 520: a width of 800 gives 520, a width of 400 gives 400 - 64 =
    // 336.
    const double cardWidth = std::min(520.0, width() - 2 * margin);
    const double rowHeight = 52;
    // Three rows plus 8 above and 8 below make 52 * 3 + 16 = 172; a fourth row needs this factor
    // and the loop's bound changed too.
    const QRectF card(margin, 92, cardWidth, rowHeight * 3 + 16);
    p.setPen(Qt::NoPen);
    p.setBrush(scheme.surfaceContainer.toQColor());
    p.drawRoundedRect(card, 20, 20);
    for (int i = 0; i < 3; ++i) {
        const QRectF row(card.left() + 20, card.top() + 8 + i * rowHeight, card.width() - 40, rowHeight);
        if (i > 0) {
            p.setPen(QPen(scheme.outlineVariant.toQColor(), 1));
            p.drawLine(QPointF(row.left(), row.top()), QPointF(row.right(), row.top()));
        }
        p.setPen(scheme.onSurfaceVariant.toQColor());
        p.setFont(startupFont(14));
        p.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, rows[i].label);
        p.setPen(scheme.onSurface.toQColor());
        p.setFont(startupFont(15, QFont::DemiBold));
        // Measured once the value's font is set, since the dot's place depends on the drawn width.
        const QFontMetricsF fm(p.font());
        const double textWidth = fm.horizontalAdvance(rows[i].value);
        p.drawText(row, Qt::AlignRight | Qt::AlignVCenter, rows[i].value);
        if (rows[i].withDot) {
            p.setPen(Qt::NoPen);
            p.setBrush(dot);
            // The value is right-aligned, so it starts textWidth left of the row's edge: at a
            // width of 60 the centre lies 74 from the edge, and the radius of 5 leaves a gap of 9.
            p.drawEllipse(QPointF(row.right() - textWidth - 14, row.center().y()), 5, 5);
        }
    }
}

} // namespace kolven::app
