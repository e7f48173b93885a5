/*
 * Formats the progress of an update download and draws a button that shows the core's state and
 * restarts the core. Status changes arrive in heard(), which may keep the connecting look for a
 * while after the real status has moved on; painting uses that held status through shownStatus().
 * A press asks for confirmation in a coroutine tied to the button's lifetime scope, and the
 * restart follows only on a yes. While the question is open, the core is connecting or the hold is
 * running, further presses are ignored.
 */
#include "views/dashboard/core_status_button.h"

#include "l10n/app_localizations.h"
#include "providers/core_action.h"
#include "providers/core_status.h"
#include "ui/dialogs.h"
#include "util/format.h"
#include "views/dashboard/dashboard_colors.h"
#include "views/dashboard/dashboard_text.h"
#include "views/dashboard/dashboard_glyphs.h"
#include "vantor_ui/color/color_scheme.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/shapes/app_shape.h"
#include "vantor_ui/surfaces/glyph_paint.h"
#include "vantor_ui/surfaces/tooltip.h"
#include "vantor_ui/runtime/smooth_painter.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <cmath>

namespace kolven::views::dashboard {

using core::CoreStatus;

QString updateProgressText(const providers::UpdateDownloading& download)
{
    // Amounts as the dashboard's other figures write them, a space before the unit.
    QString text = util::traffic(double(download.received)).spaced();
    if (download.total > 0)
        text += QStringLiteral(" / ") + util::traffic(double(download.total)).spaced();
    return text;
}

std::optional<double> updateProgressFraction(const providers::UpdateDownloading& download)
{
    // A total below 1 means the size is not known; returning here also keeps the division from
    // meeting a zero.
    if (download.total < 1)
        return std::nullopt;
    // Clamped so that receiving more than the announced total still reads as complete.
    return std::clamp(double(download.received) / double(download.total), 0.0, 1.0);
}

QString updateProgressLabel(const providers::UpdateDownloading& download)
{
    const auto fraction = updateProgressFraction(download);
    if (!fraction)
        return util::traffic(double(download.received)).show();
    // Rounded down, so 100% appears only at the end: 999 of 1000 bytes is 99.9 and shows 99%.
    return QString::number(int(std::floor(*fraction * 100))) + QLatin1Char('%');
}

int litUpdateTicks(std::optional<double> fraction)
{
    // Rounded to the nearest tick: a half lights 30 and 0.99 gives 59.4, so 59. An unknown
    // fraction lights none.
    return int(std::lround(fraction.value_or(0) * 60));
}

CoreStatusButton::CoreStatusButton(reactive::ProviderContainer& container, bool asListItem, QWidget* parent)
    : KitWidget(parent), m_container(container), m_asListItem(asListItem)
{
    setCursor(Qt::PointingHandCursor);
    vantor_ui::Tooltip::set(this, l10n::currentAppLocalizations().coreStatus());
    // Stored directly instead of through heard(), so a button created while the core is connecting
    // starts no hold.
    m_last = container.read(providers::coreStatusProvider);
    container.listen(this, providers::coreStatusProvider, [this](CoreStatus s) { heard(s); });
}

void CoreStatusButton::heard(CoreStatus status)
{
    m_last = status;
    if (status == CoreStatus::disconnected) {
        // A disconnection ends the hold, otherwise the timer would keep the connecting look over
        // it.
        m_hold.cancel();
        m_holding = false;
    } else if (status == CoreStatus::connecting && !m_holding) {
        // A second connecting status during the hold does not restart the timer. If connected
        // arrives after 200 ms, m_last changes at once but the button keeps its connecting look
        // for the other 400 ms.
        m_holding = true;
        m_hold.start(kHold, [this] {
            m_holding = false;
            update();
        });
    }
    update();
}

CoreStatus CoreStatusButton::shownStatus() const
{
    return m_holding ? CoreStatus::connecting : m_last;
}

bool CoreStatusButton::pressable() const
{
    // The provider is asked as well as the hold, because connecting can last longer than the hold
    // does.
    return !m_holding && !m_asking && m_container.read(providers::coreStatusProvider) != CoreStatus::connecting;
}

void CoreStatusButton::press()
{
    if (!pressable())
        return;
    const auto t = l10n::currentAppLocalizations();
    const bool connected = m_container.read(providers::coreStatusProvider) == CoreStatus::connected;
    // Set before the coroutine starts, so a second press cannot open a second question.
    m_asking = true;
    // The lambda captures nothing and takes its data as parameters. A coroutine keeps parameters
    // in its own frame, while captures would die with this temporary lambda at the first
    // suspension. The scope reference guards both waits, after which self is used again.
    [](CoreStatusButton* self, runtime::ScopeRef scope, QString question) -> QCoro::Task<void> {
        const auto answer = co_await scope.guard(ui::Dialogs::instance().showMessage(question));
        // Cleared before the answer is looked at, so that declining makes the button pressable
        // again too.
        self->m_asking = false;
        // Anything other than an explicit yes, such as a dismissed dialog, counts as no.
        if (answer != true)
            co_return;
        try {
            co_await scope.guard(self->m_container.read(providers::coreActionProvider.notifier())->restartCore());
        } catch (const std::exception& e) {
            ui::Dialogs::instance().showBanner(QString::fromUtf8(e.what()), vantor_ui::BannerLevel::error);
        }
    }(this, m_scope.ref(), connected ? t.forceRestartCoreTip() : t.restartCoreTip());
}

QSize CoreStatusButton::sizeHint() const
{
    if (m_asListItem)
        return {320, 52};
    return {36, 36};
}

void CoreStatusButton::paintEvent(QPaintEvent*)
{
    vantor_ui::SmoothPainter p(this);
    const auto sch = scheme();
    const CoreStatus shown = shownStatus();
    if (m_asListItem) {
        vantor_ui::AppShape::all(16).fill(p, rect(), DashboardColors::of(this).card.toQColor());
        paintLine(p, this, vantor_ui::textStyleOf(AppTextStyle::body, this), QRectF(16, 0, width() - 60, height()),
                  l10n::currentAppLocalizations().forceRestartCore());
        // The glyph fades while connecting, including the held time, in which a press is refused.
        vantor_ui::paintGlyph(p, DashboardGlyphs::refresh(), QRectF(width() - 16 - 18, height() / 2.0 - 9, 18, 18),
                              shown == CoreStatus::connecting ? sch.onSurfaceVariant.withAlpha(0.4) : sch.onSurfaceVariant, 0.0);
        return;
    }
    // These starting values are the connecting look; the branches below replace them for the other
    // two states.
    Color fill = DashboardColors::of(this).block;
    Color fg = sch.onSurfaceVariant;
    const vantor_ui::Glyph* glyph = &DashboardGlyphs::refresh();
    if (shown == CoreStatus::connected) {
        fill = vantor_ui::ColorSchemeExtension::successContainer(sch);
        fg = vantor_ui::ColorSchemeExtension::onSuccessContainer(sch);
        glyph = &vantor_ui::Glyphs::check();
    } else if (shown == CoreStatus::disconnected) {
        fill = sch.errorContainer;
        fg = sch.onErrorContainer;
    }
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(Qt::NoPen);
    p.setBrush(fill.toQColor());
    p.drawEllipse(box);
    if (shown == CoreStatus::connecting) {
        QPen pen(fg.toQColor(), 2, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // Qt measures arcs in sixteenths of a degree. The arc starts at twelve o'clock and runs
        // 270 degrees clockwise to nine, leaving the upper left quarter open.
        p.drawArc(box.adjusted(9, 9, -9, -9), 90 * 16, -270 * 16);
        return;
    }
    vantor_ui::paintGlyph(p, *glyph, QRectF(box.center().x() - 9, box.center().y() - 9, 18, 18), fg, 0.0);
}

void CoreStatusButton::mouseReleaseEvent(QMouseEvent* e)
{
    // Letting go outside the button cancels; press() itself checks whether a restart may be asked
    // for.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        press();
}

} // namespace kolven::views::dashboard
