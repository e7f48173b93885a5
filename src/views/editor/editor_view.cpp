/*
 * Hosts one code editor and the widgets that float around it. The constructor settles whether the
 * native library is up; if it is not, the view stays on an error status and ignores documents. The
 * first showDocument() builds the controller, then the find controller on top of it, then the
 * editor widget that uses both, while later calls reload the same controller. From there, work is
 * driven by callbacks: find changes adjust padding, suggestions move the completion popup, and
 * context requests open a menu route that closes when the state it was built for changes. Teardown
 * runs the other way, editor first.
 */
#include "views/editor/editor_view.h"

#include "edrovin/edrovin_controller.h"
#include "edrovin/find_controller.h"
#include "edrovin/undo_redo_controller.h"
#include "edrovin/view/code_field.h"
#include "edrovin/view/edrovin.h"
#include "edrovin/view/edrovin_scroll_controller.h"
#include "vantor_ui/surfaces/list_scrollbar.h"
#include "features/editor_completion_source.h"
#include "l10n/app_localizations.h"
#include "platform/velkar/velkar_lib.h"
#include "ui/dialogs.h"
#include "vantor_ui/controls/scaffold.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/routes/popup.h"
#include "vantor_ui/routes/popup_menu.h"
#include "vantor_ui/routes/popup_placement.h"
#include "vantor_ui/surfaces/activity_indicator.h"
#include "vantor_ui/surfaces/banner_queue.h"
#include "vantor_ui/surfaces/null_status.h"
#include "views/editor/editor_completion_popup.h"
#include "views/editor/find_panel.h"

#include <QApplication>
#include <QTimer>

namespace kolven::views::editor {

using edrovin::EdrovinContextMenuRequest;
using vantor_ui::PopupMenuItem;
using vantor_ui::PopupMenuItemRef;

namespace {

// The static local keeps the returned reference valid for the rest of the process.
const vantor_ui::Illustration& unavailableIllustration()
{
    static const vantor_ui::GlyphIllustration i(vantor_ui::Glyphs::cross(), true);
    return i;
}

// Without a default label, a compiler that warns on unhandled enum values can point out a language
// added later. Text, and any value not listed, ends up as plain text.
edrovin::SyntaxLanguage grammarOf(features::Language language)
{
    using Id = edrovin::SyntaxLanguage::Id;
    switch (language) {
    case features::Language::yaml: return edrovin::SyntaxLanguage(Id::yaml);
    case features::Language::javaScript: return edrovin::SyntaxLanguage(Id::javascript);
    case features::Language::json: return edrovin::SyntaxLanguage(Id::json);
    case features::Language::ini: return edrovin::SyntaxLanguage(Id::ini);
    case features::Language::xml: return edrovin::SyntaxLanguage(Id::xml);
    case features::Language::text: break;
    }
    return edrovin::SyntaxLanguage(Id::plainText);
}

constexpr double kPopupGap = 4;
constexpr double kPopupMargin = 8;

} // namespace

// Returns the stored function by reference, so a caller can assign a replacement; running the
// check therefore takes two pairs of parentheses, editorNativeReady()().
std::function<bool()>& editorNativeReady()
{
    static std::function<bool()> ready = [] { return velkar::isVelkarLibInitialized(); };
    return ready;
}

EditorView::EditorView(Args args, QWidget* parent) : KitWidget(parent), m_args(std::move(args))
{
    setObjectName(QStringLiteral("EditorView"));
    // A caller's undo controller is only borrowed and has to outlive the view. When none is given,
    // the view makes its own, so m_args.undo is non-null from here on.
    if (!m_args.undo) {
        m_ownUndo = std::make_unique<edrovin::UndoRedoController>();
        m_args.undo = m_ownUndo.get();
    }
    const l10n::AppLocalizations t = l10n::currentAppLocalizations();
    // Asked once per view: m_error is not set or cleared anywhere else, so a view built without
    // the library stays in the error state even if the library comes up later.
    if (!editorNativeReady()()) {
        m_error = QStringLiteral("VelkarLib is not initialized");
        m_status = new vantor_ui::NullStatus(unavailableIllustration(), t.editorUnavailable(), *m_error, nullptr, this);
    } else {
        m_status = new vantor_ui::ActivityIndicator(std::nullopt, std::nullopt, true, this);
    }
    placeChildren();
}

EditorView::~EditorView()
{
    // Goes first, while the navigator lookup and the members the route's callbacks read are still
    // intact.
    closeContextMenu();
    // The editor lets go of the controllers before they are disposed.
    delete m_editor;
    m_editor = nullptr;
    // The find controller was built on the main controller, so it is disposed before it. The main
    // controller is disposed explicitly because it is shared: someone who locked controllerRef()
    // may still hold it after the view is gone.
    if (m_find)
        m_find->dispose(); // its listeners go with it
    if (m_controller)
        m_controller->dispose();
}

void EditorView::showDocument(const edrovin::EdrovinDocument& document)
{
    // In the error state nothing is built, so controller() stays null and onReady is not called.
    if (m_error)
        return;
    // A document opens at its top.
    if (m_controller) {
        // The history is cleared after the load, so undo cannot step back into the text of the
        // earlier document. The editor, find controller and callbacks stay as they are, which is
        // why this path skips makeEditor().
        m_controller->load(document);
        m_controller->setSelection(edrovin::TextSelection::collapsed(0));
        m_args.undo->clear();
        return;
    }
    m_controller = std::make_shared<edrovin::EdrovinController>();
    m_controller->setUndoController(m_args.undo);
    m_controller->load(document);
    m_controller->setSelection(edrovin::TextSelection::collapsed(0));
    m_find = std::make_unique<edrovin::FindController>(*m_controller);
    makeEditor();
    // The zero timer fires from the event loop, after this call has returned, so onReady finds the
    // controller and the editor in place. Later documents return above and do not call it again.
    QPointer<EditorView> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->m_args.onReady)
            self->m_args.onReady();
    });
}

