/*
 * Draws the navigation rail and drives its two ways of opening: in place, or as a second pane
 * floating over the window. NavigationSidebar holds the host's callbacks and one expansion
 * controller for each way; SidebarPane lays out the rows and paints the selection, and serves both
 * as the docked pane and as the floating copy. Controller steps pass through a curve into
 * setExpansion(), which places rows, labels and tooltips anew from SidebarMetrics. Taps travel the
 * other way, from a PressRegion through the pane's onSelected or onToggle to the sidebar and on to
 * the host. A tap changes neither the selection nor the docked state: the host answers with
 * setSelectedIndex() and setExpanded().
 */
#include "vantor_ui/controls/sidebar.h"

#include "vantor_ui/glyphs/glyph_icon.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/runtime/animation_controller.h"
#include "vantor_ui/surfaces/content_style.h"
#include "vantor_ui/surfaces/press_surface.h"
#include "vantor_ui/surfaces/surface.h"
#include "vantor_ui/surfaces/text_label.h"
#include "vantor_ui/surfaces/tooltip.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/page_scopes.h"
#include "vantor_ui/theme/media.h"
#include "vantor_ui/runtime/smooth_painter.h"
#include "vantor_ui/runtime/curves.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vantor_ui {

namespace {
// Shared by the docked growth and the floating copy, so both open at the same pace.
constexpr auto kExpansionDuration = std::chrono::milliseconds(250);
constexpr auto kIndicatorTravel = std::chrono::milliseconds(320);
// SidebarMetrics::paneWidth() in the header carries the same 220. Change both together, or the
// rows would be laid out for another width than the pane reaches.
constexpr double kExpandedWidth = 220.0;

const AppShape& sidebarItemShape()
{
    // Built once and shared by the selected row's fill and the buttons' press overlay, so the two
    // outlines match.
    static const AppShape s = AppShape::all(10);
    return s;
}
} // namespace

// Derives the measures from the rail, which is at least 48 and widens to cover the window
// controls. Controls 80 wide give a rail of 80, an inset of min(12, 20) = 12, a glyph inset of (80
// - 24 - 24) / 2 = 16 and a label room of 220 - 24 - 16 - 48 = 132.
SidebarMetrics SidebarMetrics::of(double windowControlsWidth, double subheadlineSize, double textScale)
{
    SidebarMetrics m;
    m.rail = std::max(48.0, windowControlsWidth);
    m.inset = std::min(12.0, (m.rail - 40.0) / 2.0);
    // Only the text part grows with the scale; the padding round it stays. A size of 15 gives 40
    // at scale 1 and 55 at scale 2.
    m.rowHeight = subheadlineSize * textScale + 40.0 - subheadlineSize;
    m.glyphInset = (m.rail - 2.0 * m.inset - 24.0) / 2.0;
    // The 48 is the glyph's 24, the gap of 12 after it and 12 at the end.
    // SidebarRowContent::place() spends the same amounts, so a label that fits this room is not
    // cut off.
    m.labelRoom = kExpandedWidth - 2.0 * m.inset - m.glyphInset - 48.0;
    return m;
}

double SidebarMetrics::labelFade(double expansion)
{
    // Zero up to 0.4, then linear: an expansion of 0.7 gives 0.3 / 0.6 = 0.5.
    return std::clamp((expansion - 0.4) / 0.6, 0.0, 1.0);
}

// Moves the two ends of the bar on different clocks, so it stretches towards the new row and then
// draws together. With a row height of 44, going from 0 to 2 takes the top from 14 to 102; the bar
// is 16 high at both ends of the travel and longer in between.
std::pair<double, double> sidebarIndicatorSpan(int from, int to, double rowHeight, double u)
{
    auto topOf = [rowHeight](int i) { return i * rowHeight + (rowHeight - 16.0) / 2.0; };
    const double a = topOf(from), b = topOf(to);
    // The leading end arrives at u = 0.6, while the trailing end sets off only at u = 0.35. The
    // min and max hold each curve's input within 0..1 outside its own part.
    const double e = Curves::easeOutCubic()->transform(std::min(1.0, u / 0.6));
    const double l = Curves::easeInOutCubic()->transform(std::max(0.0, (u - 0.35) / 0.65));
    double top, bottomRef;
    // Going down, the bottom leads and the top lags; going up, the roles swap. The leading end
    // therefore stays ahead and the height does not fall below 16.
    if (a <= b) {
        top = lerp(a, b, l);
        bottomRef = lerp(a, b, e);
    } else {
        top = lerp(a, b, e);
        bottomRef = lerp(a, b, l);
    }
    // Both values were computed as tops of a bar 16 high, so the real bottom lies 16 further down.
    return {top, (bottomRef - top) + 16.0};
}

