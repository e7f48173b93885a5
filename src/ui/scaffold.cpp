/*
 * Builds the frame around an app page: a bar with back button, title and actions, the page body,
 * and a search that sits either docked at the foot or as a layer over the bar. The setters store
 * what the page wants in m_args and queue a rebuild; rebuildBar then makes a new bar from that
 * state, and a new frame only when the form of the page has changed. Opening or leaving the bar
 * search changes the query in m_state and starts m_motion, whose ticks fade the controls under the
 * layer and whose end queues another rebuild. Bar widgets are therefore short-lived, and handlers
 * reach the scaffold through guarded pointers rather than holding on to buttons. One
 * application-wide key filter sends Ctrl+F to the scaffold in front.
 */
#include "ui/scaffold.h"

#include "ui/bar_search_layer.h"
#include "ui/page_activity_scope.h"
#include "ui/search_motion.h"
#include "ui/shell_glyphs.h"
#include "l10n/app_localizations.h"
#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/controls/input.h"
#include "vantor_ui/controls/scaffold.h"
#include "vantor_ui/controls/text_field.h"
#include "vantor_ui/controls/tonal_button.h"
#include "vantor_ui/glyphs/glyph_icon.h"
#include "vantor_ui/glyphs/glyph_shapes.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/lists/opacity_effect.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/routes/pop_scope.h"
#include "vantor_ui/routes/popup.h"
#include "vantor_ui/routes/popup_menu.h"
#include "vantor_ui/runtime/animation_controller.h"
#include "vantor_ui/runtime/motion_policy.h"
#include "vantor_ui/shapes/app_shape.h"
#include "vantor_ui/surfaces/null_status.h"
#include "vantor_ui/surfaces/press_surface.h"
#include "vantor_ui/surfaces/text_label.h"
#include "vantor_ui/theme/page_scopes.h"
#include "vantor_ui/theme/view_scope.h"
#include "vantor_ui/runtime/smooth_painter.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <map>
#include <set>

