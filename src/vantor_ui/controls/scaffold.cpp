/*
 * Lays out a page or sheet: a top bar floating over the body with a colour scrim behind it, and
 * optionally a strip under the bar, foot actions and a bottom bar. The scaffold's relayout does
 * the placing and tells the body how much of it is covered by installing scopes on the host
 * widget, which content such as the clearance widget reads back and sets to zero for its own
 * child. The app bar arranges its leading widget, title and actions by their size hints within the
 * height it is given. Layout is repeated on resize, show and scope changes, since paddings and
 * sheet type are known only once a widget stands in its final place. Focus moved by key also
 * scrolls a covered widget out from under the bar.
 */
#include "vantor_ui/controls/scaffold.h"

#include "vantor_ui/color/liquid_glass_style.h"
#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/controls/bar_item_presence.h"
#include "vantor_ui/controls/tonal_button.h"
#include "vantor_ui/focus/focus_moved_by_key.h"
#include "vantor_ui/glyphs/glyph_icon.h"
#include "vantor_ui/runtime/curves.h"
#include "vantor_ui/runtime/scope_install.h"
#include "vantor_ui/surfaces/activity_indicator.h"
#include "vantor_ui/surfaces/content_style.h"
#include "vantor_ui/surfaces/linear_progress.h"
#include "vantor_ui/surfaces/text_label.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/context.h"
#include "vantor_ui/theme/media.h"
#include "vantor_ui/theme/view_scope.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace vantor_ui {

namespace {

// Paints the floating bar's colour scrim; never takes the pointer.
class BarScrim final : public QWidget {
public:
    explicit BarScrim(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    Color color;
    double solidFraction = 0;
    // How far the scrim reaches below the bar: a page bar's eases out below its edge, a sheet's
    // tool bar fades within its own height.
    double overhang = BarMetrics::kScrimOverhang;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        // At least 1, since the height is a divisor below.
        const double h = std::max(1, height());
        // The solid part ends at the system inset; the rest eases out over the bar and overhang.
        const double solid = std::clamp(solidFraction * (h - overhang) / h, 0.0, 1.0);
        // Nine stops for the eight steps of barScrimOpacity. With a solid part of 0.5 they lie at
        // 0.5, 0.5625 and so on to 1, and stop 4 at 0.75 is exactly half of the fade.
        for (int i = 0; i <= 8; ++i) {
            const double y = solid + (1.0 - solid) * i / 8.0;
            g.setColorAt(y, color.withAlpha(color.a * barScrimOpacity(y, solid)).toQColor());
        }
        // The same opacity as the stop at the end of the solid part, so the stretch between them
        // is flat; with no solid part it replaces that stop by an equal one.
        g.setColorAt(0, color.withAlpha(color.a * BarMetrics::kScrimTopOpacity).toQColor());
        p.fillRect(rect(), g);
    }
};

} // namespace

// Mobile decides by itself; elsewhere a bar is compact inside any sheet that is not a page.
bool isCompactBar(QWidget* context, bool isMobile)
{
    if (isMobile)
        return true;
    const auto sheet = SheetProvider::of(context);
    return sheet && sheet->type != SheetType::page;
}

double appBarLeadingWidth(bool compact)
{
    // One edge on each side of the button. The app bar centres the leading widget in this width,
    // which puts a button of the full extent one edge away from the side.
    return BarMetrics::kBarButtonExtent + 2.0 * (compact ? BarMetrics::kCompactEdge : BarMetrics::kRegularEdge);
}

ScaffoldSurface ScaffoldSurface::of(QWidget* context)
{
    ScaffoldSurface s;
    s.provider = SheetProvider::of(context);
    if (s.provider) {
        // The flags are not the same test: a sheet type other than page, bottom sheet and form
        // sheet sets this one but not inSheet, and so gets the page bar's layout.
        s.inNonPageSheet = s.provider->type != SheetType::page;
        s.inSheet = s.provider->type == SheetType::bottomSheet || s.provider->type == SheetType::formSheet;
        s.inBottomSheet = s.provider->type == SheetType::bottomSheet;
    }
    return s;
}