// Runs once per view, from the first showDocument(), and needs m_controller and m_find to exist.
// Wrap and font size set before this point were stored in members and are applied here.
void EditorView::makeEditor()
{
    delete m_status;
    m_status = nullptr;
    m_vertical = std::make_unique<edrovin::EdrovinScrollController>();
    m_editor = new edrovin::Edrovin(*m_controller, *m_find, *m_args.undo, *m_vertical, this);
    m_editor->setObjectName(QStringLiteral("Edrovin"));
    m_editor->setLanguage(grammarOf(m_args.language));
    m_editor->setReadOnly(m_args.readOnly);
    m_editor->setLineWrap(m_wrap);
    m_editor->setFontSize(m_fontSize);

    // A read-only view gets neither word completion nor a completion source, since there is
    // nothing to type.
    m_controller->wordCompletion = !m_args.readOnly;
    m_controller->completionSource =
        m_args.readOnly ? edrovin::CompletionSource() : features::editorCompletionSource(m_args.language, m_args.schema);
    // The controller can outlive the view through a shared reference, so its callback checks a
    // QPointer instead of relying on this.
    QPointer<EditorView> self(this);
    m_controller->clipboardFailureCallback = [self] {
        if (self)
            self->showClipboardWriteFailed();
    };

    // The panel is made without a parent and handed to the editor. It later looks for an Edrovin
    // as its parent widget, both to size itself and to give focus back to the text.
    m_findPanel = new FindPanel(*m_find, m_args.readOnly);
    m_editor->setFindPanel(m_findPanel);
    connect(m_find.get(), &edrovin::ChangeNotifier::changed, this, [this] { applyPadding(); });
    m_editor->onContextMenu = [this](const EdrovinContextMenuRequest& request) { showContextMenu(request); };

    // A dragged thumb names the line at the top of the view among all of them.
    if (auto* bar = m_editor->scrollbar())
        bar->setLabelBuilder([this](double) { return scrollbarLabel(); });

    // A child of the view and not of the editor, so its geometry is in view coordinates and
    // placePopup() has to map the caret into them.
    m_popup = new EditorCompletionPopup(this);
    // Empty details mean there is nothing to suggest, and placePopup() then hides the popup. The
    // width limit leaves the margin on both sides: a 400 pixel view allows 384.
    m_editor->onSuggestions = [this](const std::optional<edrovin::EdrovinSuggestionDetails>& details) {
        m_popup->setDetails(details, std::max(0, width() - 2 * int(kPopupMargin)));
        placePopup();
    };
    applyPadding();
    m_editor->show();
    placeChildren();
}

QString EditorView::scrollbarLabel() const
{
    if (!m_editor || !m_controller)
        return {};
    return QStringLiteral("%1 / %2").arg(m_editor->scrollbarLineNumber().value()).arg(m_controller->lineCount());
}

void EditorView::applyPadding()
{
    if (!m_editor)
        return;
    // At rest the first line starts below the bar's scrim, so only text scrolled up fades under it.
    const double top = m_find && m_find->isActive() ? 8 : vantor_ui::BarMetrics::kScrimOverhang;
    const QMarginsF padding(0, top, 16, 0);
    m_editor->setInnerPadding(padding);
}

