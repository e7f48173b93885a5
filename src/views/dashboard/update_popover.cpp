/*
 * Shows the state of an app update in a small pill button and in a popover with a dial, a text and
 * action buttons. Both listen to the same download state and draw from their own copy in
 * m_download; an empty state hides the pill and closes the popover. A press on the pill pushes a
 * route onto its navigator, where a stage covering the page places the popover and closes it on a
 * click beside it. A static map keeps each navigator to one active popover. The buttons are remade
 * on each state change, while the text and the dial are worked out when painting.
 */
#include "views/dashboard/update_popover.h"

#include "l10n/app_localizations.h"
#include "providers/app_update_action.h"
#include "providers/global_state.h"
#include "providers/runtime_state.h"
#include "views/dashboard/core_status_button.h"
#include "views/dashboard/dashboard_text.h"
#include "views/dashboard/dashboard_card_header.h"
#include "views/dashboard/dashboard_glyphs.h"
#include "vantor_ui/color/color_scheme.h"
#include "vantor_ui/color/hct.h"
#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/color/tonal_palette.h"
#include "vantor_ui/controls/button.h"
#include "vantor_ui/controls/button_style.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/routes/dialog.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/shapes/app_shape.h"
#include "vantor_ui/surfaces/glyph_paint.h"
#include "vantor_ui/surfaces/surface.h"
#include "vantor_ui/theme/context.h"
#include "vantor_ui/theme/media.h"
#include "vantor_ui/theme/page_scopes.h"
#include "vantor_ui/theme/view_scope.h"
#include "vantor_ui/surfaces/tooltip.h"
#include "vantor_ui/runtime/smooth_painter.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <cmath>
#include <map>