// Both arguments are fractions of the scrim's height. For y = 0.65 and a solid part of 0.5, t is
// 0.3, which rounds to step 2 of 8, so the easing is read at 0.25.
double barScrimOpacity(double y, double solidFraction)
{
    if (y <= solidFraction)
        return BarMetrics::kScrimTopOpacity;
    // Keeps the division below from a zero divisor when the solid part fills the scrim.
    if (solidFraction >= 1.0)
        return 0.0;
    const double t = std::clamp((y - solidFraction) / (1.0 - solidFraction), 0.0, 1.0);
    // Eight eased steps from 0.9 down to 0.
    const double step = std::round(t * 8.0) / 8.0;
    return BarMetrics::kScrimTopOpacity * (1.0 - Curves::easeInOut()->transform(step));
}

double titleTopIn(double barHeight, double titleHeight)
{
    // Negative for a title taller than the bar, which then sticks out equally at both ends: 44 and
    // 52 give -4.
    return (barHeight - titleHeight) / 2.0;
}

// Top bar.

ScaffoldBar::ScaffoldBar(Args args, QWidget* parent) : KitWidget(parent), m_args(std::move(args))
{
    if (m_args.content)
        m_args.content->setParent(this);
    m_loading = new LinearProgressIndicator(std::nullopt, Color{}, 3, this);
    m_loading->setVisible(m_args.loading);
}

// Without the window's top padding; barBottom adds that for the scaffold.
double ScaffoldBar::preferredHeight() const
{
    return m_args.inSheet ? BarMetrics::kSheetBarHeight : BarMetrics::kPageBarHeight;
}

void ScaffoldBar::setLoading(bool loading)
{
    m_args.loading = loading;
    m_loading->setVisible(loading);
    m_loading->raise();
}

void ScaffoldBar::setContent(QWidget* content)
{
    // Setting the same widget again must stop here, or the delete below would destroy the content
    // being set.
    if (content == m_args.content)
        return;
    // The bar owns its content and destroys the old one at once, so callers must not keep using
    // it. Null leaves the bar empty.
    delete m_args.content;
    m_args.content = content;
    if (content) {
        content->setParent(this);
        content->show();
    }
    relayout();
}

void ScaffoldBar::setTopInset(double inset)
{
    m_topInset = inset;
    relayout();
}

double ScaffoldBar::windowControlsClearance()
{
    // Bars in sheets, and bars that do not ask for it, keep their full width.
    if (m_args.inSheet || !m_args.clearsWindowControls)
        return 0.0;
    const QSizeF c = ViewScope::windowControlsOf(this);
    if (c.width() <= 0 || c.height() <= 0)
        return 0.0;
    return c.width();
}

void ScaffoldBar::relayout()
{
    if (m_args.content) {
        const double left = windowControlsClearance();
        // The content keeps right of the window buttons.
        m_args.content->setGeometry(QRectF(left, 0, std::max(0.0, width() - left), height()).toRect());
    }
    // The strip is 3 high, the thickness given in the constructor, along the bottom edge. It is
    // raised each time because newly set content is stacked above it.
    m_loading->setGeometry(0, height() - 3, width(), 3);
    m_loading->raise();
}

void ScaffoldBar::resizeEvent(QResizeEvent*)
{
    relayout();
}

void ScaffoldBar::scopeChanged(const QByteArray& key)
{
    // The room for the window buttons comes from a scope, so it can change without a resize.
    relayout();
    KitWidget::scopeChanged(key);
}

void ScaffoldBar::paintEvent(QPaintEvent*)
{
    // A sheet's tool bar stands on the sheet's own colour; a page bar's scrim is painted by the frame.
    if (!m_args.inSheet || !m_args.backgroundColor)
        return;
    QPainter p(this);
    p.fillRect(rect(), m_args.backgroundColor->toQColor());
}

// App bar.