// Does nothing before the first document. The explicit focusQuery() covers a panel that is already
// open, because the panel focuses itself only on the change from closed to open.
void EditorView::search(bool replace)
{
    if (!m_find)
        return;
    m_find->show(replace && !m_args.readOnly);
    if (m_findPanel)
        m_findPanel->focusQuery();
}

void EditorView::setFontSize(double size)
{
    // The early return needs an editor that already has this size; without one the value is just
    // stored for makeEditor().
    if (size == m_fontSize && m_editor)
        return;
    m_fontSize = size;
    if (m_editor)
        m_editor->setFontSize(size);
}

void EditorView::setLineWrap(bool wrap)
{
    m_wrap = wrap;
    if (m_editor)
        m_editor->setLineWrap(wrap);
}

void EditorView::setBlocked(bool blocked)
{
    if (m_editor)
        m_editor->setAttribute(Qt::WA_TransparentForMouseEvents, blocked);
}

void EditorView::resizeEvent(QResizeEvent* event)
{
    KitWidget::resizeEvent(event);
    placeChildren();
}

void EditorView::scopeChanged(const QByteArray& key)
{
    KitWidget::scopeChanged(key);
    update();
}

void EditorView::placeChildren()
{
    if (m_editor)
        m_editor->setGeometry(rect());
    // The error status fills the view, while the activity indicator keeps its preferred size and
    // is centred.
    if (m_status) {
        if (m_error) {
            m_status->setGeometry(rect());
        } else {
            const QSize s = m_status->sizeHint();
            m_status->setGeometry(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s));
        }
    }
    // The popup's position depends on the view's size, so it is recomputed with each layout.
    placePopup();
}

void EditorView::placePopup()
{
    if (!m_popup || !m_editor)
        return;
    const auto& details = m_popup->details();
    if (!details) {
        m_popup->hide();
        return;
    }
    // The popup stays with the caret: below it when it fits, else above, never over the find panel.
    QFont font(QStringLiteral("JetBrainsMono"));
    // The popup is measured with the editor's font size, so the font must be set before
    // preferredSize() is read.
    font.setPixelSize(int(m_fontSize));
    m_popup->setEditorFont(font);
    const QRectF caret(m_editor->mapTo(this, details->caretRect.topLeft().toPoint()), details->caretRect.size());
    const QSize size = m_popup->preferredSize();
    const double top = m_editor->codeField() ? m_editor->codeField()->mapTo(this, QPoint(0, 0)).y() : 0;
    // In a view 600 high with a 200 high popup and a caret from 480 to 500, below would start at
    // 504 and end at 704, past the limit of 592. Above starts at 480 - 4 - 200 = 276 and is taken
    // if that is not higher than the text field's top. If neither side fits, the popup stays
    // below.
    double y = caret.bottom() + kPopupGap;
    if (y + size.height() > height() - kPopupMargin && caret.top() - kPopupGap - size.height() >= top)
        y = caret.top() - kPopupGap - size.height();
    y = std::max(y, top);
    // The inner max keeps the upper bound from dropping under the lower one, which std::clamp
    // requires, when the popup is wider than the view. It then starts at the left margin.
    double x = std::clamp(caret.left(), kPopupMargin, std::max(kPopupMargin, width() - kPopupMargin - size.width()));
    m_popup->setGeometry(QRect(QPoint(int(x), int(y)), size));
    m_popup->show();
    m_popup->raise();
}

// Cut needs a selection and editable text, Copy a selection, Paste editable text, and Select all
// something left to select. The list can come out empty, as for a read-only request with no
// selection that reports everything selected.
std::vector<PopupMenuItemRef> EditorView::contextMenuItems(const EdrovinContextMenuRequest& request,
                                                           std::function<void()> onSelectAll)
{
    const l10n::AppLocalizations t = l10n::currentAppLocalizations();
    std::vector<PopupMenuItemRef> items;
    const bool selection = request.hasSelection();
    if (selection && !request.readOnly)
        items.push_back(PopupMenuItem::make({.label = t.cut(), .glyph = &vantor_ui::Glyphs::cut(), .onPressed = request.cut}));
    if (selection)
        items.push_back(
            PopupMenuItem::make({.label = t.copy(), .glyph = &vantor_ui::Glyphs::copy(), .onPressed = request.copy}));
    if (!request.readOnly)
        items.push_back(
            PopupMenuItem::make({.label = t.paste(), .glyph = &vantor_ui::Glyphs::paste(), .onPressed = request.paste}));
    if (!request.isAllSelected())
        items.push_back(PopupMenuItem::make({.label = t.selectAll(),
                                             .glyph = &vantor_ui::Glyphs::selectAll(),
                                             .onPressed = onSelectAll ? onSelectAll : request.selectAll}));
    return items;
}

