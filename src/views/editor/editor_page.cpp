/*
 * Runs a text editing page from opening to leaving. A loader is awaited in runOpen, its document
 * is parked in m_pending until the page has been shown, and showDocument then hands it to the
 * view. Changes of the title, the history and the controller all reach syncBarState, which
 * rebuilds the bar when one of its flags differs. Coroutines that return to the page wait through
 * m_scope and check it before touching members again. The view and its controllers work on the
 * history owned here, so it has to outlive them.
 */
#include "views/editor/editor_page.h"

#include "edrovin/edrovin_controller.h"
#include "edrovin/undo_redo_controller.h"
#include "edrovin/view/code_field.h"
#include "edrovin/view/edrovin.h"
#include "l10n/app_localizations.h"
#include "platform/reactive/provider_container.h"
#include "platform/runtime/error.h"
#include "platform/runtime/task.h"
#include "platform/velkar/rope_bridge.h"
#include "providers/global_state.h"
#include "providers/settings_state.h"
#include "ui/bar_bottom.h"
#include "ui/scaffold.h"
#include "vantor_ui/controls/text_field.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/routes/pop_scope.h"
#include "vantor_ui/theme/app_text_style.h"
#include "views/editor/editor_view.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace kolven::views::editor {

using vantor_ui::PopupMenuItem;

QCoro::Task<QString> EditorContent::readText() const
{
    // The locked pointer stays in the coroutine frame, so the controller lives until the read has
    // finished, even if the page goes during the wait.
    auto c = m_controller.lock();
    if (!c)
        throw runtime::Error(QStringLiteral("editor_gone"), QStringLiteral("The editor is closed"));
    co_return co_await c->readText();
}

QCoro::Task<QByteArray> EditorContent::readBytes() const
{
    auto c = m_controller.lock();
    if (!c)
        throw runtime::Error(QStringLiteral("editor_gone"), QStringLiteral("The editor is closed"));
    co_return co_await c->readBytes();
}

double editorFontPoints(models::EditorFontSize size)
{
    switch (size) {
    case models::EditorFontSize::standard: return 16;
    case models::EditorFontSize::large: return 18;
    case models::EditorFontSize::extraLarge: return 20;
    }
    // Reached only by a value outside the enumerators above, which then gets the standard size.
    return 16;
}

// Both strings are taken by value, so they live in the coroutine frame and the caller's may end
// before the task does.
QCoro::Task<edrovin::EdrovinDocument> openEditorFile(QString path, QString ifMissing)
{
    if (!QFile::exists(path))
        co_return co_await edrovin::EdrovinDocument::fromText(ifMissing);
    co_return co_await edrovin::EdrovinDocument::openFile(path);
}