namespace kolven::ui {

using vantor_ui::Glyph;
using vantor_ui::GlyphRole;
using V = vantor_ui::GlyphVertex;

namespace {

// A fixed gap between bar controls.
class ScaffoldGap final : public QWidget {
public:
    // Presses in the gap go to whatever lies beneath it, as if the gap were not there.
    explicit ScaffoldGap(double width) : m_width(width) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    QSize sizeHint() const override { return QSize(int(m_width), 1); }

private:
    double m_width;
};

// Opacity on a live child; the effect goes once fully shown so rest frames add no layer.
void setScaffoldOpacity(QWidget* w, double opacity)
{
    // Null is accepted because the bar may have no back button, title or search button to fade.
    // Values from 0.999 up are rounded to exactly 1.0, so an animation ending at 0.9995 still
    // counts as fully shown.
    if (w)
        vantor_ui::setOpacityEffect(w, opacity >= 0.999 ? 1.0 : opacity);
}

// Every live scaffold with a search, so Ctrl+F reaches the frontmost one.
std::set<Scaffold*>& searchableScaffolds()
{
    // Holds plain pointers without owning them: the constructor and setSearchState insert, while
    // the destructor and a removed search state erase. An entry left behind by a destroyed
    // scaffold would be dereferenced at the next Ctrl+F.
    static std::set<Scaffold*> all;
    return all;
}

bool isSearchShortcut(const QKeyEvent* e)
{
    // Command on macOS arrives as Qt's control modifier; keypad state is ignored.
    const auto mods = e->modifiers() & ~Qt::KeypadModifier;
    // The modifiers must equal Control exactly, so Ctrl+Shift+F does not match and stays free for
    // other uses.
    return e->key() == Qt::Key_F && mods == Qt::ControlModifier;
}

// Routes Ctrl+F to the one frontmost searchable scaffold; other keys pass.
class SearchShortcutFilter final : public QObject {
public:
    // Can be called for each searchable scaffold, since the static pointer lets only the first
    // call install anything. Without an application object it does nothing, and a later call tries
    // again.
    static void ensureInstalled()
    {
        static SearchShortcutFilter* filter = nullptr;
        if (!filter && qApp) {
            filter = new SearchShortcutFilter(qApp);
            qApp->installEventFilter(filter);
        }
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Qt offers a key as ShortcutOverride before it looks for a matching shortcut, and sends
        // it as an ordinary KeyPress if that offer is accepted. Both events are needed here: the
        // first to claim the key, the second to act on it.
        if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (!isSearchShortcut(key))
            return false;
        // A key event travels up from the focus widget; once handled it stops.
        for (Scaffold* s : std::vector<Scaffold*>(searchableScaffolds().begin(), searchableScaffolds().end())) {
            // The set is ordered by address, which says nothing about which page is in front, so
            // each entry is asked. The first frontmost one settles the matter: if it can't take
            // the key, the key goes on to the application.
            if (!s->isFrontmost())
                continue;
            if (event->type() == QEvent::ShortcutOverride) {
                // Claim the key from shortcuts; the press that follows opens the search.
                if (!s->canTakeSearchShortcut())
                    return false;
                // Accepting alone marks the claim; returning true also keeps widgets from seeing
                // the offer and changing the answer.
                event->accept();
                return true;
            }
            return s->handleSearchShortcut();
        }
        return false;
    }

private:
    using QObject::QObject;
};

} // namespace

// The search field docked at the foot of a sheet or a pushed mobile page: the field, and a Cancel
// button that grows in beside it while the field is active (focused or holding text).
class DockedSearch final : public vantor_ui::KitWidget {
public:
    // Built inside the scaffold, so its field reads the scopes the page stands under.
    DockedSearch(Scaffold& scaffold, std::function<void(const QString&)> onSearch, QWidget* parent)
        : KitWidget(parent)
        , m_scaffold(scaffold)
        , m_value(std::make_unique<vantor_ui::AnimationController>(vantor_ui::Duration(450'000)))
    {
        vantor_ui::TonalButtonTheme::install(this, vantor_ui::TonalButtonSize::docked);
        vantor_ui::SearchField::Args args;
        // The field edits the scaffold's own controller, so the typed text outlives this widget
        // when the frame is rebuilt.
        args.controller = scaffold.searchController();
        args.glyph = &vantor_ui::Glyphs::search();
        args.height = 48;
        args.onChanged = std::move(onSearch);
        m_field = new vantor_ui::SearchField(args, this);
        m_cancel = new vantor_ui::IconButton({.glyph = &vantor_ui::Glyphs::cross(),
                                              .onPressed =
                                                  [this] {
                                                      // Text and focus both have to go, because active()
                                                      // holds as long as either remains. The refresh at
                                                      // the end costs nothing if a signal has already run
                                                      // one, since the animation starts only when the
                                                      // state flips.
                                                      m_scaffold.searchController()->clear();
                                                      if (auto* editor = m_field->field()->editor())
                                                          editor->clearFocus();
                                                      refresh();
                                                  },
                                              .tooltip = l10n::currentAppLocalizations().cancel()},
                                             this);
        // Pressing Cancel must not pull the focus out of the editor by itself; the handler above
        // gives it up after the text is cleared.
        m_cancel->setFocusPolicy(Qt::NoFocus);
        connect(m_value.get(), &vantor_ui::Animation::valueChanged, this, [this] { relayout(); });
        connect(m_field->field(), &vantor_ui::TextField::focusChanged, this, [this](bool) { refresh(); });
        connect(scaffold.searchController(), &vantor_ui::TextEditingController::changed, this, [this] { refresh(); });
        // The field takes the top 48 and the remaining 16 stay free below it as a margin to the
        // page's edge.
        setFixedHeight(int(48 + 16));
        refresh();
    }
    [[nodiscard]] vantor_ui::SearchField* field() const { return m_field; }
    [[nodiscard]] bool active() const
    {
        auto* editor = m_field->field()->editor();
        // Text keeps the field active after the focus has left, so Cancel stays on hand to clear a
        // search that is still filtering.
        return (editor && editor->hasFocus()) || !m_scaffold.searchController()->text().isEmpty();
    }
    QSize sizeHint() const override { return QSize(320, 64); }

protected:
    void resizeEvent(QResizeEvent*) override { relayout(); }
    void paintEvent(QPaintEvent*) override
    {
        // Paints the pill behind the field, which moves with fieldBox. The shadow is the same
        // shape drawn 2 lower and comes first, so the fill covers all of it but a thin edge at the
        // bottom.
        vantor_ui::SmoothPainter p(this);
        const auto s = scheme();
        const QRectF pill = fieldBox();
        const auto level = s.isDark() ? vantor_ui::SurfaceLevel::block : vantor_ui::SurfaceLevel::card;
        const auto capsule = vantor_ui::AppShape::all(1000);
        capsule.fill(p, pill.translated(0, 2), s.shadow.withAlpha(0.08).toQColor());
        capsule.fill(p, pill, vantor_ui::colorOf(level, s).toQColor());
    }

private:
    // The field has margins of 16 and gives up 60 at its end as Cancel grows in. At a width of 400
    // it is 368 wide at rest and 308 when active, ending at 324; Cancel then starts at 336, which
    // leaves 12 between them. Right to left, the same box is measured from the right edge. Values
    // below zero are cut off, so an undershooting curve can't widen the field past its margins.
    [[nodiscard]] QRectF fieldBox() const
    {
        const double v = std::max(0.0, m_value->value());
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const double w = std::max(0.0, width() - 32 - v * 60);
        return QRectF(rtl ? width() - 16 - w : 16, 0, w, 48);
    }
    // Called for every focus and text change. The animation starts only when active() flips, since
    // restarting it at each typed letter would keep it from settling.
    void refresh()
    {
        const bool a = active();
        if (a != m_active) {
            m_active = a;
            m_value->animateTo(a ? 1.0 : 0.0, vantor_ui::Duration(450'000), searchCurve());
        }
        relayout();
    }
    // Places both controls for the current animation value. It runs on each animation tick and on
    // each resize, so nothing here may depend on the previous position.
    void relayout()
    {
        const double v = m_value->value();
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        m_field->setGeometry(fieldBox().toRect());
        // Cancel scales about its start-centre and slides in from 24 toward the end.
        const double scale = std::max(0.0, v);
        const double size = 48 * scale;
        // At 0 the button lies 24 beyond its resting place and at 1 it has arrived: with a width
        // of 400, left to right, its start moves from 360 to 336.
        const double shift = 24 * (1 - v);
        const double start = rtl ? 16 + 48 - shift : width() - 16 - 48 + shift;
        const QRectF box = rtl ? QRectF(start - size, 24 - size / 2, size, size) : QRectF(start, 24 - size / 2, size, size);
        m_cancel->setGeometry(box.toRect());
        // Below one pixel the button is hidden, which also covers the resting state, where its
        // size is 0.
        m_cancel->setVisible(size >= 1);
        // This follows the target state and not the animation, so a Cancel that is already on its
        // way out takes no second press.
        m_cancel->setAttribute(Qt::WA_TransparentForMouseEvents, !m_active);
        // The button stays invisible for the first half of the motion, is half shown at 0.7 and
        // fully shown from 0.9 on.
        setScaffoldOpacity(m_cancel, std::clamp((v - 0.5) / 0.4, 0.0, 1.0));
        update();
    }

    // A plain reference, so this widget must be gone before the scaffold's controller is; the
    // scaffold's destructor deletes the frame early for that reason.
    Scaffold& m_scaffold;
    vantor_ui::SearchField* m_field = nullptr;
    vantor_ui::IconButton* m_cancel = nullptr;
    std::unique_ptr<vantor_ui::AnimationController> m_value;
    // The state the animation was last sent towards, which refresh compares with active().
    bool m_active = false;
};

// An arrow to the left: a shaft from x 19 to 5 and a head whose tip is at (5, 12). Button data
// keeps the glyph's address, so this and the glyphs below are function statics that stay put for
// the whole run.
const Glyph& scaffoldBackGlyph()
{
    static const Glyph g(QStringLiteral("scaffold_back"),
                         {std::make_shared<vantor_ui::GlyphPolyline>(GlyphRole::body, std::vector<V>{V{5, 12}, V{19, 12}}),
                          std::make_shared<vantor_ui::GlyphPolyline>(
                              GlyphRole::body, std::vector<V>{V{11.5, 5.5}, V{5, 12, 0.4}, V{11.5, 18.5}})});
    return g;
}

// Three lines from the same left edge, 16, 11 and 6 long, like a list sorted by length.
const Glyph& scaffoldSortGlyph()
{
    static const Glyph g(QStringLiteral("scaffold_sort"),
                         {std::make_shared<vantor_ui::GlyphPolyline>(GlyphRole::body, std::vector<V>{V{4, 7}, V{20, 7}}),
                          std::make_shared<vantor_ui::GlyphPolyline>(GlyphRole::body, std::vector<V>{V{4, 12}, V{15, 12}}),
                          std::make_shared<vantor_ui::GlyphPolyline>(GlyphRole::body, std::vector<V>{V{4, 17}, V{10, 17}})});
    return g;
}

// Three filled dots in a column, 7.8 apart around the middle at (12, 12).
const Glyph& scaffoldMoreGlyph()
{
    static const Glyph g(QStringLiteral("scaffold_more"),
                         {std::make_shared<vantor_ui::GlyphCircle>(GlyphRole::body, 12, 4.2, 1.65, true),
                          std::make_shared<vantor_ui::GlyphCircle>(GlyphRole::body, 12, 12, 1.65, true),
                          std::make_shared<vantor_ui::GlyphCircle>(GlyphRole::body, 12, 19.8, 1.65, true)});
    return g;
}

// The order matters: foldBarActions keeps entries from the front, so select all moves into the
// menu before delete does. The tooltips are read in the current language at the time of the call.
std::vector<IconButtonData> selectionBarActions(std::function<void()> deleteSelected, std::function<void()> selectAll)
{
    const auto l10n = l10n::currentAppLocalizations();
    return {{.glyph = &deleteGlyph(), .onPressed = std::move(deleteSelected), .tooltip = l10n.delete_()},
            {.glyph = &vantor_ui::Glyphs::selectAll(), .onPressed = std::move(selectAll), .tooltip = l10n.selectAll()}};
}

// Splits a page's actions between the bar and its overflow menu. The primary action goes first and
// so is the last to be folded, and the confirmation stays in the bar whatever the count. The
// page's own menu items keep their order and follow the folded actions.
FoldedBarActions foldBarActions(bool oneSlotTaken, const std::vector<IconButtonData>& actions, int reservedSlots,
                                const std::optional<IconButtonData>& primary,
                                const std::optional<IconButtonData>& confirmation,
                                const std::vector<vantor_ui::PopupMenuItemRef>& menuItems)
{
    std::vector<IconButtonData> list;
    if (primary)
        list.push_back(*primary);
    list.insert(list.end(), actions.begin(), actions.end());
    // Slots that the list itself can't use. An open search button, for instance, is passed as
    // oneSlotTaken and not as an action, so it can't end up in the menu.
    const int taken = reservedSlots + (oneSlotTaken ? 1 : 0) + (confirmation ? 1 : 0);
    FoldedBarActions out;
    // A menu that is already needed costs a slot for its button. If everything fits, nothing is
    // folded and the menu holds just the page's own items.
    if (int(list.size()) + taken + (menuItems.empty() ? 0 : 1) <= Scaffold::kMaxBarActions) {
        out.menu = menuItems;
        out.bar = std::move(list);
        if (confirmation)
            out.bar.push_back(*confirmation);
        return out;
    }
    // Two slots remain beside the menu button, less those already taken. With a search button, a
    // primary action and three actions that don't all fit, taken is 1 and keep is 1: the primary
    // stays and the three actions go into the menu. With a confirmation as well, keep is 0 and the
    // primary is folded too.
    const std::size_t keep = std::size_t(std::max(0, 2 - taken));
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i < keep) {
            out.bar.push_back(list[i]);
            continue;
        }
        const auto& a = list[i];
        vantor_ui::PopupMenuItem item;
        // The tooltip becomes the menu label, so an action that may be folded needs one to be
        // readable there.
        item.label = a.tooltip;
        item.glyph = a.glyph;
        item.checked = a.isSelected;
        // A loading action stays listed but gets no handler, matching makeBarButton, which strips
        // it from a loading button.
        if (!a.isLoading)
            item.onPressed = a.onPressed;
        out.menu.push_back(vantor_ui::PopupMenuItem::make(std::move(item)));
    }
    if (confirmation)
        out.bar.push_back(*confirmation);
    out.menu.insert(out.menu.end(), menuItems.begin(), menuItems.end());
    return out;
}

namespace {

// The quieter colour of the scheme the chevron is painted in.
class TitleMenuChevron final : public vantor_ui::GlyphIcon {
public:
    using GlyphIcon::GlyphIcon;

protected:
    void paintEvent(QPaintEvent* e) override
    {
        // Set on each paint, so the chevron follows a change of colour scheme without listening
        // for one.
        setColor(scheme().onSurfaceVariant);
        GlyphIcon::paintEvent(e);
    }
};

// The title as a menu button: the text and a down chevron in a rounded press region; the menu
// opens over it, from its start.
QWidget* titleMenuButton(const QString& title, std::vector<vantor_ui::PopupMenuItemRef> items)
{
    // The first callback builds the button and is handed the function that opens the menu; the
    // second builds the menu itself. Title and items are captured by value, as both callbacks may
    // run after this function has returned.
    return new vantor_ui::PopupAnchor(
        [title](std::function<void()> open) -> QWidget* {
            auto* content = new QWidget;
            auto* row = new QHBoxLayout(content);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(4);
            // The bar gives this label its title style.
            auto* text = new vantor_ui::TextLabel(title, vantor_ui::TextStyle{}, content);
            text->setObjectName(vantor_ui::AppBar::kTitleTextName);
            text->setMaxLines(1);
            // Only the text stretches, so a long title gives way while the chevron keeps its size.
            row->addWidget(text, 1);
            auto* chevron = new TitleMenuChevron(vantor_ui::Glyphs::chevronDown(), content);
            chevron->setIconSize(20);
            row->addWidget(chevron, 0, Qt::AlignVCenter);
            vantor_ui::PressSurface::Args surface;
            // Fully transparent, so at rest just the text and chevron show on the bar.
            surface.color = vantor_ui::Color::fromArgb32(0x00000000);
            surface.shape = vantor_ui::AppShape::all(8);
            surface.look = vantor_ui::PressLook::ink;
            surface.onPressed = std::move(open);
            auto* button = new vantor_ui::PressSurface(std::move(surface), content);
            // The press surface has no text of its own for a screen reader, so it carries the
            // title.
            button->setAccessibleName(title);
            return button;
        },
        [items](QWidget*) -> QWidget* { return new vantor_ui::PopupMenu(items); },
        vantor_ui::PopupPlacement::overAnchorStart, true);
}

} // namespace

// Takes over the page description and builds a first bar at once, so appBar() works as soon as the
// scaffold exists. Route and sheet are not known yet at this point; showEvent queues a second
// build for that. The two functions given to m_rebuild are the work itself and the way to postpone
// it to a later turn of the event loop.
Scaffold::Scaffold(Args args, QWidget* parent)
    : KitWidget(parent)
    , m_args(std::move(args))
    , m_searchController(std::make_unique<vantor_ui::TextEditingController>())
    , m_motion(std::make_unique<SearchMotion>())
    , m_state(m_args.searchState)
    , m_rebuild([this] { rebuildBar(); },
                [this](std::function<void()> run) { QMetaObject::invokeMethod(this, std::move(run), Qt::QueuedConnection); })
{
    setAccessibleName(m_args.title);
    // A page starts outside its search, even if the state it was given carries a query.
    if (m_state)
        m_state->query.reset();
    // Gives the body an owner until the frame built below takes it.
    if (m_args.body)
        m_args.body->setParent(this);
    // On each tick the layer moves first, then the controls beneath it are faded to match the same
    // frame of the motion.
    connect(&m_motion->controller(), &vantor_ui::Animation::valueChanged, this, [this] {
        if (m_layer)
            m_layer->sync();
        applyUnderSearch();
    });
    connect(&m_motion->controller(), &vantor_ui::Animation::statusChanged, this, [this] { motionStatusChanged(); });
    if (m_args.searchState) {
        searchableScaffolds().insert(this);
        SearchShortcutFilter::ensureInstalled();
    }
    // Comes last because it reads the state set up above and may already create the search layer.
    rebuildBar();
}

Scaffold::Scaffold(QString title, QWidget* body, std::vector<IconButtonData> actions, QWidget* parent)
    : Scaffold(Args{.title = std::move(title), .body = body, .actions = std::move(actions)}, parent)
{
}

Scaffold::~Scaffold()
{
    // Erasing a pointer that isn't in the set does nothing, so scaffolds without a search need no
    // check.
    searchableScaffolds().erase(this);
    // The field and its listeners go before the controller and the motion they use.
    m_layer = nullptr;
    m_dockedSearch = nullptr;
    // Left to the base class, the children would be deleted only after this class's members, with
    // the text controller already destroyed under the field.
    delete m_frame;
    m_frame = nullptr;
}

// Null as long as no bar has been built or its content is something other than an AppBar, so
// callers have to check.
vantor_ui::AppBar* Scaffold::appBar() const
{
    return m_bar ? qobject_cast<vantor_ui::AppBar*>(m_bar->content()) : nullptr;
}

// Returns what form() worked out last and does not measure again.
bool Scaffold::compact()
{
    return m_compact;
}

// The docked field and the bar layer exclude each other, as rebuildBar makes the layer only when
// the search isn't docked. Null means the page has no search at the moment.
QWidget* Scaffold::searchField() const
{
    if (m_dockedSearch)
        return m_dockedSearch->field();
    return m_layer ? m_layer->field() : nullptr;
}

// True for a page that was pushed over another one; the first page of a navigator, or one outside
// any route, has nothing to go back to.
bool Scaffold::routeImpliesDismissal() const
{
    auto* route = vantor_ui::Route::of(this);
    return route && !route->isFirst();
}

// Decides how the page should look from its surroundings, and stores m_compact on the way. A
// caller that wants to notice a change of compactness must read the old value before calling.
Scaffold::Form Scaffold::form()
{
    // Without a view scope above, the width decides: 600 counts as mobile and 601 does not. A
    // width of 0 means the page has not been laid out, and is treated as not mobile.
    const auto surface = vantor_ui::ScaffoldSurface::of(this);
    const bool mobile = vantor_ui::ViewScope::ScopeType::nearestOf(this) ? vantor_ui::ViewScope::isMobileOf(this)
                                                                         : (width() > 0 && width() <= 600);
    m_compact = vantor_ui::isCompactBar(this, mobile);
    Form f;
    f.centredBar = surface.inSheet;
    f.inNonPageSheet = surface.inNonPageSheet;
    // The order of these tests is the rule. A sheet docks its search even if the page asked for
    // searchInBar; that wish and a non-page sheet come next and keep it in the bar; what remains
    // is docked on a mobile page that was pushed.
    if (!m_args.searchState)
        f.docked = false;
    else if (surface.inSheet)
        f.docked = true;
    else if (m_args.searchInBar || surface.inNonPageSheet)
        f.docked = false;
    else
        f.docked = mobile && routeImpliesDismissal();
    return f;
}

// Postpones the work, so a button's handler can ask for a rebuild without deleting the very button
// it is running in.
void Scaffold::scheduleRebuild()
{
    m_rebuild.request();
}

// Works on a copy, so the handler dropped while loading is still there in the caller's data for
// the next rebuild.
QWidget* Scaffold::makeBarButton(const IconButtonData& data, QWidget* icon)
{
    IconButtonData d = data;
    if (d.isLoading)
        d.onPressed = {};
    return new vantor_ui::AppBarActionButton(d, icon);
}

// Makes the visible bar match m_args, m_state, m_sortMode and m_settled. It goes from the outside
// in: the frame if needed, then the leading button, title and actions into a new AppBar, and last
// the search layer on top. Widgets of the previous bar are invalid afterwards, which is why the
// pointers to them are reset and filled again here.
void Scaffold::rebuildBar()
{
    m_rebuild.cancel(); // a direct rebuild answers the queued one too
    const Form f = form();
    const bool docked = f.docked;
    // A search either is docked or lives in the bar, and everything below about the layer and the
    // search button depends on this flag.
    const bool searchInBar = m_args.searchState && !docked;

    // The frame: rebuilt only when the sheet form or the docked search changes.
    const bool needFrame = !m_frame || m_bar->inSheet() != f.centredBar || (m_dockedSearch != nullptr) != docked;
    if (needFrame) {
        // Moving the body into the new frame hides it for a moment, which takes the focus off a
        // field in it (a form's first field, focused as its sheet opened): it goes back after.
        QPointer<QWidget> bodyFocus;
        // The window's own record of its focus widget is asked, which is kept even while the
        // window is inactive.
        if (QWidget* focus = window()->focusWidget(); focus && m_frame && m_args.body
                                                       && (focus == m_args.body || m_args.body->isAncestorOf(focus)))
            bodyFocus = focus;
        if (m_frame) {
            // The body is a child of the old frame and would be deleted with it, so it is moved
            // out first.
            if (m_args.body)
                m_args.body->setParent(this);
            delete m_frame;
            m_frame = nullptr;
            // Bar, layer and docked search stood inside the deleted frame, so none of these
            // pointers may be used again.
            m_bar = nullptr;
            m_layer = nullptr;
            m_dockedSearch = nullptr;
        }
        vantor_ui::VantorScaffold::Args a;
        m_bar = new vantor_ui::ScaffoldBar(
            {.inSheet = f.centredBar, .content = nullptr, .loading = m_args.isLoading, .backgroundColor = m_args.backgroundColor});
        a.bar = m_bar;
        a.body = m_args.body;
        a.backgroundColor = m_args.backgroundColor;
        a.sortMode = m_sortMode;
        if (docked) {
            // The callback looks up m_state when text arrives, so a state replaced through
            // setSearchState takes effect without a new field.
            QPointer<Scaffold> self(this);
            m_dockedSearch = new DockedSearch(*this, [self](const QString& text) {
                if (self && self->m_state && self->m_state->onSearch)
                    self->m_state->onSearch(text);
            }, this);
            a.bottomBar = m_dockedSearch;
        }
        m_frame = new vantor_ui::VantorScaffold(a, this);
        // No layout manages the frame: it gets its size here and afterwards in resizeEvent.
        m_frame->setGeometry(rect());
        // A child created after its parent became visible stays hidden until it is shown
        // explicitly.
        m_frame->show();
        // Lets eventFilter keep the search layer aligned when the bar resizes or lays itself out
        // anew.
        m_bar->installEventFilter(this);
        if (bodyFocus && bodyFocus->isVisible() && bodyFocus->isEnabled())
            bodyFocus->setFocus(Qt::OtherFocusReason);
    }
    m_frame->setSortMode(m_sortMode);

    const auto l10n = l10n::currentAppLocalizations();
    // Settled means the opening motion has ended. Until then the covered controls are still built,
    // because the motion fades them.
    const bool settled = searchInBar && m_settled;
    // On a compact bar the open search replaces title and back button too; on a wide one they stay
    // beside the field.
    const bool hidesAll = settled && m_compact;

    vantor_ui::AppBar::Args bar;
    bar.toolbarHeight = f.centredBar ? vantor_ui::BarMetrics::kSheetBarHeight : vantor_ui::BarMetrics::kPageBarHeight;
    bar.centerTitle = f.centredBar;
    bar.presence = true;

    // Leading: back on a pushed page, nothing on a first page.
    m_leading = nullptr;
    if (!hidesAll && routeImpliesDismissal()) {
        auto* holder = new QWidget;
        vantor_ui::TonalButtonTheme::install(holder, vantor_ui::TonalButtonSize::bar);
        auto* l = new QHBoxLayout(holder);
        l->setContentsMargins(0, 0, 0, 0);
        QPointer<Scaffold> self(this);
        auto* back = new vantor_ui::IconButton({.glyph = &scaffoldBackGlyph(),
                                                .onPressed =
                                                    [self] {
                                                        if (!self)
                                                            return;
                                                        // The navigator is looked up at the press, and a
                                                        // scaffold outside any navigator ignores it.
                                                        if (auto* nav = vantor_ui::Navigator::maybeOf(self))
                                                            nav->maybePop();
                                                    },
                                                .tooltip = l10n.back()});
        // A glyph alone names nothing to a reader: the tooltip does.
        back->setAccessibleName(l10n.back());
        l->addWidget(back);
        // Only ever hidden here: showing it before the bar takes it would open it as a window
        // of its own, which takes the activation (and so the keyboard) from the application's.
        if (m_sortMode)
            holder->hide();
        bar.leading = holder;
        bar.titleSpacing = 0;
        m_leading = holder;
    }
    if (!hidesAll) {
        bar.titleText = m_args.title;
        // A title widget supplied by the page wins over a title menu, and with neither of them the
        // bar falls back to the plain text set above.
        bar.title = m_args.titleWidget ? m_args.titleWidget
                    : m_args.titleMenuItems.empty() ? nullptr
                                                    : titleMenuButton(m_args.title, m_args.titleMenuItems);
    } else if (m_args.titleWidget) {
        // Kept out of the bar that is about to go.
        m_args.titleWidget->hide();
        m_args.titleWidget->setParent(this);
    }
    // Beside a leading button the title starts at the button's box and keeps its room at the end
    // only, so a long title (ru "Системные настройки" in a side sheet) has all the bar can give.
    if (bar.leading && !f.centredBar)
        bar.titleEndPadding = m_compact ? 16 : 20;

    // Actions.
    std::vector<QWidget*> controls;
    // These refer to controls of the bar being replaced. Without clearing, m_otherActions would
    // grow with each rebuild.
    m_searchSwell = nullptr;
    m_searchLead = nullptr;
    m_otherActions.clear();
    m_menu.clear();
    QPointer<Scaffold> self(this);
    // There are three cases: sort mode shows just the selected sort button, a bar without a
    // settled search shows all its actions, and a settled search shows none, since the layer
    // covers their place.
    if (m_sortMode) {
        if (m_args.sortable) {
            controls.push_back(makeBarButton({.glyph = &scaffoldSortGlyph(),
                                              .onPressed = [self] { if (self) self->toggleSorting(); },
                                              .tooltip = l10n.sort(),
                                              .isSelected = true}));
        }
    } else if (!settled) {
        std::optional<IconButtonData> searchAction;
        if (searchInBar)
            searchAction = IconButtonData{.glyph = &vantor_ui::Glyphs::search(),
                                          .onPressed = [self] { if (self) self->openSearch(); },
                                          .tooltip = l10n.search()};
        std::vector<IconButtonData> barActions;
        if (m_args.sortable)
            barActions.push_back({.glyph = &scaffoldSortGlyph(),
                                  .onPressed = [self] { if (self) self->toggleSorting(); },
                                  .tooltip = l10n.sort(),
                                  .isSelected = false});
        // Sorting stands before the page's actions and is therefore folded later than they are.
        barActions.insert(barActions.end(), m_args.actions.begin(), m_args.actions.end());
        auto folded = foldBarActions(searchAction.has_value(), barActions, 0, m_args.primaryAction,
                                     m_args.confirmationAction, m_args.menuItems);
        m_menu = folded.menu;
        std::vector<IconButtonData> row;
        if (searchAction)
            row.push_back(*searchAction);
        row.insert(row.end(), folded.bar.begin(), folded.bar.end());
        std::size_t first = 0;
        // Joins the first two buttons into one tonal group. With search, sort and one more action
        // in the row, search and sort form the group, and the loop below starts at index 2 with
        // the third.
        if (m_args.groupLeadingActions && row.size() > 1) {
            std::vector<QWidget*> pair{makeBarButton(row[0]), makeBarButton(row[1])};
            if (searchAction)
                m_searchLead = pair[0];
            else
                m_otherActions.emplace_back(pair[0]);
            // With a search in the group, the whole group fades as m_searchSwell. Listing its
            // second button here as well would apply a second opacity on top of that.
            if (!searchAction)
                m_otherActions.emplace_back(pair[1]);
            auto* group = new vantor_ui::TonalButtonGroup(vantor_ui::TonalButtonSize::bar, pair);
            controls.push_back(group);
            if (searchAction)
                m_searchSwell = group;
            first = 2;
        }
        for (std::size_t i = first; i < row.size(); ++i) {
            QWidget* b = makeBarButton(row[i]);
            // The search button was put in front of the row, so only index 0 can be it.
            if (i == 0 && searchAction)
                m_searchSwell = b;
            else
                m_otherActions.emplace_back(b);
            controls.push_back(b);
        }
        if (!m_menu.empty()) {
            // Created without a handler first, because the handler needs a pointer to this very
            // button as its anchor; setData then adds it.
            auto* more = new vantor_ui::AppBarActionButton({.glyph = &scaffoldMoreGlyph(), .tooltip = l10n.more()});
            QPointer<QWidget> anchor(more);
            more->setData({.glyph = &scaffoldMoreGlyph(),
                           .onPressed =
                               [self, anchor] {
                                   if (!self || !anchor)
                                       return;
                                   // The menu opens from the button's lower right corner and reads
                                   // m_menu at the press, not a copy from build time.
                                   vantor_ui::showPopupMenuAt(anchor, QPointF(anchor->width(), anchor->height()),
                                                              self->m_menu);
                               },
                           .tooltip = l10n.more()});
            m_otherActions.emplace_back(more);
            controls.push_back(more);
        }
    }
    // The factory is called again for each such bar, since the widget it made last time went with
    // the old one. It may return null to leave the place empty.
    if (!m_sortMode && !settled && m_args.barWidget)
        if (QWidget* w = m_args.barWidget())
            controls.insert(controls.begin(), w);
    std::vector<QWidget*> actions;
    // Gaps stand between controls and not around them: three controls give five entries, and the
    // edge gap after the last makes six. barControls filters both kinds of gap out again.
    for (std::size_t i = 0; i < controls.size(); ++i) {
        if (i > 0)
            actions.push_back(new ScaffoldGap(8));
        actions.push_back(controls[i]);
    }
    if (!controls.empty())
        actions.push_back(new vantor_ui::ActionEdgeGap);
    bar.actions = std::move(actions);
    auto* appBar = new vantor_ui::AppBar(bar, m_bar);
    vantor_ui::TonalButtonTheme::install(appBar, vantor_ui::TonalButtonSize::bar);
    // A kit button destroyed while focused repaints itself half-destroyed: move focus off first.
    // The title widget moves into the new bar, so its focus stays.
    if (QWidget* old = m_bar->content(); old && QApplication::focusWidget() && old->isAncestorOf(QApplication::focusWidget()) &&
        !(m_args.titleWidget && m_args.titleWidget->isAncestorOf(QApplication::focusWidget())))
        QApplication::focusWidget()->clearFocus();
    m_bar->setContent(appBar);
    // Taken from the new bar, so that applyUnderSearch fades the title now on screen.
    m_titleWidget = appBar->titleWidget();
    if (m_args.titleWidget && !hidesAll)
        m_args.titleWidget->show();

    // The search layer over the bar, with Cancel in compact bars and the search's own actions.
    if (m_layer && (!searchInBar || m_layer->hasCancel() != m_compact || (m_layerStale && !isSearching()))) {
        // Compactness decides Cancel and the field's width: a new layer for the new bar.
        delete m_layer;
        m_layer = nullptr;
    }
    if (searchInBar && !m_layer) {
        // Cancel exists only on a compact bar and counts there as a taken slot, leaving less room
        // for the search's own actions.
        auto folded = foldBarActions(m_compact, m_args.searchActions, 0);
        std::vector<QWidget*> flanks;
        for (const auto& a : folded.bar)
            flanks.push_back(makeBarButton(a));
        QWidget* cancel = nullptr;
        if (m_compact)
            cancel = makeBarButton({.glyph = &vantor_ui::Glyphs::cross(),
                                    .onPressed = [self] { if (self) self->exitAppBarLayer(); },
                                    .tooltip = l10n.cancel()});
        // The layer's parent is the outer bar and not the AppBar, so an open search and its focus
        // survive when the AppBar below is replaced.
        m_layer = new BarSearchLayer(*this, std::move(flanks), cancel, m_bar);
        m_layerStale = false;
        // Belongs to this one field, so each new layer has to be connected again.
        connect(m_layer->field()->field(), &vantor_ui::TextField::focusChanged, this,
                [this](bool focused) { focusChanged(focused); });
    }
    if (m_layer) {
        m_layer->setGeometry(appBar->geometry());
        m_layer->sync();
    }
    // The new controls start fully visible. In the middle of a search they would flash up under
    // the layer if the current opacities weren't applied right away.
    applyUnderSearch();
    updateBackLayer();
}

std::vector<QWidget*> Scaffold::barControls() const
{
    std::vector<QWidget*> out;
    auto* bar = appBar();
    if (!bar)
        return out;
    for (QWidget* w : bar->actionWidgets()) {
        // ScaffoldGap is declared without Q_OBJECT, which qobject_cast requires, hence the
        // dynamic_cast.
        if (dynamic_cast<ScaffoldGap*>(w) || qobject_cast<vantor_ui::ActionEdgeGap*>(w))
            continue;
        out.push_back(w);
    }
    return out;
}

bool Scaffold::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_bar && m_layer && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
        if (appBar()) {
            // Queued, so the bar has finished its own layout before the geometry is read. With the
            // layer as context the call is dropped if the layer is deleted first, and the AppBar
            // is looked up again because it may have been replaced meanwhile.
            QMetaObject::invokeMethod(m_layer, [this] {
                if (m_layer && appBar()) {
                    m_layer->setGeometry(appBar()->geometry());
                    m_layer->sync();
                }
            }, Qt::QueuedConnection);
        }
    }
    // The bar must still receive the event, so it is observed here and not consumed.
    return KitWidget::eventFilter(watched, event);
}

void Scaffold::resizeEvent(QResizeEvent*)
{
    if (m_frame)
        m_frame->setGeometry(rect());
    // Has to be read before form(), which overwrites m_compact.
    const bool wasCompact = m_compact;
    const Form f = form();
    if (wasCompact != m_compact || (m_dockedSearch != nullptr) != f.docked || (m_bar && m_bar->inSheet() != f.centredBar))
        scheduleRebuild();
    // Moves the layer at once, without waiting for a rebuild that may not be needed.
    if (m_layer && appBar())
        m_layer->setGeometry(appBar()->geometry());
}

void Scaffold::showEvent(QShowEvent* e)
{
    KitWidget::showEvent(e);
    // The route and the sheet around the page are known once it is placed.
    scheduleRebuild();
}

// Gives the widget's box in the AppBar's coordinates. There is no result for null, for a widget
// without a size, or for one that isn't inside the current bar, such as a leftover of a replaced
// one.
std::optional<QRectF> Scaffold::measureInBar(const QWidget* w) const
{
    auto* bar = appBar();
    if (!w || !bar || w->width() <= 0 || w->height() <= 0 || !bar->isAncestorOf(w))
        return std::nullopt;
    return QRectF(QRectF(w->mapTo(bar, QPoint(0, 0)), QSizeF(w->size())));
}

// Records where the search grows from and returns to. The search button or its group is required;
// the search button within a group and the back button are added if they can be measured.
std::optional<SearchOrigin> Scaffold::measureOrigin() const
{
    const auto first = measureInBar(m_searchSwell);
    if (!first)
        return std::nullopt;
    return SearchOrigin::of(*first, measureInBar(m_searchLead), measureInBar(m_leading));
}

// Does nothing for a docked search, which has no layer and is already on screen.
void Scaffold::openSearch()
{
    if (!m_state || !m_layer)
        return;
    // Measured before anything moves, while the search button still stands in the bar.
    m_origin = measureOrigin();
    // An open search starts with an empty query, while a closed one has no query at all;
    // exitSearch puts that back.
    m_state = m_state->withQuery(QString());
    moveSearch(true);
    if (auto* editor = m_layer->field()->field()->editor())
        editor->setFocus(Qt::OtherFocusReason);
    updateBackLayer();
}

// Besides emptying the field, this tells the page directly to drop its filter.
void Scaffold::clearInput()
{
    m_searchController->clear();
    if (m_state && m_state->onSearch)
        m_state->onSearch(QString());
}

void Scaffold::exitSearch()
{
    if (!isSearching())
        return;
    // The field's place is taken while it is still open, as the closing motion changes it.
    if (m_origin && m_layer)
        m_origin = m_origin->withField(m_layer->pillRect());
    clearInput();
    // The query must go before the focus does. Losing the focus can lead through focusChanged back
    // into this method, and the check at the top ends that second call because the search no
    // longer counts as open.
    m_state = m_state->withQuery(std::nullopt);
    if (m_layer) {
        if (auto* editor = m_layer->field()->field()->editor())
            editor->clearFocus();
    }
    moveSearch(false);
    updateBackLayer();
    // The bar shows its search button again after the rebuild: measure where it went.
    QPointer<Scaffold> self(this);
    QMetaObject::invokeMethod(this, [self] {
        if (!self || !self->m_origin)
            return;
        // A rebuild still waiting is carried out now, as the search button may be absent from the
        // current bar and couldn't be measured.
        if (self->m_rebuild.isPending())
            self->rebuildBar();
        // A fresh measurement knows the buttons but not the field, so the rectangle saved at the
        // start is carried over.
        const QRectF field = self->m_origin->field.value_or(QRectF());
        if (auto fresh = self->measureOrigin())
            self->m_origin = fresh->withField(field);
    }, Qt::QueuedConnection);
}

// Shared by the Cancel button and the back layer, and ends whichever of the two modes is on.
void Scaffold::exitAppBarLayer()
{
    exitSearch();
    if (m_sortMode)
        toggleSorting();
}

// Expects m_state to hold the new query already, because isSearching() is read here and again when
// the motion ends.
void Scaffold::moveSearch(bool open)
{
    // Puts the covered controls back into the next bar, so there is something to fade in either
    // direction.
    m_settled = false;
    if (!vantor_ui::MotionPolicy::instance().animationsEnabled()) {
        // Without animation there is no motion to wait for, so the final state is set immediately.
        m_motion->jumpTo(open);
        m_settled = isSearching();
    } else {
        // A grouped or unmeasured origin uses group. A single button morphs on a wide bar; on a
        // compact one a square leading button gives pinch and its absence droplet.
        SearchReturn style = SearchReturn::group;
        if (m_origin && m_origin->single) {
            if (!m_compact)
                style = SearchReturn::morph;
            else
                style = m_origin->leadingSquare ? SearchReturn::pinch : SearchReturn::droplet;
        }
        m_motion->moveTo(open, style);
    }
    if (m_layer)
        m_layer->sync();
    scheduleRebuild();
}

void Scaffold::motionStatusChanged()
{
    const auto status = m_motion->controller().status();
    if (status != vantor_ui::AnimationStatus::completed && status != vantor_ui::AnimationStatus::dismissed)
        return;
    // After opening, m_settled is false while a search is on, so it flips and the bar is rebuilt
    // without the covered controls. After closing both are false and no rebuild is needed.
    if (m_settled == isSearching())
        return;
    m_settled = isSearching();
    scheduleRebuild();
}

void Scaffold::focusChanged(bool focused)
{
    // Leaving an empty search on a desktop bar closes it.
    if (!focused && !m_compact && m_searchController->text().isEmpty())
        exitSearch();
}

// Carries the current frame of the motion over to the controls under the layer. Called on every
// tick and after every rebuild, as new widgets know nothing of the motion.
void Scaffold::applyUnderSearch()
{
    if (!m_layer)
        return;
    const auto& f = m_motion->frame();
    setScaffoldOpacity(m_searchSwell, f.leadOpacity);
    for (auto& w : m_otherActions)
        setScaffoldOpacity(w, f.actionsOpacity);
    // A wide bar keeps its title and back button visible during a search, so their opacity is left
    // alone there.
    if (m_compact) {
        setScaffoldOpacity(m_titleWidget, f.titleOpacity);
        setScaffoldOpacity(m_leading, f.leadingOpacity);
    }
    // While a search is open the covered controls take no mouse presses, even where they still
    // show faintly; the same loops turn them back on once it is closed.
    const bool searching = isSearching();
    for (QWidget* w : {m_searchSwell.data(), m_titleWidget.data(), m_leading.data()}) {
        if (w)
            w->setAttribute(Qt::WA_TransparentForMouseEvents, searching);
    }
    for (auto& w : m_otherActions) {
        if (w)
            w->setAttribute(Qt::WA_TransparentForMouseEvents, searching);
    }
}

// Keeps a back handler in place as long as a search or the sort mode is on, so that going back
// ends that mode before it leaves the page. Repeated calls change nothing if the wish stays the
// same.
void Scaffold::updateBackLayer()
{
    const bool want = isSearching() || m_sortMode;
    if (want && !m_backLayer) {
        QPointer<Scaffold> self(this);
        m_backLayer = new vantor_ui::BackLayerScope([self] {
            if (self)
                self->exitAppBarLayer();
        }, nullptr, this);
        // The scope has nothing to show, so it takes no room and covers no part of the page.
        m_backLayer->resize(0, 0);
    } else if (!want && m_backLayer) {
        // The back callback itself can lead here through exitAppBarLayer, so the scope can't be
        // deleted while its own call is still running.
        m_backLayer->deleteLater();
        m_backLayer = nullptr;
    }
}

void Scaffold::setSearchState(std::optional<AppBarSearchState> state)
{
    if (!state) {
        const bool had = m_args.searchState.has_value();
        m_args.searchState.reset();
        m_state.reset();
        searchableScaffolds().erase(this);
        if (had) {
            // Jumps without a motion, as the layer is going away; the queued rebuild removes it
            // together with the search button.
            m_motion->jumpTo(false);
            m_settled = false;
            scheduleRebuild();
        }
        return;
    }
    const bool had = m_args.searchState.has_value();
    // A search in progress keeps its query when the page hands in a new state. If there was a
    // search before, no rebuild follows, because the callbacks read m_state at the time they run.
    const std::optional<QString> query = m_state ? m_state->query : std::nullopt;
    m_args.searchState = state;
    m_state = state->withQuery(query);
    if (!had) {
        searchableScaffolds().insert(this);
        SearchShortcutFilter::ensureInstalled();
        scheduleRebuild();
    }
}

void Scaffold::setLoading(bool loading)
{
    // Passed straight to the existing bar, so no rebuild is needed; the stored value serves the
    // next frame.
    m_args.isLoading = loading;
    if (m_bar)
        m_bar->setLoading(loading);
}

void Scaffold::setTitle(const QString& title)
{
    if (title == m_args.title)
        return;
    m_args.title = title;
    setAccessibleName(title);
    scheduleRebuild();
}

void Scaffold::setActions(std::vector<IconButtonData> actions, std::optional<IconButtonData> confirmation)
{
    // Unchanged data returns early, so a page can call this on each update without its buttons
    // being recreated.
    if (actions == m_args.actions && confirmation == m_args.confirmationAction)
        return;
    m_args.actions = std::move(actions);
    m_args.confirmationAction = std::move(confirmation);
    scheduleRebuild();
}

void Scaffold::setBarWidget(std::function<QWidget*()> make)
{
    // Functions can't be compared, so only going from none to none is skipped; setting the same
    // factory again does cause a rebuild.
    if (!make && !m_args.barWidget)
        return;
    m_args.barWidget = std::move(make);
    scheduleRebuild();
}

// Replaces four parts of the bar in one step and leaves the confirmation as it is, which
// setActions controls.
void Scaffold::setBar(std::optional<IconButtonData> primary, std::vector<IconButtonData> actions,
                      std::vector<vantor_ui::PopupMenuItemRef> menuItems, std::vector<IconButtonData> searchActions)
{
    if (primary == m_args.primaryAction && actions == m_args.actions && menuItems == m_args.menuItems &&
        searchActions == m_args.searchActions)
        return;
    // Must be compared before m_args is overwritten below. The layer is only marked here:
    // rebuildBar holds on to it during a search, so that new search actions don't take away the
    // field being typed in.
    if (searchActions != m_args.searchActions && m_layer)
        m_layerStale = true;
    m_args.primaryAction = std::move(primary);
    m_args.actions = std::move(actions);
    m_args.menuItems = std::move(menuItems);
    m_args.searchActions = std::move(searchActions);
    scheduleRebuild();
}

void Scaffold::setSortable(bool sortable)
{
    if (sortable == m_args.sortable)
        return;
    m_args.sortable = sortable;
    // Sorting can't go on without its button, so the mode is ended through toggleSorting, which
    // queues the rebuild and informs listeners.
    if (!sortable && m_sortMode) {
        toggleSorting();
        return;
    }
    scheduleRebuild();
}

void Scaffold::toggleSorting()
{
    m_sortMode = !m_sortMode;
    updateBackLayer();
    scheduleRebuild();
    // Sent last, when mode and back layer are already updated. The bar itself still shows the old
    // state until the queued rebuild has run.
    emit sortModeChanged(m_sortMode);
}

// Visibility alone isn't enough, as a page may still count as visible with another route above it.
// The route must be the current one of its navigator, and the same must hold for the route that
// navigator stands in, and so on outwards. Without a route above, nothing can cover the page and
// the walk ends with true.
bool Scaffold::isFrontmost() const
{
    if (!isVisible() || !window() || !window()->isVisible())
        return false;
    if (!PageActivityScope::isActiveOf(const_cast<Scaffold*>(this)))
        return false;
    const QWidget* at = this;
    while (at) {
        auto* route = vantor_ui::Route::of(at);
        if (!route)
            return true;
        auto* nav = route->navigator();
        if (!nav || nav->currentRoute() != route)
            return false;
        at = nav;
    }
    return true;
}

// The last condition matters after a search state was just added: until the queued rebuild has run
// there is neither a layer nor a docked field to focus.
bool Scaffold::canTakeSearchShortcut() const
{
    return m_state && !m_sortMode && isFrontmost() && (m_layer || m_dockedSearch);
}

bool Scaffold::handleSearchShortcut()
{
    if (!canTakeSearchShortcut())
        return false;
    // With a field already on screen, the key focuses it and selects the text, so typing replaces
    // the old query.
    if (isSearching() || m_dockedSearch) {
        if (auto* field = qobject_cast<vantor_ui::SearchField*>(searchField())) {
            if (auto* editor = field->field()->editor())
                editor->setFocus(Qt::ShortcutFocusReason);
        }
        m_searchController->selectAll();
        return true;
    }
    openSearch();
    return true;
}

namespace {

// Illustrations are referenced by the empty state for its life: one per glyph, kept.
const vantor_ui::Illustration& emptyPageIllustration(const vantor_ui::Glyph& glyph)
{
    // Keyed by the glyph's address, so a glyph passed here has to outlive the program's use of it,
    // as the static ones do.
    static std::map<const vantor_ui::Glyph*, std::unique_ptr<vantor_ui::GlyphIllustration>> illustrations;
    // A first request inserts an empty entry that is filled right below; later pages with the same
    // glyph share that illustration.
    auto& entry = illustrations[&glyph];
    if (!entry)
        entry = std::make_unique<vantor_ui::GlyphIllustration>(glyph);
    return *entry;
}

} // namespace

// A scaffold without actions whose body is the empty state showing the given glyph.
EmptyPageFrame::EmptyPageFrame(QString title, const vantor_ui::Glyph& glyph, QWidget* parent)
    : Scaffold(std::move(title), new vantor_ui::NullStatus(emptyPageIllustration(glyph)), {}, parent)
{
}

} // namespace kolven::ui