void EditorView::showContextMenu(const EdrovinContextMenuRequest& request)
{
    // At most one menu is tracked, so an earlier one goes before m_menuRoute is overwritten.
    closeContextMenu();
    vantor_ui::Navigator* nav = vantor_ui::Navigator::maybeOf(this);
    if (!nav || !m_controller)
        return;
    QPointer<EditorView> self(this);
    const auto items = contextMenuItems(request, [self, request] {
        if (!self)
            return;
        // Select all keeps a menu open, for what the new selection offers.
        self->m_menuSuspended = true;
        request.selectAll();
        self->m_menuSuspended = false;
        QTimer::singleShot(0, self, [self, request] {
            if (self)
                self->showContextMenu(request);
        });
    });
    if (items.empty())
        return;
    // A zero-size rectangle at the click, in the navigator's coordinates. It is captured by value,
    // so the menu stays where it was opened.
    const QRectF anchor(nav->mapFromGlobal(request.globalPosition.toPoint()), QSizeF(0, 0));
    vantor_ui::AnchoredPopupRoute::Options options;
    options.modal = false;
    auto* route = new vantor_ui::AnchoredPopupRoute([anchor]() -> std::optional<QRectF> { return anchor; },
                                                    l10n::currentAppLocalizations().close(),
                                                    [items](QWidget*) { return new vantor_ui::PopupMenu(items); },
                                                    vantor_ui::PopupPlacement::belowPoint, options);
    m_menuRoute = route;
    // The menu is outdated once the selection, the text or the composition move, or the editor
    // loses focus it had.
    const edrovin::TextSelection selection = m_controller->selection();
    const std::int64_t version = m_controller->editVersion();
    const auto composition = m_controller->composition();
    const bool focused = m_editor && m_editor->hasFocus();
    edrovin::EdrovinController* c = m_controller.get();
    // The controller also reports changes that do not concern the menu, so the state is compared
    // with the values captured at opening. Closing waits for the event loop, so the route is not
    // taken down inside the controller's notification. With the route as context object, the
    // connection ends with it.
    m_menuConnection = connect(c, &edrovin::EdrovinController::changed, route, [self, c, selection, version, composition, focused] {
        if (!self || self->m_menuSuspended || !self->m_menuRoute)
            return;
        const bool lostFocus = focused && self->m_editor && !self->m_editor->hasFocus();
        if (c->selection() != selection || c->editVersion() != version || c->composition() != composition || lostFocus)
            QTimer::singleShot(0, self, [self] {
                if (self)
                    self->closeContextMenu();
            });
    });
    // Watched only if the editor had focus at opening; otherwise a menu opened on an unfocused
    // editor would close at the first focus change elsewhere.
    if (focused) {
        connect(qApp, &QApplication::focusChanged, route, [self](QWidget*, QWidget* now) {
            if (!self || self->m_menuSuspended || !self->m_editor)
                return;
            if (!now || !self->m_editor->isAncestorOf(now))
                self->closeContextMenu();
        });
    }
    nav->pushRoute(route).whenDone([self, c](const std::optional<std::any>&) {
        if (self)
            QObject::disconnect(self->m_menuConnection);
    });
}

void EditorView::closeContextMenu()
{
    // The listener is cut and m_menuRoute cleared before the navigator is called, so a nested call
    // from there finds no route and returns.
    QObject::disconnect(m_menuConnection);
    vantor_ui::Route* route = m_menuRoute;
    m_menuRoute = nullptr;
    if (!route)
        return;
    if (vantor_ui::Navigator* nav = route->navigator()) {
        // A pop takes the topmost route, so it is used only when the menu is on top; otherwise the
        // menu is removed by itself and the routes above it stay.
        if (route->isCurrent())
            nav->maybePop();
        else
            nav->removeRoute(route);
    }
}

void EditorView::showClipboardWriteFailed()
{
    // A hidden view raises no banner.
    if (!isVisible())
        return;
    ui::Dialogs::instance().showBanner(l10n::currentAppLocalizations().clipboardWriteFailed(),
                                       vantor_ui::BannerLevel::error);
}

} // namespace kolven::views::editor