namespace kolven::views::dashboard {

namespace CSX = vantor_ui::ColorSchemeExtension;
using vantor_ui::AppShape;

namespace {

constexpr double kPopoverPad = 8;
// Height kept below the hero. Of the 128, 12 + 44 go to the button row and 8 + 6 to gaps, which
// leaves 58 for the title and the text.
constexpr double kTextArea = 128;
// Within the text area: the gap under the hero and the least gap between the text and the buttons.
constexpr double kTextTop = 8;
constexpr double kTextGap = 6;
constexpr double kButtonBottom = 12;

// The popover open on each navigator, so that none shows two.
std::map<const vantor_ui::Navigator*, QPointer<vantor_ui::Route>>& openUpdatePopovers()
{
    // The navigator is only a key here and is not dereferenced. The QPointer turns null when its
    // route is deleted, so a leftover entry does not count as an open popover.
    static std::map<const vantor_ui::Navigator*, QPointer<vantor_ui::Route>> open;
    return open;
}

// A ring of the arc colour at 30 % with the share received drawn from the top, clockwise.
void paintUpdateRing(QPainter& p, const QRectF& box, double progress, const Color& arc)
{
    const double side = std::min(box.width(), box.height());
    const double stroke = 0.14 * side;
    // A pen straddles its path, so half the stroke plus 1 keeps the ring inside the box. A side of
    // 20 gives a stroke of 2.8, an inset of 2.4 and a ring 15.2 wide.
    const double inset = stroke / 2 + 1;
    const QRectF ring(box.center().x() - side / 2 + inset, box.center().y() - side / 2 + inset, side - 2 * inset,
                      side - 2 * inset);
    QPen pen(arc.withAlpha(arc.a * 0.3).toQColor(), stroke);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(ring);
    // With nothing received the arc is skipped, since the round cap would still leave a dot at the
    // top.
    if (progress > 0) {
        pen.setColor(arc.toQColor());
        p.setPen(pen);
        // Qt measures arcs in sixteenths of a degree, anticlockwise from three o'clock. So 90 * 16
        // is the top and a negative span runs clockwise: half received gives -2880, a half turn.
        p.drawArc(ring, 90 * 16, -int(std::round(std::clamp(progress, 0.0, 1.0) * 360 * 16)));
    }
}

// 60 ticks from the top, clockwise; every fifth is long; the first n of them are lit.
void paintUpdateTicks(QPainter& p, const QRectF& box, double progress, const Color& active, const Color& inactive)
{
    const int lit = litUpdateTicks(progress);
    // The 4 units at the edge leave room for the round caps, which reach 1.2 past the end of each
    // line.
    const double outer = std::min(box.width(), box.height()) / 2 - 4;
    QPen pen;
    pen.setWidthF(2.4);
    pen.setCapStyle(Qt::RoundCap);
    for (int i = 0; i < 60; ++i) {
        // Minus a quarter turn is the top, and as y grows downwards a rising angle runs clockwise:
        // tick 15 has angle 0, at three o'clock.
        const double a = -M_PI / 2 + i * 2 * M_PI / 60;
        const double length = i % 5 == 0 ? 13 : 8;
        const QPointF dir(std::cos(a), std::sin(a));
        pen.setColor((i < lit ? active : inactive).toQColor());
        p.setPen(pen);
        p.drawLine(box.center() + dir * outer, box.center() + dir * (outer - length));
    }
}

// A check mark in a circle, in the 24-unit box.
void paintCheckInCircle(QPainter& p, const QRectF& box, const Color& color)
{
    // Scales the coordinates and the pen together, so the mark keeps its proportions: a box of 18
    // gives 0.75 and a pen of 1.5.
    const double s = box.width() / 24;
    QPen pen(color.toQColor(), 2 * s);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(box.adjusted(2.5 * s, 2.5 * s, -2.5 * s, -2.5 * s));
    QPainterPath tick;
    tick.moveTo(box.left() + 8 * s, box.top() + 12.5 * s);
    tick.lineTo(box.left() + 11 * s, box.top() + 15.5 * s);
    tick.lineTo(box.left() + 16.5 * s, box.top() + 9 * s);
    p.drawPath(tick);
}

QString versionWithoutV(QString version)
{
    // Drops a single leading letter, so v1.4.0 becomes 1.4.0; text without one comes back
    // unchanged.
    if (version.startsWith(QLatin1Char('v')) || version.startsWith(QLatin1Char('V')))
        version.remove(0, 1);
    return version;
}

providers::AppUpdateAction* updateActionOf(reactive::ProviderContainer& container)
{
    // The raw pointer is for use on the spot: the button handlers fetch it anew on each press and
    // do not store it.
    return container.read(providers::appUpdateActionProvider.notifier()).get();
}

} // namespace

vantor_ui::Color updateSuccessContainer(const vantor_ui::ColorScheme& scheme)
{
    // Keeps the hue of the success colour but caps its chroma at 16, then takes a light tone (90)
    // or, in dark schemes, a dark one (30). This gives a muted ground rather than a second strong
    // green.
    const auto hct = vantor_ui::Hct::fromInt(CSX::success(scheme).toArgb32());
    return Color::fromArgb32(vantor_ui::TonalPalette::of(hct.hue(), std::min(hct.chroma(), 16.0))->get(scheme.isDark() ? 30 : 90));
}

vantor_ui::Color updateOnSuccess(const vantor_ui::ColorScheme& scheme)
{
    // Keeps the full chroma and changes only the tone: 100 is white for light schemes, 20 a deep
    // shade for dark ones.
    const auto hct = vantor_ui::Hct::fromInt(CSX::success(scheme).toArgb32());
    return Color::fromArgb32(vantor_ui::TonalPalette::fromHct(hct)->get(scheme.isDark() ? 20 : 100));
}

QRectF updatePopoverFrame(QSizeF page, QMarginsF safe, std::optional<QRectF> anchor, bool mobile)
{
    const QRectF area = QRectF(QPointF(0, 0), page).marginsRemoved(safe);
    // Narrow or low pages shrink the popover to the safe area; kMaxWidth and kHeight are upper
    // limits.
    const double w = std::clamp(area.width(), 0.0, UpdatePopover::kMaxWidth);
    const double h = std::clamp(area.height(), 0.0, UpdatePopover::kHeight);
    double left = area.center().x() - w / 2;
    double top = area.center().y() - h / 2;
    if (anchor && mobile) {
        // On mobile an anchor changes only the left edge, and only where centring would leave less
        // than 24 free on the right.
        left = std::min(area.center().x() - w / 2, area.right() - w - 24);
    } else if (anchor) {
        // The right edge stands 40 inside the safe area whatever the anchor's x: with a page 1000
        // wide and a popover of 300, left is 660. The anchor sets only the top.
        left = area.right() - 16 - 24 - w;
        top = std::min(anchor->bottom() + 56, area.bottom() - 16 - h);
    }
    // Done last so it wins over the gaps above. Where the area is 280 wide and the popover fills
    // it, the desktop rule gives -40, which becomes 0.
    left = std::max(left, area.left());
    top = std::max(top, area.top());
    return {left, top, w, h};
}

// ---------------------------------------------------------------------------------------------

UpdateProgressButton::UpdateProgressButton(reactive::ProviderContainer& container, QWidget* parent)
    : KitWidget(parent), m_container(container)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    container.listen(this, providers::updateDownloadStateProvider, [this](const std::optional<providers::UpdateDownload>& state) {
        m_download = state;
        setVisible(m_download.has_value());
        const auto t = l10n::currentAppLocalizations();
        vantor_ui::Tooltip::set(this, m_download && std::holds_alternative<providers::UpdateReady>(*m_download)
                                          ? t.updateReady()
                                          : t.downloadingUpdate());
        // The size hint depends on the label and the size policy is fixed, so the layout has to be
        // told to ask again.
        updateGeometry();
        update();
    }, true);
}