AppBar::AppBar(Args args, QWidget* parent) : KitWidget(parent), m_args(std::move(args))
{
    if (m_args.leading)
        slotOf(m_args.leading)->setParent(this);
    // A title widget wins over the title text, which then serves as its accessible name.
    if (m_args.title) {
        m_title = m_args.title;
    } else if (!m_args.titleText.isEmpty()) {
        // The empty style is a placeholder; relayout sets the real one, which needs the theme
        // above the bar.
        auto* label = new TextLabel(m_args.titleText, TextStyle{});
        m_title = label;
    }
    if (m_title) {
        slotOf(m_title, true)->setParent(this);
        m_title->setAccessibleName(m_args.titleText);
    }
    for (QWidget* a : m_args.actions)
        slotOf(a)->setParent(this);
    relayout();
}

// The widget that stands in the bar for w: its presence wrapper when the bar uses them, otherwise
// w itself. An existing wrapper is found through the parent, so repeated calls give the same one;
// a new one has no place until the caller parents it. Position and deletion must go through the
// slot, as a wrapped widget is no direct child of the bar. Null comes back as null, so actions
// must not be null.
QWidget* AppBar::slotOf(QWidget* w, bool title)
{
    if (!m_args.presence || !w)
        return w;
    if (auto* p = qobject_cast<BarItemPresence*>(w->parentWidget()); p && p->child() == w)
        return p;
    // Spacers are left unwrapped: edge gaps, and widgets that ignore the mouse and hold no child
    // widgets.
    const bool gap = qobject_cast<ActionEdgeGap*>(w) ||
                     (w->testAttribute(Qt::WA_TransparentForMouseEvents) && w->findChildren<QWidget*>().isEmpty());
    if (gap)
        return w;
    return new BarItemPresence(title ? PresenceKind::title : PresenceKind::item, w);
}

bool AppBar::compact()
{
    return isCompactBar(this, ViewScope::isMobileOf(this));
}

TextStyle AppBar::titleStyle()
{
    // A style given by the caller is used as it is, including its colour.
    if (m_args.titleTextStyle)
        return *m_args.titleTextStyle;
    // Emphasised: a page's title must not read lighter than the bold card titles under it.
    return textStyleOf(AppTextStyle::title3, this, true).withColor(scheme().onSurface);
}

// A plain label is updated in place and a missing title is created. A custom title widget is left
// alone: the text is stored, but its owner has to change what it shows.
void AppBar::setTitleText(const QString& text)
{
    m_args.titleText = text;
    if (auto* label = qobject_cast<TextLabel*>(m_title)) {
        label->setText(text);
    } else if (!m_title) {
        m_title = new TextLabel(text, TextStyle{});
        QWidget* slot = slotOf(m_title, true);
        slot->setParent(this);
        m_title->show();
        slot->show();
    }
    relayout();
}

void AppBar::setActions(std::vector<QWidget*> actions)
{
    // The bar owns its actions, and those absent from the new list go together with their
    // wrappers. Deletion is deferred, so a dropped action may still be running its own handler
    // during this call.
    for (QWidget* a : m_args.actions) {
        if (std::find(actions.begin(), actions.end(), a) == actions.end())
            slotOf(a)->deleteLater();
    }
    m_args.actions = std::move(actions);
    for (QWidget* a : m_args.actions) {
        QWidget* slot = slotOf(a);
        slot->setParent(this);
        // Qt hides a widget when it changes parent, so both the action and its slot have to be
        // shown again.
        a->show();
        slot->show();
    }
    relayout();
}