// One row of the pane: the glyph in the rail and the label beside it, laid out at the full
// expanded width so collapsing only clips it.
class SidebarRowContent final : public KitWidget {
public:
    SidebarRowContent(const SidebarDestination& d, bool selected, QWidget* parent)
        : KitWidget(parent), m_label(new TextLabel(d.label, TextStyle{}, this))
    {
        // Presses must reach the PressRegion around the row, not stop at its content.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        if (d.glyph)
            m_glyph = new AnimatedGlyph(*d.glyph, selected, this);
    }
    // Reads width() and height(), so the caller has to size the content first, as relayout() does.
    void place(const SidebarMetrics& m, double labelOpacity, bool selected)
    {
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const double w = kExpandedWidth - 2.0 * m.inset;
        // Negative while the pane is narrower than the full row: the row then hangs over the left
        // edge, and the glyph stays in the rail on the right.
        const double x0 = rtl ? width() - w : 0.0;
        if (m_glyph) {
            m_glyph->setSelected(selected);
            const double gx = rtl ? x0 + w - m.glyphInset - 24.0 : x0 + m.glyphInset;
            m_glyph->setGeometry(QRectF(gx, (height() - 24.0) / 2.0, 24, 24).toRect());
        }
        const double lx = m.glyphInset + 24.0 + 12.0;
        const double lw = std::max(0.0, w - lx - 12.0);
        const double lh = m_label->sizeHint().height();
        m_label->setGeometry(QRectF(rtl ? x0 + w - lx - lw : x0 + lx, (height() - lh) / 2.0, lw, lh).toRect());
        // Faded through the label colour; the label stays for accessibility.
        m_label->setVisible(labelOpacity > 0.001);
        m_label->setStyle(textStyleOf(AppTextStyle::subheadline, this).withColor(scheme().onSurface.withAlpha(labelOpacity)));
    }
    [[nodiscard]] TextLabel* label() const { return m_label; }

private:
    TextLabel* m_label;
    AnimatedGlyph* m_glyph = nullptr;
};