QString UpdateProgressButton::labelText() const
{
    if (!m_download)
        return {};
    if (const auto* d = std::get_if<providers::UpdateDownloading>(&*m_download))
        return updateProgressLabel(*d);
    // A finished download carries no progress figures, so it counts as full.
    return QStringLiteral("100%");
}

void UpdateProgressButton::press()
{
    // The state can be empty while code still calls this; then there is nothing to open.
    if (m_download)
        showUpdatePopover(m_container, this);
}

QSize UpdateProgressButton::sizeHint() const
{
    auto* self = const_cast<UpdateProgressButton*>(this);
    const TextStyle label = vantor_ui::toTabular(vantor_ui::textStyleOf(AppTextStyle::subheadline, self, true));
    // The icon is as tall as a line of the label, so it grows with the text size.
    const double icon = lineHeightOf(self, label);
    // The widest label a download shows, so the pill keeps its width while the figures change.
    const double text = std::max(textWidthOf(self, label, labelText()), textWidthOf(self, label, QStringLiteral("100%")));
    // The paddings 14, 6 and 16 are used again in paintEvent and must change together with it. An
    // icon of 20 and a text of 40.2 add up to 96.2, hence a width of 97.
    return {int(std::ceil(14 + icon + 6 + text + 16)), 36};
}

void UpdateProgressButton::paintEvent(QPaintEvent*)
{
    if (!m_download)
        return;
    vantor_ui::SmoothPainter p(this);
    const auto sch = scheme();
    // Whatever is not ready is read as UpdateDownloading; std::get below would throw for a third
    // kind of state.
    const bool ready = std::holds_alternative<providers::UpdateReady>(*m_download);
    const Color fill = ready ? updateSuccessContainer(sch) : sch.primary;
    const Color ink = ready ? CSX::onSuccessContainer(sch) : sch.onPrimary;
    // Mixes some ink into the fill; a press outranks hover.
    const Color face = Color::lerp(fill, ink, m_pressed ? 0.12 : (m_hovered ? 0.08 : 0.0));
    AppShape::all(height() / 2.0).fill(p, rect(), face.toQColor());
    const TextStyle label = vantor_ui::toTabular(vantor_ui::textStyleOf(AppTextStyle::subheadline, this, true));
    const double icon = lineHeightOf(this, label);
    const QRectF iconBox(14, (height() - icon) / 2, icon, icon);
    if (ready)
        paintCheckInCircle(p, iconBox, ink);
    else
        paintUpdateRing(p, iconBox.adjusted(2, 2, -2, -2),
                        updateProgressFraction(std::get<providers::UpdateDownloading>(*m_download)).value_or(0), ink);
    paintLine(p, this, label, QRectF(iconBox.right() + 6, 0, width() - iconBox.right() - 6 - 16, height()), labelText(),
              Qt::AlignLeft | Qt::AlignVCenter, &ink);
}

void UpdateProgressButton::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        m_pressed = true;
        update();
    }
}