void AppBar::relayout()
{
    // A bar made inside a page that is not placed yet reads the scopes of its place once it
    // stands there: it is laid out when it is shown.
    if (!window()->isVisible())
        return;
    const ColorScheme s = scheme();
    IconThemeData icons;
    icons.size = 24;
    icons.color = s.onSurface;
    // Installed before any size hint is read, so that hints depending on the icon size or text
    // style are taken with the new values.
    IconTheme::install(this, icons);
    DefaultTextStyle::install(this, textStyleOf(AppTextStyle::subheadline, this).withColor(s.onSurface));

    const MediaData m = MediaQuery::of(this);
    const double left = m.padding.left();
    const double right = m.padding.right();
    const double top = m.padding.top();
    // A sheet's bar stands below the sheet's own top edge: it is given no room for the window's
    // top padding, and its buttons keep their whole height.
    const double room = height() - top >= m_args.toolbarHeight ? height() - top : height();
    // For a toolbar of 56 and a top padding of 24, a bar 80 high has 56 left and its row starts at
    // 24. A sheet's bar 56 high would have just 32 left, so the padding is ignored and the row
    // starts at 0.
    const double barH = std::max(0.0, std::min<double>(m_args.toolbarHeight, room));
    const double y0 = height() - barH;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double w = std::max(0.0, width() - left - right);
    const bool isCompact = compact();

    double leadW = 0;
    if (m_args.leading) {
        leadW = appBarLeadingWidth(isCompact);
        const QSize hint = m_args.leading->sizeHint();
        const double lw = std::min<double>(leadW, hint.width());
        const double lh = std::min<double>(barH, hint.height());
        // Centred in the leading column, which moves to the right end in right-to-left layouts.
        const double x = rtl ? left + w - leadW + (leadW - lw) / 2 : left + (leadW - lw) / 2;
        slotOf(m_args.leading)->setGeometry(QRectF(x, y0 + (barH - lh) / 2, lw, lh).toRect());
    }
    // The widths are summed before anything is placed, because the row is anchored at its far end
    // and the title needs to know what is left.
    double actW = 0;
    for (QWidget* a : m_args.actions) {
        IconThemeData ai;
        ai.size = 24;
        ai.color = s.onSurfaceVariant;
        IconTheme::install(a, ai);
        actW += a->sizeHint().width();
    }
    // The row starts at the left padding in right-to-left layouts and otherwise ends at the right
    // padding. Within it, the actions stand from left to right in list order in both cases.
    double x = rtl ? left : left + w - actW;
    for (QWidget* a : m_args.actions) {
        const QSize hint = a->sizeHint();
        const double ah = std::min<double>(barH, hint.height());
        slotOf(a)->setGeometry(QRectF(x, y0 + (barH - ah) / 2, hint.width(), ah).toRect());
        x += hint.width();
    }
    if (m_title) {
        TextStyle ts = titleStyle();
        const double scale = textScaleOf(this);
        // The label multiplies by the text scale again, so the size is divided by it here. With a
        // cap of 1.5 and a scale of 2, a size of 20 becomes 15 and is drawn at 30, as if the scale
        // were 1.5.
        if (scale > BarMetrics::kTitleMaxTextScale && ts.fontSize)
            ts.fontSize = *ts.fontSize * BarMetrics::kTitleMaxTextScale / scale;
        // A custom title is restyled only if it contains a label with the agreed object name;
        // otherwise it keeps its own look.
        if (auto* label = qobject_cast<TextLabel*>(m_title))
            label->setStyle(ts);
        else if (auto* inner = m_title->findChild<TextLabel*>(QLatin1String(kTitleTextName)))
            inner->setStyle(ts);
        const double spacing = m_args.titleSpacing;
        // What the leading column, the actions and a spacing on each side leave over; a title
        // wider than this is cut down to it.
        const double maxW = std::max(0.0, w - leadW - actW - 2 * spacing - m_args.titleEndPadding);
        const QSize hint = m_title->sizeHint();
        const double tw = std::min<double>(maxW, hint.width());
        const double th = hint.height();
        double tx = leadW + spacing;
        if (m_args.centerTitle) {
            const double centred = (w - tw) / 2.0;
            // Centred on the whole bar, then pushed off its neighbours. With w = 360, leading 60,
            // actions 100, spacing 16 and a title of 160, the centre asks for 100 but the range is
            // 76 to 84, so it starts at 84. The inner max keeps the upper bound from falling below
            // the lower one, which std::clamp does not allow.
            tx = std::clamp(centred, leadW + spacing, std::max(leadW + spacing, w - actW - spacing - tw));
        }
        // The offset counts from the leading side, so it is mirrored here: 84 in the example
        // becomes 360 - 84 - 160 = 116.
        const double ax = rtl ? left + w - tx - tw : left + tx;
        slotOf(m_title, true)->setGeometry(QRectF(ax, y0 + titleTopIn(barH, th), tw, th).toRect());
    }
}

void AppBar::resizeEvent(QResizeEvent*)
{
    relayout();
}

