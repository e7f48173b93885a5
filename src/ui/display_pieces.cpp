#include "ui/display_pieces.h"

#include "l10n/app_localizations.h"
#include "l10n/time_texts.h"
#include "util/format.h"
#include "vantor_ui/shapes/app_shape.h"
#include "vantor_ui/theme/app_text_style.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace kolven::ui {

ExpireChip::ExpireChip(QDateTime expiry, QWidget* parent)
    : KitWidget(parent)
    , m_expiry(std::move(expiry))
{
    setToolTip(l10n::AppLocalizations::message(u"expireTime", QStringLiteral("Expiration time")));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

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
    auto* self = const_cast<ExpireChip*>(this);
    const auto style = vantor_ui::textStyleOf(vantor_ui::AppTextStyle::caption1, self, true);
    return {qCeil(widthOf(self, m_expiry)), qCeil(style.lineHeight() + 4)};
}

void ExpireChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& s = scheme();
    const vantor_ui::Color color = expired() ? s.error : s.primary;
    vantor_ui::AppShape::all(1000).fill(p, QRectF(rect()), color.withAlpha(0.15).toQColor());
    const auto style = vantor_ui::textStyleOf(vantor_ui::AppTextStyle::caption1, this, true);
    p.setFont(style.toFont());
    p.setPen(color.toQColor());
    p.drawText(QRectF(rect()).adjusted(8, 2, -8, -2), Qt::AlignCenter | Qt::TextSingleLine, text());
}

LastUpdateTimeText::LastUpdateTimeText(std::optional<QDateTime> time, bool compact, QWidget* parent)
    : QWidget(parent)
    , m_time(std::move(time))
    , m_compact(compact)
    , m_label(new QLabel(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_label->setTextFormat(Qt::PlainText);
    layout->addWidget(m_label);
    if (m_time) {
        using namespace std::chrono_literals;
        m_ticker = new TickBuilder(60'000ms, [this](QWidget*, int) { refresh(); }, this);
        m_ticker->resize(0, 0);
    }
    refresh();
}

QString LastUpdateTimeText::text() const
{
    return m_label->text();
}

void LastUpdateTimeText::refresh()
{
    if (!m_time) {
        m_label->clear();
        return;
    }
    const auto now = QDateTime::fromMSecsSinceEpoch(runtime::Scheduler::instance().wallClockMs());
    m_label->setText(l10n::lastUpdateTimeDesc(l10n::currentAppLocalizations(), *m_time, now, m_compact));
}

} // namespace kolven::ui