// The pane at an expansion value.
class SidebarPane final : public KitWidget {
public:
    SidebarPane(const NavigationSidebar::Args& args, bool overlayCopy, QWidget* parent)
        : KitWidget(parent), m_args(args), m_overlayCopy(overlayCopy)
    {
        // Starts at its end value of 1, so the bar rests on the selected row at first show instead
        // of travelling there.
        m_indicator = std::make_unique<AnimationController>(Duration(kIndicatorTravel), nullptr, 0.0, 1.0, 1.0);
        connect(m_indicator.get(), &Animation::valueChanged, this, qOverload<>(&QWidget::update));
        m_from = args.selectedIndex;
        build();
    }
    void setExpansion(double t)
    {
        m_t = t;
        relayout();
    }
    [[nodiscard]] double expansion() const { return m_t; }
    void setSelectedIndex(int index)
    {
        // Without this check, a host that sets the same index again would restart the bar's travel
        // from that row to itself.
        if (index == m_args.selectedIndex)
            return;
        // The old index has to be kept before it is overwritten. A change during a travel starts
        // from the row last selected, not from where the bar is at that moment.
        m_from = m_args.selectedIndex;
        m_args.selectedIndex = index;
        m_indicator->forward(0.0);
        refreshRows();
    }
    void setExpanded(bool expanded)
    {
        // Sets the state being headed for, not the current width; relayout() needs both to decide
        // on tooltips.
        m_args.expanded = expanded;
        refreshRows();
    }
    std::function<void(int)> onSelected;
    std::function<void()> onToggle;
    [[nodiscard]] SidebarMetrics metrics()
    {
        const TextStyle sub = textStyleOf(AppTextStyle::subheadline, this);
        return SidebarMetrics::of(m_args.windowControls.width(), sub.fontSize.value_or(15.0), MediaQuery::of(this).textScale);
    }
    [[nodiscard]] const std::vector<PressRegion*>& rows() const { return m_rows; }
    [[nodiscard]] PressRegion* toggleButton() const { return m_toggle; }
    // Empty when the selection lies outside the rows, for instance -1, and then no bar is painted.
    [[nodiscard]] std::optional<std::pair<double, double>> indicatorSpan()
    {
        if (m_args.selectedIndex < 0 || m_args.selectedIndex >= int(m_rows.size()))
            return std::nullopt;
        const SidebarMetrics m = metrics();
        // The previous selection may have been out of range; the bar then starts from the nearest
        // row, so -1 counts as row 0.
        const int from = std::clamp(m_from, 0, int(m_rows.size()) - 1);
        // The 4 is the gap between rows, so this is the pitch relayout() uses. Without it the bar
        // would drift further from its row with each index.
        return sidebarIndicatorSpan(from, m_args.selectedIndex, m.rowHeight + 4.0, m_indicator->value());
    }
    [[nodiscard]] bool rowHasTooltip(int i) const { return i < int(m_tips.size()) && m_tips[i]; }

protected:
    void resizeEvent(QResizeEvent*) override { relayout(); }
    void scopeChanged(const QByteArray& key) override
    {
        relayout();
        KitWidget::scopeChanged(key);
    }
    void paintEvent(QPaintEvent*) override
    {
        vantor_ui::SmoothPainter p(this);
        const ColorScheme s = scheme();
        const SidebarMetrics m = metrics();
        for (int i = 0; i < int(m_rows.size()); ++i) {
            if (i == m_args.selectedIndex)
                sidebarItemShape().fill(p, QRectF(m_rows[i]->geometry()), s.onSurface.withAlpha(0.08).toQColor());
        }
        if (auto span = indicatorSpan()) {
            const bool rtl = layoutDirection() == Qt::RightToLeft;
            const double x = rtl ? width() - m.inset - 3.0 : m.inset;
            // The span counts from the top of the row area, hence m_rowsTop. relayout() sets it,
            // and must have run for the current size.
            AppShape::all(1000).fill(p, QRectF(x, m_rowsTop + span->first, 3.0, span->second), s.primary.toQColor());
        }
    }

private:
    PressRegion* makeButton(QWidget* content, std::function<void()> onTap)
    {
        PressRegion::Args a;
        a.onPressed = std::move(onTap);
        a.shape = sidebarItemShape();
        // Looked up when the overlay is needed, so a changed scheme is picked up. The order of the
        // tests ranks the states: pressed beats focused, and focused beats hovered.
        a.overlayColor = [this](const std::set<WidgetState>& st, Brightness) -> std::optional<Color> {
            const Color on = scheme().onSurface;
            if (st.count(WidgetState::pressed))
                return on.withAlpha(0.06);
            if (st.count(WidgetState::focused))
                return on.withAlpha(0.1);
            if (st.count(WidgetState::hovered))
                return on.withAlpha(0.04);
            return std::nullopt;
        };
        a.focusable = true;
        auto* r = new PressRegion(std::move(a), content, this);
        r->setCursor(Qt::PointingHandCursor);
        return r;
    }
    // Runs once, from the constructor. m_rows, m_contents and m_tips gain one entry per
    // destination and must stay the same length, since relayout() walks them by one index.
    void build()
    {
        m_glyph = new GlyphIcon(Glyphs::sidebar(m_t));
        m_toggle = makeButton(m_glyph, [this] {
            if (onToggle)
                onToggle();
        });
        for (int i = 0; i < int(m_args.destinations.size()); ++i) {
            auto* content = new SidebarRowContent(m_args.destinations[i], i == m_args.selectedIndex, nullptr);
            m_contents.push_back(content);
            m_rows.push_back(makeButton(content, [this, i] {
                if (onSelected)
                    onSelected(i);
            }));
            m_rows.back()->setAccessibleName(m_args.destinations[i].label);
            // Starts empty; relayout() attaches the tip once it knows whether the label can be
            // read.
            m_tips.push_back(nullptr);
        }
        const auto labels = UiLocalizations::of(this);
        m_toggleTip = Tooltip::attach(m_toggle, m_args.expanded ? labels->showLess() : labels->showMore());
    }
    void refreshRows()
    {
        relayout();
        update();
    }
    // Places everything for the current width and expansion. At a row height of 40 and no window
    // controls, the toggle sits at y = 6, the row area starts at 4 + 40 + 4 + 8 = 56, and the rows
    // follow at 58, 102 and 146.
    void relayout()
    {
        const ColorScheme s = scheme();
        IconThemeData icons;
        icons.size = 24;
        icons.color = s.onSurfaceVariant;
        IconTheme::install(this, icons);
        const SidebarMetrics m = metrics();
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const double w = width();
        double y = m_args.windowControls.height() + 4.0;
        const double tw = m.rail - 2.0 * m.inset;
        // The glyph is drawn for the same expansion value, so it changes in step with the pane.
        m_glyph->setGlyph(Glyphs::sidebar(m_t));
        m_toggle->setGeometry(QRectF(rtl ? w - m.inset - tw : m.inset, y + 2.0, tw, m.rowHeight).toRect());
        y += m.rowHeight + 4.0 + 8.0;
        m_rowsTop = y;
        const double fade = SidebarMetrics::labelFade(m_t);
        const TextStyle labelStyle = textStyleOf(AppTextStyle::subheadline, this);
        const QFontMetricsF fm(labelStyle.toFont(MediaQuery::of(this).textScale));
        for (int i = 0; i < int(m_rows.size()); ++i) {
            // The inset is equal on both sides, so rows need no mirroring as the toggle does. The
            // max keeps the width from going negative in a pane narrower than its insets.
            m_rows[i]->setGeometry(QRectF(m.inset, y + 2.0, std::max(0.0, w - 2.0 * m.inset), m.rowHeight).toRect());
            // Must come before place(), which centres the glyph and label in this size.
            m_contents[i]->setFixedSize(m_rows[i]->size());
            m_contents[i]->place(m, fade, i == m_args.selectedIndex);
            const QString& label = m_args.destinations[i].label;
            const bool fits = fm.horizontalAdvance(label) <= m.labelRoom;
            // A tip is dropped only when the docked pane is fully open and the label fits. During
            // the animation, in the rail, for a cut label and in the floating copy it stays.
            const bool wantTip = !(m_args.expanded && m_t == 1.0 && fits && !m_overlayCopy);
            if (wantTip && !m_tips[i])
                m_tips[i] = Tooltip::attach(m_rows[i], label);
            else if (!wantTip && m_tips[i]) {
                delete m_tips[i];
                m_tips[i] = nullptr;
            }
            y += m.rowHeight + 4.0;
        }
        update();
    }