void AppBar::showEvent(QShowEvent* event)
{
    // Earlier calls returned without effect while the window was hidden, so this is where a new
    // bar gets its first layout.
    relayout();
    KitWidget::showEvent(event);
}

void AppBar::scopeChanged(const QByteArray& key)
{
    relayout();
    KitWidget::scopeChanged(key);
}

QSize AppBar::sizeHint() const
{
    return QSize(360, int(m_args.toolbarHeight));
}

// Action button.

AppBarActionButton::AppBarActionButton(IconButtonData data, QWidget* icon, QWidget* parent)
    : KitWidget(parent), m_data(std::move(data)), m_icon(icon)
{
    rebuild();
}

void AppBarActionButton::setData(IconButtonData data)
{
    // Callbacks cannot be compared, so just their presence is. A changed handler is passed to the
    // existing button, which keeps its hover and focus state; gaining or losing one rebuilds the
    // button.
    if (data == m_data && !data.onPressed == !m_data.onPressed) {
        m_data = std::move(data);
        // A loading button was built without a handler and must not gain one here.
        if (m_button && !m_data.isLoading)
            m_button->setOnPressed(m_data.onPressed);
        return;
    }
    m_data = std::move(data);
    rebuild();
}

void AppBarActionButton::rebuild()
{
    // The button is replaced as a whole, so pointers to the old one or its icon are invalid
    // afterwards.
    delete m_button;
    IconButton::Args a;
    const bool selected = m_data.isSelected.value_or(false);
    if (selected) {
        const ColorScheme s = scheme();
        ButtonStyle::FromArgs f;
        // On glass the selected fill is left unset and only the foreground colour is given.
        if (!TonalButtonTheme::glassOf(this))
            f.backgroundColor = s.primary;
        f.foregroundColor = s.onPrimary;
        a.style = ButtonStyle::from(f);
    }
    // Loading replaces the icon with a spinner and leaves out the press handler, so a press does
    // nothing until the data changes.
    if (m_data.isLoading) {
        a.icon = new ActivityIndicator(24.0, std::nullopt, false);
    } else {
        if (m_icon)
            a.icon = m_icon;
        else if (m_data.glyph)
            // Marked so a page change can swap it with the glyph of the action taking its place.
            a.icon = new BarItemGlyph(new GlyphIcon(*m_data.glyph));
        a.onPressed = m_data.onPressed;
    }
    // Cleared so that a later rebuild does not reuse an icon that went with a deleted button; from
    // then on the glyph is drawn.
    m_icon = nullptr;
    a.isSelected = selected;
    a.tooltip = m_data.tooltip;
    m_button = new IconButton(std::move(a), this);
    // A glyph alone names nothing to a reader: the tooltip does.
    m_button->setAccessibleName(m_data.tooltip);
    m_button->show();
    // Swapping the child triggers no resize of this widget, so the new button is fitted by hand.
    // The handler does not read its event, which is why null will do.
    resizeEvent(nullptr);
    updateGeometry();
}

QSize AppBarActionButton::sizeHint() const
{
    return m_button ? m_button->sizeHint() : QSize(44, 44);
}

void AppBarActionButton::resizeEvent(QResizeEvent*)
{
    if (m_button)
        m_button->setGeometry(rect());
}

// Edge gap.