void UpdateProgressButton::mouseReleaseEvent(QMouseEvent* e)
{
    // Worked out before m_pressed is cleared. The press must have begun on the pill and end inside
    // it.
    const bool click = m_pressed && rect().contains(e->position().toPoint());
    m_pressed = false;
    update();
    if (click)
        press();
}

void UpdateProgressButton::enterEvent(QEnterEvent*)
{
    m_hovered = true;
    update();
}

void UpdateProgressButton::leaveEvent(QEvent*)
{
    m_hovered = false;
    m_pressed = false;
    update();
}

// ---------------------------------------------------------------------------------------------

UpdatePopover::UpdatePopover(reactive::ProviderContainer& container, QWidget* parent)
    : KitWidget(parent), m_container(container)
{
    // The popover's own level: the buttons' neutral colour is the next one up.
    vantor_ui::SurfaceScope::install(this, scheme().isDark() ? vantor_ui::SurfaceLevel::block : vantor_ui::SurfaceLevel::card);
    // The action buttons get a parent of their own, so buttons() finds just them and rebuild()
    // leaves the close button alone.
    m_buttonRow = new QWidget(this);
    auto* row = new QHBoxLayout(m_buttonRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_close = makeDashboardIconButton(vantor_ui::Glyphs::cross(), l10n::currentAppLocalizations().close(), [this] { close(); },
                                      this);
    m_close->hide();
    container.listen(this, providers::updateDownloadStateProvider, [this](const std::optional<providers::UpdateDownload>& state) {
        // Read before m_download is overwritten: only a download that disappears closes the
        // popover. One created without any download must not close itself while still under
        // construction.
        const bool had = m_download.has_value();
        m_download = state;
        if (!state && had) {
            close();
            return;
        }
        // Progress reports come through here too. The open stop question lives in m_confirmingStop
        // and so survives the remaking of the buttons.
        rebuild();
    }, true);
}

// Made before it stands under the window's theme, the buttons took the light colours: once the
// theme above is known (or changes), they are made again in it.
void UpdatePopover::scopeChanged(const QByteArray& key)
{
    KitWidget::scopeChanged(key);
    // Other scopes are passed over; followTheme installs a surface scope itself and must not be
    // set off by that.
    if (key == vantor_ui::ThemeScope::staticKey())
        followTheme();
}

void UpdatePopover::showEvent(QShowEvent* e)
{
    KitWidget::showEvent(e);
    followTheme();
}

void UpdatePopover::followTheme()
{
    const vantor_ui::ColorScheme s = scheme();
    // Comes before the rebuild, which reads the neutral button colour from this scope.
    vantor_ui::SurfaceScope::install(this, s.isDark() ? vantor_ui::SurfaceLevel::block : vantor_ui::SurfaceLevel::card);
    // m_builtDark holds the brightness the buttons were last made in, so showing the popover again
    // in the same one does no work.
    if (m_builtDark != s.isDark())
        rebuild();
}

UpdatePopover::Texts UpdatePopover::texts() const
{
    const auto t = l10n::currentAppLocalizations();
    if (!m_download)
        return {};
    // Ready is tested before the stop question, so a download that finishes while the question is
    // open shows the install text. rebuild() tests in the same order, which keeps the text and the
    // buttons in step.
    if (std::holds_alternative<providers::UpdateReady>(*m_download))
        return {t.updateReady(), t.updateReadyTip()};
    if (m_confirmingStop)
        return {t.stopUpdateDownloadTip(), t.stopUpdateDownloadDesc()};
    return {t.downloadingUpdate(), updateProgressText(std::get<providers::UpdateDownloading>(*m_download))};
}

QString UpdatePopover::titleText() const
{
    return texts().title;
}

QString UpdatePopover::bodyText() const
{
    return texts().body;
}

std::vector<vantor_ui::FilledButton*> UpdatePopover::buttons() const
{
    // Read from the widget tree, not from a list: buttons waiting for deletion have lost their
    // parent and are no longer found.
    const auto found = m_buttonRow->findChildren<vantor_ui::FilledButton*>(QString(), Qt::FindDirectChildrenOnly);
    return {found.begin(), found.end()};
}

void UpdatePopover::rebuild()
{
    for (auto* b : buttons()) {
        // Out of the row at once; deleted once its own press has returned.
        b->hide();
        b->setParent(nullptr);
        b->deleteLater();
    }
    auto* row = static_cast<QHBoxLayout*>(m_buttonRow->layout());
    // takeAt gives the layout item to the caller, hence the delete; this does not touch the button
    // it stood for.
    while (row->count() > 0)
        delete row->takeAt(0);
    if (!m_download) {
        m_close->hide();
        update();
        return;
    }
    const auto sch = scheme();
    m_builtDark = sch.isDark();
    const auto t = l10n::currentAppLocalizations();
    const Color neutral = vantor_ui::colorOf(vantor_ui::raised(vantor_ui::SurfaceScope::of(this)), sch);
    auto add = [&](const QString& label, Color background, Color foreground, std::function<void()> onPressed) {
        vantor_ui::ButtonStyle::FromArgs style;
        style.backgroundColor = background;
        style.foregroundColor = foreground;
        style.minimumSize = QSizeF(0, 44);
        style.fixedSize = std::nullopt;
        auto* button = new vantor_ui::FilledButton({.label = label, .onPressed = std::move(onPressed),
                                                    .style = vantor_ui::ButtonStyle::from(style)},
                                                   m_buttonRow);
        button->setFixedHeight(44);
        // Equal stretch lets two buttons share the row evenly and one fill it. The height of 44 is
        // the one resizeEvent gives the row.
        row->addWidget(button, 1);
    };
    const bool ready = std::holds_alternative<providers::UpdateReady>(*m_download);
    m_close->setVisible(ready);
    if (ready) {
        add(t.installUpdate(), CSX::success(sch), updateOnSuccess(sch), [this] {
            // Taken before close(), which may lead to the deletion of this popover; no member may
            // be used after it.
            auto& container = m_container;
            close();
            (void)updateActionOf(container)->installUpdate();
        });
    } else if (!m_confirmingStop) {
        // This Cancel only raises the question. The download goes on until the stop button of the
        // next step is pressed.
        add(t.cancel(), neutral, sch.onSurface, [this] {
            m_confirmingStop = true;
            // Queued because rebuild() replaces the very button whose handler is running. With
            // this as the context object, the call is dropped if the popover is deleted first.
            QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
        });
    } else {
        // Under the question the same label means going back: the download is kept and the first
        // button returns.
        add(t.cancel(), neutral, sch.onSurface, [this] {
            m_confirmingStop = false;
            QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
        });
        add(t.stopDownload(), sch.error, sch.onError, [this] {
            updateActionOf(m_container)->cancelUpdateDownload();
            m_confirmingStop = false;
            QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
        });
    }
    // The size has not changed, so Qt would send no event; the handler does not use its argument,
    // which makes null acceptable.
    resizeEvent(nullptr);
    update();
}

void UpdatePopover::close()
{
    // Popping the route removes the stage along with the popover. Without an active route, be it
    // that none exists or that it is already closing, the widget just hides, so a second call does
    // not pop again.
    if (auto* navigator = vantor_ui::Navigator::maybeOf(this))
        if (auto* route = vantor_ui::Route::of(this); route && route->isActive()) {
            navigator->popRoute(route);
            return;
        }
    hide();
}

QRectF UpdatePopover::heroRect() const
{
    // Shared by resizeEvent and paintEvent, so the cross sits on the hero as drawn. A height of
    // 300 leaves it 164; very low popovers get 0 instead of a negative height.
    return QRectF(kPopoverPad, kPopoverPad, width() - 2 * kPopoverPad, std::max(0.0, height() - kTextArea - kPopoverPad));
}

void UpdatePopover::resizeEvent(QResizeEvent*)
{
    const double inset = 16;
    m_buttonRow->setGeometry(int(inset), int(height() - kButtonBottom - 44), int(width() - 2 * inset), 44);
    const QRectF hero = heroRect();
    m_close->move(int(hero.right() - 8 - m_close->width()), int(hero.top() + 8));
    // Keeps the cross above its sibling widgets so that it stays clickable.
    m_close->raise();
}

void UpdatePopover::paintEvent(QPaintEvent*)
{
    if (!m_download)
        return;
    vantor_ui::SmoothPainter p(this);
    const auto sch = scheme();
    const Color surface = vantor_ui::colorOf(vantor_ui::SurfaceScope::of(this), sch);
    const QRectF panel = QRectF(rect());
    AppShape::all(34).fill(p, panel, surface.toQColor());

    const QRectF hero = heroRect();
    const bool ready = std::holds_alternative<providers::UpdateReady>(*m_download);
    if (ready) {
        AppShape::all(26).fill(p, hero, updateSuccessContainer(sch).toQColor());
        const QString installed = providers::globalState().packageInfo.version;
        const QString next = versionWithoutV(std::get<providers::UpdateReady>(*m_download).version);
        const double circle = 60;
        const TextStyle chip = vantor_ui::toTabular(vantor_ui::textStyleOf(AppTextStyle::footnote, this));
        const TextStyle chipBold = vantor_ui::toTabular(vantor_ui::textStyleOf(AppTextStyle::footnote, this, true));
        const double chipH = lineHeightOf(this, chip) + 6;
        const double total = circle + 14 + chipH;
        // Disc, gap and chips are centred as one block: with chips 22 high the total is 96, which
        // starts 34 below the top of a hero 164 high.
        const double top = hero.top() + (hero.height() - total) / 2;
        const QRectF disc(hero.center().x() - circle / 2, top, circle, circle);
        p.setPen(Qt::NoPen);
        p.setBrush(CSX::success(sch).toQColor());
        p.drawEllipse(disc);
        vantor_ui::paintGlyph(p, vantor_ui::Glyphs::check(), QRectF(disc.center().x() - 14, disc.center().y() - 14, 28, 28),
                              updateOnSuccess(sch), 0.0);
        const Color chipFill = vantor_ui::colorOf(sch.isDark() ? vantor_ui::SurfaceLevel::block : vantor_ui::SurfaceLevel::card, sch);
        // The text gets 10 on each side and 1 to spare. The cap is half of what remains after the
        // 16 margins, the 16 arrow and its two gaps of 8: a hero 304 wide allows 120 for each
        // chip, so long versions cannot run over the edge.
        const double w1 = std::min(textWidthOf(this, chip, installed) + 20 + 1, (hero.width() - 32 - 16 - 16) / 2);
        const double w2 = std::min(textWidthOf(this, chipBold, next) + 20 + 1, (hero.width() - 32 - 16 - 16) / 2);
        // Centres the whole row, arrow included, so chips of unequal width may put the arrow off
        // the middle.
        double x = hero.center().x() - (w1 + 8 + 16 + 8 + w2) / 2;
        const double y = disc.bottom() + 14;
        const Color secondary = sch.onSurfaceVariant;
        AppShape::all(chipH / 2).fill(p, QRectF(x, y, w1, chipH), chipFill.toQColor());
        paintLine(p, this, chip, QRectF(x + 10, y, w1 - 20, chipH), installed, Qt::AlignCenter, &secondary);
        x += w1 + 8;
        vantor_ui::paintGlyph(p, DashboardGlyphs::chevron(), QRectF(x, y + (chipH - 16) / 2, 16, 16), CSX::onSuccessContainer(sch), 0.0);
        x += 16 + 8;
        const Color success = CSX::success(sch);
        AppShape::all(chipH / 2).fill(p, QRectF(x, y, w2, chipH), chipFill.toQColor());
        paintLine(p, this, chipBold, QRectF(x + 10, y, w2 - 20, chipH), next, Qt::AlignCenter, &success);
    } else {
        const auto& d = std::get<providers::UpdateDownloading>(*m_download);
        AppShape::all(26).fill(p, hero, sch.primaryContainer.toQColor());
        // At most 132, and otherwise 4 clear of the hero on its shorter side: a hero 120 high
        // gives a dial of 112.
        const double dial = std::min(132.0, std::min(hero.width(), hero.height()) - 8);
        const QRectF box(hero.center().x() - dial / 2, hero.center().y() - dial / 2, dial, dial);
        // An unknown share is drawn as an unlit dial.
        const auto fraction = updateProgressFraction(d).value_or(0);
        paintUpdateTicks(p, box, fraction, sch.primary, sch.primary.withAlpha(0.22));
        const Color ink = sch.onPrimaryContainer;
        const TextStyle big = vantor_ui::toTabular(vantor_ui::textStyleOf(AppTextStyle::title1, this, true));
        const TextStyle small = vantor_ui::toTabular(vantor_ui::textStyleOf(AppTextStyle::caption1, this));
        const double bh = lineHeightOf(this, big);
        const double sh = lineHeightOf(this, small);
        const double top = box.center().y() - (bh + sh) / 2;
        // The long ticks reach 17 into the box (4 + 13), so the side insets of 18 and 22 keep both
        // lines about within the ring.
        paintLine(p, this, big, QRectF(box.left() + 18, top, box.width() - 36, bh), updateProgressLabel(d), Qt::AlignCenter, &ink);
        paintLine(p, this, small, QRectF(box.left() + 22, top + bh, box.width() - 44, sh), d.version, Qt::AlignCenter, &ink);
    }

    // Title and text above the buttons; the title shrinks a little before it is cut, so the
    // question keeps its end at the narrowest width.
    const double inset = 16;
    const TextStyle title = vantor_ui::textStyleOf(AppTextStyle::headline, this, true);
    const TextStyle body = vantor_ui::toTabular(vantor_ui::textStyleOf(AppTextStyle::footnote, this)).withColor(sch.onSurfaceVariant);
    const double th = lineHeightOf(this, title);
    const double top = hero.bottom() + kTextTop;
    paintFitLine(p, this, title, QRectF(inset, top, width() - 2 * inset, th), titleText());
    const QRectF textBox(inset, top + th + 2, width() - 2 * inset, m_buttonRow->geometry().top() - kTextGap - (top + th + 2));
    const QFont font = body.toFont(dashboardTextScale(this));
    p.setFont(font);
    p.setPen(body.color->toQColor());
    const QFontMetricsF fm(font);
    // Measured with the same font that draws the lines, so a break that fits here also fits on
    // screen.
    const QStringList lines = updateTextLines(bodyText(), textBox.width(), [&fm](const QString& s) { return fm.horizontalAdvance(s); });
    for (int i = 0; i < lines.size(); ++i)
        p.drawText(QRectF(textBox.left(), textBox.top() + i * fm.height(), textBox.width(), fm.height()),
                   Qt::AlignLeft | Qt::AlignTop, lines[i]);
}

QStringList updateTextLines(const QString& text, double width, const std::function<double(const QString&)>& advance)
{
    // Text that fits stays whole. All other text gives at most two lines, with only the last one
    // shortened.
    if (advance(text) <= width)
        return {text};
    // The most even break whose lines both fit, the first line the longer: two breaks can be
    // equally even mirrored ("The update has / downloaded. Tap to install it." against
    // "The update has downloaded. / Tap to install it."), and a short first line over a long
    // one reads as wrapped at some other width. Else the longest first line that fits.
    int best = -1;
    double bestWidest = 0;
    int greedy = -1;
    // Tries each space as the break. The condition i > 0 ends the loop when no space is left and
    // also refuses an empty first line.
    for (int i = text.indexOf(QLatin1Char(' ')); i > 0; i = text.indexOf(QLatin1Char(' '), i + 1)) {
        const double first = advance(text.left(i));
        // Later breaks only lengthen the first line, so none of them can fit either.
        if (first > width)
            break;
        greedy = i;
        const double second = advance(text.mid(i + 1));
        const double widest = std::max(first, second);
        // Of equally even breaks the earliest stays, as the comparison is strict. With one unit
        // per letter and a width of 10, "aaa bb cc dd" is refused at the first space (3 over 8),
        // taken at the second (6 over 5) and not bettered by the third (9 over 2).
        if (first >= second && widest <= width && (best < 0 || widest < bestWidest)) {
            best = i;
            bestWidest = widest;
        }
    }
    // The greedy break serves when no second line fits; that line is then cut with an ellipsis.
    const int cut = best >= 0 ? best : greedy;
    auto elide = [&](QString s) {
        if (advance(s) <= width)
            return s;
        const QString dots = QStringLiteral("\u2026");
        // The dots are measured along with the text. Where even they are too wide, the loop ends
        // on an empty string and the dots alone remain.
        while (!s.isEmpty() && advance(s + dots) > width)
            s.chop(1);
        return s + dots;
    };
    // Either there is no space to break at or the first word alone is too wide, so a single
    // shortened line is returned.
    if (cut < 0)
        return {elide(text)};
    return {text.left(cut), elide(text.mid(cut + 1).trimmed())};
}

// ---------------------------------------------------------------------------------------------

namespace {

// Covers the navigator: places the popover by its frame and closes on a press beside it.
class UpdatePopoverStage final : public QWidget {
public:
    UpdatePopoverStage(reactive::ProviderContainer& container, std::optional<QRectF> anchor, QWidget* parent = nullptr)
        : QWidget(parent), m_anchor(anchor)
    {
        m_popover = new UpdatePopover(container, this);
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        const auto media = vantor_ui::MediaQuery::maybeOf(this, false);
        const QMarginsF safe = media ? media->padding : QMarginsF();
        // The anchor rectangle was measured when the popover opened, and each later resize uses it
        // again.
        const QRectF frame = updatePopoverFrame(size(), safe, m_anchor, vantor_ui::ViewScope::isMobileOf(this, false));
        m_popover->setGeometry(frame.toRect());
    }
    void mousePressEvent(QMouseEvent* e) override { m_pressed = !m_popover->geometry().contains(e->position().toPoint()); }
    // Closes only if both press and release fall beside the popover, so a drag that starts on it
    // and ends outside leaves it open.
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (!m_pressed || m_popover->geometry().contains(e->position().toPoint()))
            return;
        m_pressed = false;
        if (auto* navigator = vantor_ui::Navigator::maybeOf(this))
            if (auto* route = vantor_ui::Route::of(this); route && route->isActive())
                navigator->popRoute(route);
    }

private:
    std::optional<QRectF> m_anchor;
    UpdatePopover* m_popover;
    bool m_pressed = false;
};

} // namespace