    NavigationSidebar::Args m_args;
    bool m_overlayCopy;
    double m_t = 0.0;
    int m_from = 0;
    double m_rowsTop = 0;
    std::unique_ptr<AnimationController> m_indicator;
    GlyphIcon* m_glyph = nullptr;
    PressRegion* m_toggle = nullptr;
    std::vector<PressRegion*> m_rows;
    std::vector<SidebarRowContent*> m_contents;
    // QPointer, so a tip destroyed elsewhere reads as null here and is neither deleted twice nor
    // taken for present.
    std::vector<QPointer<Tooltip>> m_tips;
    QPointer<Tooltip> m_toggleTip;
};

namespace {
// The floating expanded copy: a tap outside or Escape closes it.
class SidebarOverlayLayer final : public KitWidget {
public:
    SidebarOverlayLayer(QWidget* window, std::function<void()> onClose) : KitWidget(window), m_onClose(std::move(onClose))
    {
        // Covers the whole window, so presses beside the pane land on this layer and not on the
        // content beneath.
        setGeometry(window->rect());
        setFocusPolicy(Qt::StrongFocus);
    }
    SidebarPane* pane = nullptr;
    QRect paneRect;

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        // A press within the pane's rectangle but beside its buttons closes nothing.
        if (!pane || !pane->geometry().contains(e->position().toPoint())) {
            if (m_onClose)
                m_onClose();
        }
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        if (e->key() == Qt::Key_Escape && m_onClose) {
            m_onClose();
            return;
        }
        KitWidget::keyPressEvent(e);
    }
    void paintEvent(QPaintEvent*) override
    {
        if (!pane)
            return;
        vantor_ui::SmoothPainter p(this);
        const ColorScheme s = scheme();
        // SidebarPane paints no background of its own, so its surface and shadow are drawn here.
        // The layer therefore needs an update whenever the pane's width changes.
        const QRectF r(pane->geometry());
        // Elevation 8 in the scheme's shadow colour, then the chrome surface with its end hairline.
        for (int i = 8; i >= 1; i -= 2)
            p.fillRect(r.adjusted(0, 0, i, i / 2.0), s.shadow.withAlpha(0.03).toQColor());
        p.fillRect(r, chromeSurface(s).toQColor());
        const double x = layoutDirection() == Qt::RightToLeft ? r.left() : r.right() - 1;
        p.fillRect(QRectF(x, r.top(), 1, r.height()), s.outlineVariant.toQColor());
    }

private:
    std::function<void()> m_onClose;
};
} // namespace