ActionEdgeGap::ActionEdgeGap(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

double ActionEdgeGap::spaceOf(QWidget* context, bool isMobile)
{
    // The same edges as in appBarLeadingWidth, so the space after the last action matches the
    // space before the leading button.
    return isCompactBar(context, isMobile) ? BarMetrics::kCompactEdge : BarMetrics::kRegularEdge;
}

QSize ActionEdgeGap::sizeHint() const
{
    auto* self = const_cast<ActionEdgeGap*>(this);
    // The height has no effect on the bar, which gives each action its own height and centres it.
    return QSize(int(spaceOf(self, ViewScope::isMobileOf(self, false))), 1);
}

// Clearance.

AppBarClearance::AppBarClearance(QWidget* child, QWidget* parent) : KitWidget(parent), m_child(child)
{
    if (m_child)
        m_child->setParent(this);
}

double AppBarClearance::inset()
{
    return BuildContextExtension::appBarInset(this);
}

void AppBarClearance::resizeEvent(QResizeEvent*)
{
    const double top = inset();
    if (m_child) {
        // The child is moved below the bar, so it is told that nothing covers it any more.
        // Otherwise content in it that reads the inset would leave the same room a second time.
        installScope<FloatingBarScope>(m_child, 0.0);
        MediaData m = MediaQuery::of(this);
        m.padding.setTop(0);
        MediaQuery::install(m_child, m);
        m_child->setGeometry(QRectF(0, top, width(), std::max(0.0, height() - top)).toRect());
    }
}

void AppBarClearance::scopeChanged(const QByteArray& key)
{
    // The inset is read from the scopes above, so the child has to move when they change, even at
    // an unchanged size.
    resizeEvent(nullptr);
    KitWidget::scopeChanged(key);
}

void AppBarClearance::showEvent(QShowEvent*)
{
    resizeEvent(nullptr);
}

QSize AppBarClearance::sizeHint() const
{
    const QSize c = m_child ? m_child->sizeHint() : QSize(0, 0);
    return QSize(c.width(), c.height() + int(const_cast<AppBarClearance*>(this)->inset()));
}

// Scaffold.

VantorScaffold::VantorScaffold(Args args, QWidget* parent) : KitWidget(parent), m_args(std::move(args))
{
    // Body and under bar live in a host of their own, so scopes can be installed for them without
    // reaching the bar.
    m_bodyHost = new QWidget(this);
    m_bodyHost->setObjectName(QStringLiteral("scaffoldBody"));
    if (m_args.body)
        m_args.body->setParent(m_bodyHost);
    if (m_args.underBar)
        m_args.underBar->setParent(m_bodyHost);
    if (m_args.bar) {
        m_args.bar->setParent(this);
        m_scrim = new BarScrim(this);
    }
    if (m_args.bottomBar) {
        // The bottom bar stays still while a page covers this one.
        m_foot = new BarItemPresence(PresenceKind::foot, m_args.bottomBar, this);
    }
    if (m_args.footActions)
        m_args.footActions->setParent(this);
    // Listens to the whole application, since focus may land on a widget at any depth; focusMoved
    // sorts out the ones that concern this scaffold.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { focusMoved(now); });
    relayout();
}

VantorScaffold::~VantorScaffold()
{
    // Has to happen here: Qt would cut the connection only after the child widgets are destroyed,
    // and destroying a focused child can emit focusChanged while this object is already half gone.
    disconnect(m_focusWatch);
}

void VantorScaffold::setSortMode(bool sortMode)
{
    m_args.sortMode = sortMode;
    relayout();
}

void VantorScaffold::setUnderBar(QWidget* underBar)
{
    // As with the bar's content, the old widget is deleted, so setting the same one again has to
    // return first.
    if (underBar == m_args.underBar)
        return;
    delete m_args.underBar;
    m_args.underBar = underBar;
    if (underBar) {
        underBar->setParent(m_bodyHost);
        underBar->show();
    }
    relayout();
}

double VantorScaffold::barBottom()
{
    if (!m_args.bar)
        return 0.0;
    return MediaQuery::of(this).padding.top() + m_args.bar->preferredHeight();
}

// How far down the body is covered, in the scaffold's coordinates. With an under bar the body
// starts below everything and nothing is covered; in a sheet it is the fixed inset, whether there
// is a bar or not.
double VantorScaffold::contentTop()
{
    const ScaffoldSurface surface = ScaffoldSurface::of(this);
    if (m_args.underBar)
        return 0.0;
    if (surface.inSheet)
        return BarMetrics::kSheetTopInset;
    return m_args.bar ? barBottom() : MediaQuery::of(this).padding.top();
}

QRect VantorScaffold::bodyRect() const
{
    return m_args.body ? QRect(m_args.body->mapTo(this, QPoint(0, 0)), m_args.body->size()) : QRect();
}

// Places all parts and refreshes the scopes below. It may run any number of times: each value is
// computed afresh from the scopes above this widget and not from what it installed earlier.
void VantorScaffold::relayout()
{
    const ScaffoldSurface surface = ScaffoldSurface::of(this);
    const MediaData m = MediaQuery::of(this);
    const double bottomInsetAbove = BottomInsetScope::of(this, 0.0);
    const double barBot = barBottom();
    const double top = surface.inSheet ? BarMetrics::kSheetTopInset : (m_args.bar ? barBot : m.padding.top());

    // The body extends under the bar and learns its bottom edge as top padding.
    m_bodyHost->setGeometry(rect());
    MediaData bodyMedia = m;
    if (m_args.bar)
        bodyMedia.padding.setTop(barBot);
    MediaQuery::install(m_bodyHost, bodyMedia);
    // Adds up through nested scaffolds: an outer inset of 20 and a bottom bar of 64 leave 84 for
    // the content to keep clear.
    const double bottomRoom = m_args.bottomBar ? bottomInsetAbove + m_args.bottomBarHeight : bottomInsetAbove;
    if (m_args.bottomBar)
        installScope<BottomInsetScope>(m_bodyHost, bottomRoom);
    const std::optional<double> enclosingTop = TopInsetScope::maybeOf(this);
    // Installed on the host, so this widget's own lookups still see the outer values on the next
    // pass.
    installScope<FloatingBarScope>(m_bodyHost, top);

    // Foot actions belong to sheets. On a page they are hidden and take no room.
    const double footH = m_args.footActions && surface.inSheet ? m_args.footActions->sizeHint().height() : 0.0;
    double y = 0;
    if (m_args.underBar) {
        const double uh = std::max(m_args.underBar->sizeHint().height(), m_args.underBar->minimumHeight());
        m_args.underBar->setGeometry(QRectF(0, top, width(), uh).toRect());
        m_args.underBar->show();
        y = top + uh;
        if (m_args.body) {
            // The body already starts below the bar and the strip, so the insets meant for content
            // under a bar are set to zero for it.
            installScope<FloatingBarScope>(m_args.body, 0.0);
            installScope<TopInsetScope>(m_args.body, 0.0);
            MediaData under = bodyMedia;
            under.padding.setTop(0);
            MediaQuery::install(m_args.body, under);
        }
    } else if (m_args.body && enclosingTop) {
        // Passes the outer inset on unchanged, which also overwrites the zero left from an under
        // bar that has since been removed.
        installScope<TopInsetScope>(m_args.body, *enclosingTop);
    }
    // Without an under bar y is 0 and the body runs under the bar. For a height of 800, a top of
    // 100, a strip of 48 and a foot of 60, the body starts at 148 and is 592 high.
    if (m_args.body)
        m_args.body->setGeometry(QRectF(0, y, width(), std::max(0.0, height() - y - footH)).toRect());
    if (m_args.footActions) {
        m_args.footActions->setVisible(surface.inSheet);
        m_args.footActions->setGeometry(QRectF(0, height() - footH, width(), footH).toRect());
    }

    if (m_args.bar) {
        m_args.bar->setTopInset(m.padding.top());
        // A page's bar includes the window's top padding in its height, a sheet's does not.
        const double h = surface.inSheet ? BarMetrics::kSheetBarHeight : barBot;
        MediaData barMedia = m;
        barMedia.padding.setBottom(0);
        MediaQuery::install(m_args.bar, barMedia);
        m_args.bar->setGeometry(QRectF(0, 0, width(), h).toRect());
        m_args.bar->raise();
        if (m_scrim) {
            auto* scrim = static_cast<BarScrim*>(m_scrim);
            const ColorScheme s = scheme();
            scrim->color = m_args.bar->m_args.backgroundColor.value_or(colorOf(SurfaceLevel::page, s));
            if (surface.inSheet) {
                // A sheet's tool bar floats over the content on the sheet's colour, solid over its
                // upper half and fading out by the content's top: text scrolled up no longer runs
                // through the title.
                scrim->solidFraction = 0.5;
                scrim->overhang = 0;
                scrim->setGeometry(QRectF(0, 0, width(), BarMetrics::kSheetTopInset).toRect());
            } else {
                // Solid over the whole bar, not only the system inset: with the scrim easing out
                // from the window's top, text scrolled under the bar crossed the title.
                scrim->solidFraction = 1.0;
                scrim->overhang = BarMetrics::kScrimOverhang;
                scrim->setGeometry(QRectF(0, 0, width(), barBot + BarMetrics::kScrimOverhang).toRect());
            }
            // The stacking order matters: the scrim goes above the body, then the bar above the
            // scrim, or the scrim would tint the title.
            scrim->raise();
            scrim->update();
            m_args.bar->raise();
        }
    }
    if (m_foot) {
        // While sorting, the bottom bar is hidden and not removed, so it comes back with its
        // state.
        const bool shown = !m_args.sortMode;
        m_foot->setVisible(shown);
        const QSize hint = m_args.bottomBar->sizeHint();
        const double bw = std::min<double>(width(), std::max(hint.width(), 0));
        const double bh = std::min<double>(height(), std::max(hint.height(), 0));
        // Centred at its hinted size, no larger than the scaffold, and lifted by the outer bottom
        // inset: a bar 300 wide in 400 starts at 50.
        m_foot->setGeometry(QRectF((width() - bw) / 2, height() - bh - bottomInsetAbove, bw, bh).toRect());
        m_foot->raise();
    }
    update();
}

void VantorScaffold::resizeEvent(QResizeEvent*)
{
    relayout();
}

void VantorScaffold::scopeChanged(const QByteArray& key)
{
    relayout();
    KitWidget::scopeChanged(key);
}

void VantorScaffold::showEvent(QShowEvent*)
{
    relayout();
}

void VantorScaffold::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const Color c = m_args.backgroundColor.value_or(theme()->scaffoldBackgroundColor());
    p.fillRect(rect(), c.toQColor());
}