// The initializers read m_args because args has already been moved from; m_args must therefore
// stay declared before m_readOnly and m_title. An explicit readOnly wins over the default: with a
// save action and readOnly set to true, the page is still read-only.
EditorPage::EditorPage(reactive::ProviderContainer& container, Args args, QWidget* parent)
    : KitWidget(parent), m_container(container), m_args(std::move(args)),
      m_readOnly(m_args.readOnly.value_or(!m_args.onSave)), m_undo(std::make_unique<edrovin::UndoRedoController>()),
      m_title(new vantor_ui::TextEditingController(m_args.title, this))
{
    setObjectName(QStringLiteral("EditorPage"));
    setFocusPolicy(Qt::StrongFocus);
    const l10n::AppLocalizations t = l10n::currentAppLocalizations();

    vantor_ui::TextField::Options o;
    o.controller = m_title;
    o.readOnly = !m_args.titleEditable;
    o.maxLength = kTitleMaxLength;
    vantor_ui::InputDecoration decoration;
    decoration.hintText = t.unnamed();
    decoration.border = vantor_ui::InputBorder::noBorder();
    decoration.enabledBorder = vantor_ui::InputBorder::noBorder();
    decoration.focusedBorder = vantor_ui::InputBorder::noBorder();
    decoration.counterText = QString();
    o.decoration = decoration;
    // The colour comes from the theme the field stands in, not the one at hand now.
    vantor_ui::TextStyle titleStyle = vantor_ui::textStyleOf(vantor_ui::AppTextStyle::title3, this);
    titleStyle.color.reset();
    o.style = titleStyle;
    if (!m_args.titleEditable)
        o.enableInteractiveSelection = false;
    m_titleField = new vantor_ui::TextField(o);
    m_titleField->setObjectName(QStringLiteral("EditorTitle"));
    m_titleField->setFocusPolicy(m_args.titleEditable ? Qt::StrongFocus : Qt::NoFocus);
    connect(m_title, &vantor_ui::TextEditingController::changed, this, [this] { syncBarState(); });

    m_view = new EditorView({.language = m_args.language,
                             .schema = m_args.schema,
                             .readOnly = m_readOnly,
                             .undo = m_undo.get(),
                             .onReady = [this] { handleReady(); }});
    connect(m_undo.get(), &edrovin::ChangeNotifier::changed, this, [this] { syncBarState(); });

    // The text area meets the floating bar: its own top inset keeps the first line clear of the
    // bar's scrim, and lines scrolled up fade under it.
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    ui::padToBarEdge(body, column);
    column->addWidget(m_view);

    ui::Scaffold::Args s;
    s.title = m_args.title;
    s.titleWidget = m_titleField;
    s.body = body;
    m_scaffold = new ui::Scaffold(std::move(s));
    // The guard's question can arrive when the page is already gone; it then lets the route leave
    // instead of reaching into a dead page.
    QPointer<EditorPage> self(this);
    m_guard = new vantor_ui::PopGuard(m_scaffold, [self](QWidget*) -> QCoro::Task<bool> {
        if (!self)
            co_return true;
        co_return co_await runtime::valueOr(self->mayLeave(), true);
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_guard);

    // The settings come first because rebuildBar reads m_fontSize and m_wrap for the menu's check
    // marks.
    followSettings();
    rebuildBar();

    // When this check fails the page stands without a document; open() makes the same check for
    // later calls.
    if (!editorNativeReady()())
        return;
    if (m_args.loadDocument)
        open(m_args.loadDocument);
    else if (m_args.initialText)
        openText(*m_args.initialText);
}

EditorPage::~EditorPage()
{
    // Deaf first: the view's end may still announce changes to a page that is going.
    m_undo->disconnect(this);
    if (auto* c = controller())
        c->disconnect(this);
    // The view and its controllers go before the history they share.
    delete m_guard;
    m_guard = nullptr;
    // At most one of these two holds a document: m_pending is filled only before the page settles,
    // m_shown only after.
    if (m_shown)
        m_shown->dispose();
    if (m_pending)
        m_pending->dispose();
    m_undo->dispose();
}

// Null while the view has no controller, so callers test the result before each use.
edrovin::EdrovinController* EditorPage::controller() const
{
    return m_view ? m_view->controller() : nullptr;
}

bool EditorPage::hasDocument() const
{
    return m_shown.has_value();
}

QString EditorPage::titleText() const
{
    return m_title->text();
}

QString EditorPage::text() const
{
    auto* c = controller();
    return c ? c->text() : QString();
}

EditorContent EditorPage::content() const
{
    return EditorContent(m_view->controllerRef());
}

// Applies the current settings once, then follows them. setFontSize and toggleLineWrap only write
// to the provider; it is this listener that changes the view and the menu's check marks.
void EditorPage::followSettings()
{
    const models::AppSettingProps& s = m_container.read(providers::appSettingProvider);
    m_fontSize = s.editorFontSize;
    m_wrap = s.editorLineWrap;
    m_view->setFontSize(editorFontPoints(m_fontSize));
    m_view->setLineWrap(m_wrap);
    m_container.listen(this, providers::appSettingProvider, [this](const models::AppSettingProps& a) {
        // Changes to other settings end here, without touching the view or rebuilding the bar.
        if (a.editorFontSize == m_fontSize && a.editorLineWrap == m_wrap)
            return;
        m_fontSize = a.editorFontSize;
        m_wrap = a.editorLineWrap;
        m_view->setFontSize(editorFontPoints(m_fontSize));
        m_view->setLineWrap(m_wrap);
        rebuildBar();
    });
}

// --- opening ---

void EditorPage::openText(const QString& text)
{
    // The text is captured by value because the loader runs after this call's reference may have
    // ended.
    open([text]() -> QCoro::Task<std::optional<edrovin::EdrovinDocument>> {
        co_return co_await edrovin::EdrovinDocument::fromText(text);
    });
}

void EditorPage::open(EditorDocumentLoader loader)
{
    if (!editorNativeReady()())
        return;
    // Each open takes the next number and runOpen compares it after the wait. If A opens as 1 and
    // B as 2, A's document is dropped whichever of them finishes first.
    const int generation = ++m_generation;
    (void)runOpen(std::move(loader), generation);
}

QCoro::Task<void> EditorPage::runOpen(EditorDocumentLoader loader, int generation)
{
    const runtime::ScopeRef scope = m_scope.ref();
    // Both levels must be filled before there is a document: the loader itself may answer none,
    // and the outer level stays empty until the guarded run delivers.
    std::optional<std::optional<edrovin::EdrovinDocument>> loaded;
    try {
        // The guarded runner logs a failure and shows it as the "Tip" alert.
        providers::SafeRunOptions alert;
        alert.silence = false;
        loaded = co_await scope.guard(providers::globalState().safeRun(loader, alert));
    } catch (const runtime::TaskDropped&) {
        // The page went meanwhile: a late failure is dropped.
        co_return;
    }
    // This test comes before the one for an empty result: an overtaken load that failed must not
    // remove a page that a newer open is filling. Its document, if there is one, has no other
    // owner and is disposed here.
    if (generation != m_generation) {
        if (loaded && *loaded)
            (*loaded)->dispose();
        co_return;
    }
    if (!loaded || !*loaded) {
        // Nothing to show: the page goes without a result.
        if (vantor_ui::Route* route = vantor_ui::Route::of(this))
            if (vantor_ui::Navigator* nav = route->navigator())
                nav->removeRoute(route);
        co_return;
    }
    if (m_settled) {
        showDocument(std::move(**loaded));
    } else {
        // Two opens may finish before the page settles; the newer document replaces the parked
        // one, which was never shown.
        if (m_pending)
            m_pending->dispose();
        m_pending = std::move(**loaded);
    }
}

void EditorPage::showEvent(QShowEvent* event)
{
    KitWidget::showEvent(event);
    if (m_settled)
        return;
    // The document is handed over once the page stands: not in the middle of its entrance.
    QPointer<EditorPage> self(this);
    // The zero timer fires once control is back in the event loop. Several show events can each
    // queue one before the first fires, so m_settled is tested again inside.
    QTimer::singleShot(0, this, [self] {
        if (!self || self->m_settled)
            return;
        self->m_settled = true;
        if (self->m_pending) {
            edrovin::EdrovinDocument doc = std::move(*self->m_pending);
            // Moving from an optional leaves it engaged. Without the reset the destructor would
            // dispose a document that was already handed on.
            self->m_pending.reset();
            self->showDocument(std::move(doc));
        }
    });
    // The page holds the focus until handleReady moves it into the text, so its shortcuts work
    // from the start.
    setFocus(Qt::OtherFocusReason);
}

void EditorPage::showDocument(edrovin::EdrovinDocument document)
{
    // The old document is kept until the view has switched to the new one, and only then disposed.
    std::optional<edrovin::EdrovinDocument> previous = std::move(m_shown);
    m_shown = std::move(document);
    m_view->showDocument(*m_shown);
    syncBarState();
    // Search depends on m_shown, which is not one of the bar's flags, so syncBarState alone could
    // leave the button without its action.
    rebuildBar();
    if (previous)
        previous->dispose();
}

void EditorPage::handleReady()
{
    auto* c = controller();
    if (!c)
        return;
    m_ready = true;
    connect(c, &edrovin::EdrovinController::changed, this, [this] { syncBarState(); });
    // Picks up whatever the controller already holds, since the connection reports only later
    // changes.
    syncBarState();
    if (m_args.edit)
        (void)applyEdit();
    // Keys go to the text once it is there (unless the user is in the title).
    if (m_view->editor() && isVisible() && !m_titleField->isAncestorOf(QApplication::focusWidget()))
        m_view->editor()->codeField()->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<void> EditorPage::applyEdit()
{
    auto* c = controller();
    const runtime::ScopeRef scope = m_scope.ref();
    edrovin::EdrovinDocument doc =
        co_await scope.guard(edrovin::EdrovinDocument::fromText(m_args.edit(c->text())));
    // The baseline stays the loaded text: the page opens changed and Undo brings the text back.
    if (controller() == c)
        c->replaceDocument(doc);
    // Disposed whether it was applied or not; the document made here stays this method's to end.
    doc.dispose();
}

// --- bar ---

bool EditorPage::isDirty() const
{
    auto* c = controller();
    if (!c)
        return false;
    // The title is compared with the one the page was opened with, so changing "a" to "ab" and
    // back makes it clean again.
    return c->isModified() || m_title->text() != m_args.title;
}

EditorPage::BarState EditorPage::currentBarState() const
{
    BarState s;
    auto* c = controller();
    s.canRedo = m_undo->canRedo();
    // An open composition counts as something to undo even with an empty history; undo() then
    // commits it.
    s.canUndo = m_undo->canUndo() || (c && c->hasComposition());
    s.isDirty = isDirty();
    return s;
}

void EditorPage::syncBarState()
{
    const BarState now = currentBarState();
    if (now == m_bar)
        return;
    // Stored before the rebuild, because rebuildBar reads the flags from m_bar.
    m_bar = now;
    rebuildBar();
}

// Builds the whole bar anew from the current state. An action that is not available gets no
// handler. The handlers hold a QPointer, so one that fires after the page has gone does nothing.
void EditorPage::rebuildBar()
{
    if (!m_scaffold)
        return;
    const l10n::AppLocalizations t = l10n::currentAppLocalizations();
    QPointer<EditorPage> self(this);
    std::optional<ui::IconButtonData> primary;
    if (m_args.onSave) {
        ui::IconButtonData save{.glyph = &vantor_ui::Glyphs::check(), .tooltip = t.save()};
        if (m_bar.isDirty && !m_saving)
            save.onPressed = [self] { if (self) self->save(); };
        primary = save;
    }
    ui::IconButtonData search{.glyph = &vantor_ui::Glyphs::search(), .tooltip = t.search()};
    if (m_shown)
        search.onPressed = [self] { if (self) self->search(false); };

    std::vector<vantor_ui::PopupMenuItemRef> sizes;
    for (const auto size : {models::EditorFontSize::standard, models::EditorFontSize::large,
                            models::EditorFontSize::extraLarge}) {
        const QString label = size == models::EditorFontSize::standard ? t.standard()
                              : size == models::EditorFontSize::large  ? t.large()
                                                                       : t.extraLarge();
        sizes.push_back(PopupMenuItem::make(
            {.label = label, .onPressed = [self, size] { if (self) self->setFontSize(size); }, .checked = size == m_fontSize}));
    }
    std::vector<vantor_ui::PopupMenuItemRef> menu;
    menu.push_back(PopupMenuItem::make(
        {.label = t.undo(), .onPressed = m_bar.canUndo ? std::function<void()>([self] { if (self) self->undo(); }) : nullptr}));
    menu.push_back(PopupMenuItem::make(
        {.label = t.redo(), .onPressed = m_bar.canRedo ? std::function<void()>([self] { if (self) self->redo(); }) : nullptr}));
    menu.push_back(PopupMenuItem::make({.label = t.fontSize(), .children = sizes}));
    menu.push_back(PopupMenuItem::make(
        {.label = t.lineWrap(), .onPressed = [self] { if (self) self->toggleLineWrap(); }, .checked = m_wrap}));
    m_scaffold->setBar(primary, {search}, menu, {});
    // The view's block follows m_saving, which is not one of the bar's flags; whoever changes
    // m_saving must call rebuildBar itself.
    if (m_view)
        m_view->setBlocked(m_saving);
}

// --- actions ---

void EditorPage::commitComposing()
{
    if (auto* c = controller(); c && c->hasComposition())
        c->commitComposition();
}

void EditorPage::save()
{
    if (!m_args.onSave || m_readOnly || m_saving)
        return;
    // Committed before the dirty test, so that text still being composed is counted and saved.
    commitComposing();
    if (!isDirty())
        return;
    (void)runSave();
}

QCoro::Task<void> EditorPage::runSave()
{
    // Menus or popups over the page close first.
    if (vantor_ui::Route* route = vantor_ui::Route::of(this)) {
        // Stops when this page's route is on top or when nothing more will pop, so it cannot spin
        // on a route that refuses.
        if (vantor_ui::Navigator* nav = route->navigator())
            while (!route->isCurrent() && nav->maybePop()) { }
    }
    const runtime::ScopeRef scope = m_scope.ref();
    m_saving = true;
    rebuildBar();
    try {
        co_await scope.guard(m_args.onSave(this, m_title->text(), content()));
    } catch (const runtime::TaskDropped&) {
        // Returns without touching a member, as the page no longer exists.
        co_return;
    } catch (...) {
        // The callback reports its own failures; the page only ends the save.
        providers::globalState().logItemFailure(QStringLiteral("editor save"), std::current_exception());
    }
    // The callback may have closed the page or failed after it went, so the scope is asked before
    // any member is used.
    if (scope.isGone())
        co_return;
    m_saving = false;
    syncBarState();
    rebuildBar();
}

void EditorPage::search(bool replace)
{
    if (!m_shown)
        return;
    // On a read-only page a request to replace becomes a plain search.
    m_view->search(replace && !m_readOnly);
}

void EditorPage::undo()
{
    // With no history to step back through, this ends an open composition instead.
    if (m_undo->canUndo())
        m_undo->undo();
    else
        commitComposing();
}

void EditorPage::focusText()
{
    if (m_view && m_view->editor())
        m_view->editor()->codeField()->setFocus(Qt::OtherFocusReason);
}

void EditorPage::redo()
{
    m_undo->redo();
}

void EditorPage::setFontSize(models::EditorFontSize size)
{
    m_container.read(providers::appSettingProvider.notifier())->update([size](models::AppSettingProps p) {
        p.editorFontSize = size;
        return p;
    });
}

void EditorPage::toggleLineWrap()
{
    // m_wrap itself is left alone here; the settings listener updates it, and would see no change
    // if it were set early.
    const bool wrap = !m_wrap;
    m_container.read(providers::appSettingProvider.notifier())->update([wrap](models::AppSettingProps p) {
        p.editorLineWrap = wrap;
        return p;
    });
}

void EditorPage::close(std::any result)
{
    // Set before any route is popped, so that mayLeave answers true without asking the caller.
    m_closing = true;
    if (vantor_ui::Route* route = vantor_ui::Route::of(this)) {
        if (vantor_ui::Navigator* nav = route->navigator()) {
            while (!route->isCurrent() && nav->maybePop()) { }
            // The caller decided: the pop guard is not asked again, and the result goes with it.
            nav->popRoute(route, std::move(result));
        }
    }
}

QCoro::Task<bool> EditorPage::mayLeave()
{
    // Composed text is committed first, since isDirty decides whether the caller is asked at all.
    commitComposing();
    if (m_closing || !m_args.onPop || !isDirty())
        co_return true;
    const runtime::ScopeRef scope = m_scope.ref();
    const bool answer = co_await scope.guard(m_args.onPop(this, m_title->text(), content()));
    // A yes counts only while the page still exists after the wait.
    co_return answer && !scope.isGone();
}

// --- keys ---

bool EditorPage::handleShortcut(QKeyEvent* event, bool run)
{
    // Other modifier bits, such as the keypad's, are masked out so that the exact comparisons
    // below hold.
    const Qt::KeyboardModifiers mods =
        event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    if (event->key() == Qt::Key_S && mods == Qt::ControlModifier) {
        // A held Ctrl+S is still consumed, but only its first press saves.
        if (run && !event->isAutoRepeat())
            save();
        return true;
    }
    if (event->key() == Qt::Key_F && mods == (Qt::ControlModifier | Qt::AltModifier)) {
        if (run)
            search(true);
        return true;
    }
    if (event->key() == Qt::Key_F && mods == Qt::ControlModifier) {
        if (run)
            search(false);
        return true;
    }
    return false;
}

bool EditorPage::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // The page's keys win over the window's shortcuts while it has focus.
        if (handleShortcut(static_cast<QKeyEvent*>(event), false)) {
            event->accept();
            return true;
        }
    }
    return KitWidget::event(event);
}

void EditorPage::keyPressEvent(QKeyEvent* event)
{
    if (handleShortcut(event, true)) {
        event->accept();
        return;
    }
    KitWidget::keyPressEvent(event);
}

void EditorPage::resizeEvent(QResizeEvent* event)
{
    KitWidget::resizeEvent(event);
}

} // namespace kolven::views::editor