NavigationSidebar::NavigationSidebar(Args args, QWidget* parent) : KitWidget(parent), m_args(std::move(args))
{
    m_pane = new SidebarPane(m_args, false, this);
    // The callbacks read m_args at the time of the tap, so a function replaced through
    // setOnToggle() takes effect without rebuilding the pane.
    m_pane->onSelected = [this](int i) {
        if (m_args.onDestinationSelected)
            m_args.onDestinationSelected(i);
    };
    m_pane->onToggle = [this] { handleToggle(); };
    m_expansion = std::make_unique<AnimationController>(Duration(kExpansionDuration), nullptr, 0.0, 1.0,
                                                        m_args.expanded ? 1.0 : 0.0);
    m_expansionCurve = std::make_unique<CurvedAnimation>(m_expansion.get(), Curves::fastOutSlowIn());
    connect(m_expansion.get(), &Animation::valueChanged, this, [this] {
        // The expansion goes first: updateGeometry() leads to sizeHint(), and resizeEvent() reads
        // the same value. The null event is fine because that handler ignores its argument.
        m_pane->setExpansion(m_expansionCurve->value());
        updateGeometry();
        resizeEvent(nullptr);
    });
    m_overlayExpansion = std::make_unique<AnimationController>(Duration(kExpansionDuration));
    m_overlayProgress = std::make_unique<CurvedAnimation>(m_overlayExpansion.get(), Curves::fastOutSlowIn());
    connect(m_overlayExpansion.get(), &Animation::valueChanged, this, [this] {
        if (m_overlayPane) {
            const double t = m_overlayProgress->value();
            m_overlayPane->setExpansion(t);
            const SidebarMetrics m = metrics();
            QRect r = m_overlayPane->geometry();
            r.setWidth(int(std::round(m.paneWidth(t))));
            m_overlayPane->setGeometry(r);
            if (m_overlay)
                m_overlay->update();
        }
    });
    // Runs when the closing animation has ended. deleteLater() lets a handler of the layer that
    // may still be running finish, while clearing the pointers at once makes overlayShown() false
    // and lets the next toggle build a new layer.
    connect(m_overlayExpansion.get(), &Animation::statusChanged, this, [this](AnimationStatus st) {
        if (st == AnimationStatus::dismissed && m_overlay) {
            m_overlay->deleteLater();
            m_overlay = nullptr;
            m_overlayPane = nullptr;
        }
    });
    // The controller was created at its value, without a step that would have passed it on to the
    // pane.
    m_pane->setExpansion(m_args.expanded ? 1.0 : 0.0);
}

NavigationSidebar::~NavigationSidebar()
{
    // The layer is a child of the window, not of the sidebar, and its callbacks hold this sidebar.
    // If the window destroyed it first, the QPointer is null and the delete does nothing.
    delete m_overlay;
}

SidebarMetrics NavigationSidebar::metrics()
{
    return m_pane->metrics();
}

double NavigationSidebar::expansion() const
{
    return m_pane->expansion();
}

bool NavigationSidebar::overlayShown() const
{
    return m_overlay != nullptr;
}

double NavigationSidebar::overlayExpansion() const
{
    return m_overlayExpansion->value();
}