void showUpdatePopover(reactive::ProviderContainer& container, QWidget* anchor, QWidget* fallback)
{
    // The fallback only serves to find the navigator and the colours; the popover is placed by the
    // anchor alone.
    QWidget* context = anchor ? anchor : fallback;
    if (!context)
        return;
    vantor_ui::Navigator* navigator = vantor_ui::Navigator::maybeOf(context, true);
    if (!navigator)
        return;
    auto& open = openUpdatePopovers();
    // A deleted or inactive route does not block a new one; its entry is overwritten below.
    if (auto it = open.find(navigator); it != open.end() && it->second && it->second->isActive())
        return;
    std::optional<QRectF> anchorRect;
    // A hidden anchor has no useful position, so the popover is centred. mapTo needs the navigator
    // to be an ancestor of the anchor.
    if (anchor && anchor->isVisible() && navigator->isVisible())
        anchorRect = QRectF(anchor->mapTo(navigator, QPoint(0, 0)), QSizeF(anchor->size()));
    const auto barrier = CSX::alertScrim(vantor_ui::BuildContextExtension::colorScheme(context));
    // The builder holds the container by reference, so the container must outlive the route.
    auto* route = new vantor_ui::AlertRoute(
        [&container, anchorRect](QWidget*) -> QWidget* { return new UpdatePopoverStage(container, anchorRect); }, barrier, true,
        vantor_ui::UiLocalizations::of(context)->close());
    // Entered before the push, so the completion handler finds the entry however soon it runs.
    open[navigator] = route;
    QPointer<vantor_ui::Route> pushed(route);
    const vantor_ui::Navigator* key = navigator;
    // The handler erases only the entry of its own route: if a newer popover has taken the
    // navigator's place in the map by then, that one stays recorded.
    navigator->pushRoute(route).whenDone([key, pushed](const auto&) {
        auto& map = openUpdatePopovers();
        if (auto it = map.find(key); it != map.end() && it->second == pushed)
            map.erase(it);
    });
}

bool updatePopoverOpen(QWidget* context)
{
    auto* navigator = vantor_ui::Navigator::maybeOf(context, true);
    const auto& open = openUpdatePopovers();
    // Without a navigator the key is null, which showUpdatePopover does not enter, so the answer
    // is false.
    const auto it = open.find(navigator);
    return it != open.end() && it->second && it->second->isActive();
}

} // namespace kolven::views::dashboard