void VantorScaffold::focusMoved(QWidget* now)
{
    // Focus set by a click or by code does not scroll the page, since a widget that was clicked is
    // visible anyway.
    if (!now || !m_args.bar || !FocusMovedByKey::instance().moved() || !isAncestorOf(now))
        return;
    // Only the innermost scaffold around the focused widget acts.
    for (QWidget* w = now->parentWidget(); w && w != this; w = w->parentWidget()) {
        if (qobject_cast<VantorScaffold*>(w))
            return;
    }
    QPointer<QWidget> target(now);
    QPointer<VantorScaffold> self(this);
    // Waits for the frame to end, so positions are read after the layout and scrolling that the
    // focus change may cause. Either widget can be gone by then, hence the two guarded pointers.
    kolven::runtime::Scheduler::instance().afterFrame([self, target] {
        if (self && target)
            self->revealBelowBar(target);
    });
}

void VantorScaffold::revealBelowBar(QWidget* w)
{
    QScrollArea* area = nullptr;
    // Takes the nearest scroll area that has something to scroll; one whose content fits is passed
    // over for the next one outwards.
    for (QWidget* p = w->parentWidget(); p && p != this; p = p->parentWidget()) {
        if (auto* a = qobject_cast<QScrollArea*>(p)) {
            if (a->verticalScrollBar() && a->verticalScrollBar()->maximum() > 0) {
                area = a;
                break;
            }
        }
    }
    if (!area)
        return;
    const double barBot = contentTop();
    const double wTop = w->mapTo(this, QPoint(0, 0)).y();
    // Positive when the widget's top is above the bar's lower edge: a bar ending at 100 and a
    // widget at 70 give 30.
    const double overlap = barBot - wTop;
    const double areaTop = area->mapTo(this, QPoint(0, 0)).y();
    // An area that begins below the bar is not covered by it, so a widget above its top is just
    // scrolled out of view and is left alone.
    if (overlap <= 0 || areaTop >= barBot)
        return;
    QScrollBar* bar = area->verticalScrollBar();
    // Lowering the scroll value moves the content down, so 200 becomes 170 for an overlap of 30.
    // Near the start of the content the clamp stops at the minimum.
    bar->setValue(std::clamp(bar->value() - int(std::round(overlap)), bar->minimum(), bar->maximum()));
}

} // namespace vantor_ui