QWidget* NavigationSidebar::overlayPane() const
{
    return m_overlayPane;
}

void NavigationSidebar::setSelectedIndex(int index)
{
    m_args.selectedIndex = index;
    m_pane->setSelectedIndex(index);
    if (m_overlayPane)
        m_overlayPane->setSelectedIndex(index);
}

void NavigationSidebar::setExpanded(bool expanded)
{
    if (m_args.expanded == expanded)
        return;
    m_args.expanded = expanded;
    m_pane->setExpanded(expanded);
    if (expanded)
        m_expansion->forward();
    else
        m_expansion->reverse();
}

void NavigationSidebar::setOnToggle(std::function<void()> onToggle)
{
    // An empty function switches back to overlay mode; the next toggle then opens the floating
    // copy.
    m_args.onToggle = std::move(onToggle);
    if (m_args.onToggle && m_overlay) {
        // Docked now: the floating copy goes at once.
        m_overlayExpansion->setValue(0.0);
        // Setting the value to 0 may already have run the dismissed handler, which clears
        // m_overlay; deleting null is then harmless.
        delete m_overlay;
        m_overlay = nullptr;
        m_overlayPane = nullptr;
    }
}

void NavigationSidebar::toggle()
{
    handleToggle();
}

void NavigationSidebar::handleToggle()
{
    // When docked, the tap is only passed on. The pane does not move until the host calls
    // setExpanded().
    if (m_args.onToggle) {
        m_args.onToggle();
        return;
    }
    // A layer that is still closing counts as closed, so a toggle during that time opens it again.
    if (m_overlayExpansion->isForwardOrCompleted() && m_overlay)
        closeOverlay();
    else
        showOverlay();
}

void NavigationSidebar::showOverlay()
{
    QWidget* host = window();
    if (!m_overlay) {
        auto* layer = new SidebarOverlayLayer(host, [this] { closeOverlay(); });
        Args a = m_args;
        // The copy is laid out as an open pane, whatever the docked state, and its own expansion
        // still starts at 0.
        a.expanded = true;
        auto* pane = new SidebarPane(a, true, layer);
        pane->onSelected = [this](int i) {
            if (m_args.onDestinationSelected)
                m_args.onDestinationSelected(i);
            closeOverlay();
        };
        pane->onToggle = [this] { closeOverlay(); };
        // Starts exactly over the docked rail and at its width, so the copy seems to grow out of
        // it.
        const QPoint at = mapTo(host, QPoint(0, 0));
        pane->setGeometry(QRect(at, QSize(int(metrics().rail), height())));
        pane->setExpansion(0.0);
        layer->pane = pane;
        layer->show();
        layer->raise();
        // Escape reaches keyPressEvent() only while the layer or something inside it has the
        // focus.
        layer->setFocus(Qt::OtherFocusReason);
        m_overlay = layer;
        m_overlayPane = pane;
    }
    // Outside the block on purpose: for a layer that is still closing, this alone turns the
    // animation round.
    m_overlayExpansion->forward();
}

void NavigationSidebar::closeOverlay()
{
    if (!m_overlay)
        return;
    // Only starts the way back; the layer is removed by the statusChanged handler once the
    // animation is dismissed.
    m_overlayExpansion->reverse();
}

QSize NavigationSidebar::sizeHint() const
{
    // The cast is needed only because metrics() is not const. At an expansion of 0.5, a rail of 48
    // gives 48 + 172 * 0.5 = 134.
    auto* self = const_cast<NavigationSidebar*>(this);
    return QSize(int(std::round(self->metrics().paneWidth(m_pane->expansion()))), 480);
}

void NavigationSidebar::resizeEvent(QResizeEvent*)
{
    const double w = metrics().paneWidth(m_pane->expansion());
    m_pane->setGeometry(QRectF(0, 0, std::min<double>(w, width()), height()).toRect());
    // Equal minimum and maximum pin the width to the animated value, so a layout can neither
    // stretch nor squeeze the sidebar during a step.
    setMinimumWidth(int(std::round(w)));
    setMaximumWidth(int(std::round(w)));
}

void NavigationSidebar::scopeChanged(const QByteArray& key)
{
    resizeEvent(nullptr);
    KitWidget::scopeChanged(key);
}

} // namespace vantor_ui
