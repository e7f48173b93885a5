/*
 * Shows the machine's local address with a copy button and a switch row for LAN access. The
 * address, the allow-LAN flag and the mixed port each have a listener that stores the value in a
 * member and calls refresh, which pushes the whole state into the child widgets. Flipping the
 * switch writes to the config provider, and the changed flag comes back through its listener. The
 * children must exist before the listeners are registered, since refresh uses them without null
 * checks.
 */
#include "views/dashboard/intranet_ip_card.h"

#include "l10n/app_localizations.h"
#include "providers/patch_setting.h"
#include "providers/runtime_state.h"
#include "ui/dialogs.h"
#include "views/dashboard/dashboard_text.h"
#include "views/dashboard/dashboard_card.h"
#include "views/dashboard/dashboard_card_header.h"
#include "views/dashboard/dashboard_colors.h"
#include "views/dashboard/dashboard_switch_row.h"
#include "views/dashboard/dashboard_glyphs.h"
#include "vantor_ui/controls/button.h"
#include "vantor_ui/surfaces/skeleton.h"
#include "vantor_ui/theme/context.h"
#include "vantor_ui/runtime/smooth_painter.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QResizeEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace kolven::views::dashboard {

namespace {

// The address line: a skeleton while unknown, "No network", or the address shrunk to fit.
class IntranetAddressLine final : public vantor_ui::KitWidget {
public:
    explicit IntranetAddressLine(QWidget* parent = nullptr) : KitWidget(parent)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Rounded up to whole pixels, so a fractional line height does not cut the text.
        setFixedHeight(int(std::ceil(lineHeightOf(this, style()))));
    }
    void set(const std::optional<QString>& address)
    {
        m_address = address;
        update();
    }
    [[nodiscard]] QString text() const
    {
        // An unknown address gives an empty text here, although the line then paints a skeleton.
        if (!m_address)
            return {};
        return m_address->isEmpty() ? l10n::currentAppLocalizations().noNetwork() : *m_address;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        vantor_ui::SmoothPainter p(this);
        const auto sch = scheme();
        if (!m_address) {
            vantor_ui::SkeletonPill::paintPill(p, QRectF(0, height() / 2.0 - 10, 120, 20), sch.onSurface, kSkeletonOpacity);
            return;
        }
        if (m_address->isEmpty()) {
            // The message is muted and cut when too long, while a real address is shrunk first.
            paintLine(p, this, style(), rect(), text(), Qt::AlignLeft | Qt::AlignVCenter, &sch.onSurfaceVariant);
            return;
        }
        paintFitLine(p, this, style(), rect(), *m_address);
    }

private:
    TextStyle style()
    {
        // The figure style tightens its letters; setting the spacing back to 0 gives the address
        // normal spacing.
        TextStyle s = DashboardText::figure(this, AppTextStyle::title1);
        s.letterSpacing = 0;
        return s;
    }
    std::optional<QString> m_address;
};

} // namespace

std::optional<QString> intranetCopyText(const std::optional<QString>& address, bool allowLan, qint64 mixedPort)
{
    if (!address || address->isEmpty())
        return std::nullopt;
    // With LAN access allowed and port 8080, ":8080" is added to the address; otherwise the
    // address is copied alone.
    return allowLan ? *address + QLatin1Char(':') + QString::number(mixedPort) : *address;
}

void copyToClipboard(QWidget* context, const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
    // Without a context the text is still copied, but no banner appears.
    if (context)
        ui::Dialogs::instance().showBanner(l10n::currentAppLocalizations().copySuccess(), vantor_ui::BannerLevel::success);
}

IntranetIpCard::IntranetIpCard(reactive::ProviderContainer& container, QWidget* parent)
    : KitWidget(parent), m_container(container)
{
    const auto t = l10n::currentAppLocalizations();
    auto* body = new QWidget;
    auto* column = dashboardCardColumn(body, 0);
    // The text is worked out when the button is pressed, so it uses the address, flag and port of
    // that moment.
    m_copy = makeDashboardIconButton(DashboardGlyphs::copy(), t.copy(), [this] {
        if (auto text = copyText())
            copyToClipboard(this, *text);
    });
    auto* copyHolder = new QWidget;
    // The holder gives the header a fixed 24 by 26 slot whatever the button's own size. It has no
    // layout, so the button is placed by hand, 3 pixels above the holder's top.
    copyHolder->setFixedSize(24, 26);
    m_copy->setParent(copyHolder);
    m_copy->move(0, -3);
    column->addWidget(new DashboardCardHeader(DashboardGlyphs::lan(), t.intranetIP(), {}, {copyHolder}));
    column->addSpacing(12);
    auto* line = new IntranetAddressLine;
    m_line = line;
    column->addWidget(line);
    column->addSpacing(14);
    // The handler captures the container by reference, so the container has to outlive the row. It
    // changes one field in its copy of the config and hands the rest back as it was.
    m_row = new DashboardSwitchRow(DashboardGlyphs::lan(), t.allowLan(), DashboardSwitchRow::Metrics {}, [&container](bool on) {
        container.read(providers::patchClashConfigProvider.notifier())->update([on](models::PatchClashConfig c) {
            c.allowLan = on;
            return c;
        });
    });
    column->addWidget(m_row);
    fillWithCard(this, new DashboardCard({.semanticLabel = t.intranetIP()}, body));

    container.listen(this, providers::localIpProvider, [this](const std::optional<QString>& ip) {
        m_address = ip;
        refresh();
    }, true);
    container.listen(this, providers::patchClashConfigProvider.select([](const models::PatchClashConfig& c) { return c.allowLan; }),
                     [this](bool on) {
                         m_allowLan = on;
                         refresh();
                     }, true);
    container.listen(this, providers::patchClashConfigProvider.select([](const models::PatchClashConfig& c) { return c.mixedPort; }),
                     [this](qint64 port) {
                         m_port = port;
                         refresh();
                     }, true);
}

std::optional<QString> IntranetIpCard::copyText() const
{
    return intranetCopyText(m_address, m_allowLan, m_port);
}

QString IntranetIpCard::addressLine() const
{
    // The line's class is local to this file, so the member is a plain QWidget pointer; the cast
    // holds because the constructor assigns nothing else to it.
    return static_cast<IntranetAddressLine*>(m_line)->text();
}

void IntranetIpCard::refresh()
{
    static_cast<IntranetAddressLine*>(m_line)->set(m_address);
    // The button follows the same test as the copied text, so it is disabled while the address is
    // unknown or empty.
    m_copy->setEnabled(copyText().has_value());
    const auto t = l10n::currentAppLocalizations();
    m_row->setValue(m_allowLan, m_allowLan ? t.portValue(QString::number(m_port)) : t.disabled());
}

void IntranetIpCard::resizeEvent(QResizeEvent* e)
{
    KitWidget::resizeEvent(e);
    const DashboardSwitchRow::Metrics metrics;
    // Until the row has a width of its own, the card's new width less 52 stands in for it: 300
    // gives 248.
    const double width = m_row->width() > 0 ? m_row->width() : e->size().width() - 52;
    m_row->setShowIcon(DashboardSwitchRow::iconFits(this, metrics.padding, {l10n::currentAppLocalizations().allowLan()},
                                                    metrics.iconSize, width));
}

} // namespace kolven::views::dashboard
