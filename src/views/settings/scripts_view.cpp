/*
 * Turns the stored scripts into a list screen and carries out the user's changes to them. Data
 * flows one way: the scripts provider notifies the view, refresh() copies the list into m_scripts,
 * and the row delegate reads that copy by index when it binds rows. User actions run as coroutines
 * on the UI thread, with their dialogs, downloads and file writes awaited under m_scope, so the
 * work stops when the view goes. Saving and importing write the script's text to disk first and
 * hand over the record second. No action touches m_scripts itself; the change comes back through
 * the provider.
 */
#include "views/settings/scripts_view.h"

#include "config/request.h"
#include "platform/runtime/task.h"
#include "platform/runtime/wall_clock.h"
#include "providers/action.h"
#include "providers/busy_state.h"
#include "providers/global_state.h"
#include "providers/script_action.h"
#include "providers/stored_lists.h"
#include "ui/bar_bottom.h"
#include "ui/dialogs.h"
#include "ui/display_pieces.h"
#include "ui/page_lists.h"
#include "ui/picker.h"
#include "ui/scaffold.h"
#include "ui/shell_glyphs.h"
#include "util/message_exception.h"
#include "util/snowflake.h"
#include "util/string_extension.h"
#include "views/editor/editor_page.h"
#include "views/editor/open_editor.h"
#include "vantor_ui/controls/input_dialog.h"
#include "vantor_ui/lists/decoration_list_item.h"
#include "vantor_ui/lists/list_delegate.h"
#include "vantor_ui/lists/virtual_list.h"
#include "vantor_ui/routes/context_menu.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/sheets/sheet.h"
#include "vantor_ui/surfaces/activity_indicator.h"
#include "vantor_ui/surfaces/null_status.h"
#include "vantor_ui/surfaces/null_status_switcher.h"
#include "vantor_ui/surfaces/switchers.h"
#include "vantor_ui/surfaces/text_label.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QVBoxLayout>

namespace kolven::views::settings {

using models::Script;

std::optional<QString> scriptNameIssue(const QString& text, const std::vector<Script>& scripts,
                                       const std::optional<Script>& editing, const l10n::AppLocalizations& l10n)
{
    // The trimmed text is what gets compared, so "  a " collides with a script labelled "a", and a
    // text of blanks counts as empty. The dialog returns its answer trimmed too, so the name
    // checked is the name stored.
    const QString name = text.trimmed();
    if (name.isEmpty())
        return l10n.scriptNameEmpty();
    // Passing the script being edited lets it keep its own label; without it, saving an unrenamed
    // script would be refused as a duplicate.
    if (models::scriptsHasLabel(scripts, name, editing))
        return l10n.scriptNameExists();
    return std::nullopt;
}

QString scriptImportLabel(const std::vector<Script>& scripts, const QString& fileName, const l10n::AppLocalizations& l10n)
{
    return models::scriptsUniqueLabel(scripts, util::fileStem(fileName), l10n.script());
}

QString scriptFileText(const QByteArray& bytes, const QString& name)
{
    // Stateless because the whole file is given in one call: a multi-byte sequence cut off at the
    // end then counts as an error instead of being held back for a next chunk.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() returns a lazy object, and the conversion to QString does the work. The text must
    // therefore be built before hasError() is asked.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw util::MessageException(QStringLiteral("The script file is not valid UTF-8: %1").arg(name));
    return text;
}

ScriptTrailing::ScriptTrailing(reactive::ProviderContainer& container, QWidget* parent)
    : KitWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("ScriptTrailing"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_box = new vantor_ui::FadeBox(nullptr, Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(m_box);
}

ScriptTrailing::~ScriptTrailing() = default;

// Called on each bind, for a reused row as well as for a refresh of the same script. When id, time
// and flag are all unchanged nothing is rebuilt, so the current child stays in place.
void ScriptTrailing::setScript(const Script& script)
{
    const bool same = m_script && m_script->id == script.id;
    const bool timeChanged = !m_script || m_script->lastUpdateTime != script.lastUpdateTime;
    // Stored before anything is presented, since present() takes the time from m_script.
    m_script = script;
    // The subscription depends on the script, so it is replaced only when the id changes.
    // Assigning m_sub lets go of the previous script's flag, which would otherwise keep driving
    // this row.
    if (!same)
        m_sub = m_container.listen(providers::isUpdatingProvider(script.updatingKey()), [this](bool updating) {
            // m_updating mirrors what is on display; an equal value would only swap a widget for
            // an identical one.
            if (updating == m_updating)
                return;
            m_updating = updating;
            present(true);
        });
    // Reads the flag as it stands now, for a script that was already downloading when its row was
    // bound. Example: a row leaves a downloading script for an idle one; same is false, the flag
    // reads false, and the spinner gives way to the time.
    const bool updating = m_container.read(providers::isUpdatingProvider(script.updatingKey()));
    if (!same || updating != m_updating || timeChanged) {
        m_updating = updating;
        present(same);
    }
}

// Builds a new child on each call and gives it a key naming its content: "updating" for the
// spinner, or "time:" plus the update time in milliseconds, so two different times have different
// keys.
void ScriptTrailing::present(bool animated)
{
    (void)animated; // the box fades by itself; a reused row shows its new script in place
    if (m_updating)
        m_box->setChild(new vantor_ui::ActivityIndicator(24.0), QStringLiteral("updating"));
    else {
        auto* time = new ui::LastUpdateTimeText(m_script ? std::optional(m_script->lastUpdateTime) : std::nullopt, true);
        time->useListCaptionStyle();
        m_box->setChild(time, QStringLiteral("time:%1").arg(m_script ? m_script->lastUpdateTime.toMSecsSinceEpoch() : 0));
    }
    // The spinner and the caption differ in size, so the layout has to ask sizeHint() again.
    updateGeometry();
}

// Never smaller than the 24 by 24 spinner, so the row does not shrink when the content changes. A
// caption of 60 by 16 is reported as 60 by 24.
QSize ScriptTrailing::sizeHint() const
{
    const QSize inner = m_box->sizeHint();
    return {std::max(inner.width(), 24), std::max(inner.height(), 24)};
}

// One widget row per script: the row card inside its context-menu region.
class ScriptsView::Rows final : public vantor_ui::ListDelegate {
public:
    // Holds a reference to the view and reads its m_scripts live. Whoever replaces that vector
    // must tell the list afterwards, as refresh() does, or its rows and count no longer match.
    explicit Rows(ScriptsView& view) : m_view(view) {}

    int count() const override { return static_cast<int>(m_view.m_scripts.size()); }
    // The key is the script's id and not its index, so a row keeps its identity when scripts are
    // reordered or one above it is deleted.
    vantor_ui::RowKey keyOf(int index) const override
    {
        return QString::number(m_view.m_scripts[std::size_t(index)].id);
    }
    double estimateExtent(std::optional<int>, double) const override { return 64; }
    // All rows are of one kind, so a row made for one script can be bound to another. bindRow()
    // must therefore set everything that depends on the script.
    int kindOf(int) const override { return 1; }
    QWidget* createRow(int) override
    {
        auto* item = new vantor_ui::DecorationListItem();
        auto* trailing = new ScriptTrailing(m_view.m_container);
        item->row()->setTrailing(trailing);
        item->setSortIndex(0);
        // The menu callback is kept by the row's region and can be called at a later time, so it
        // holds guarded pointers and yields no entries once the view or the row is gone.
        QPointer<ScriptsView> view(&m_view);
        QPointer<vantor_ui::DecorationListItem> row(item);
        return new vantor_ui::ContextMenuRegion(
            [view, row]() -> std::vector<vantor_ui::PopupMenuItemRef> {
                if (!view || !row)
                    return {};
                // The script is looked up when the menu opens, through the id bindRow() left on
                // the row. Capturing a script here would show the menu of whichever one the row
                // was first made for. An id no longer in the list gives no menu.
                const qint64 id = row->property("scriptId").toLongLong();
                for (const Script& s : view->m_scripts)
                    if (s.id == id)
                        return view->menuItems(s);
                return {};
            },
            item);
    }
    void bindRow(QWidget* widget, int index) override
    {
        // These casts are unchecked and rely on createRow() having built exactly this nesting: a
        // menu region around a list item. Change the two together.
        auto* region = static_cast<vantor_ui::ContextMenuRegion*>(widget);
        auto* item = static_cast<vantor_ui::DecorationListItem*>(region->child());
        const Script& script = m_view.m_scripts[std::size_t(index)];
        const auto l10n = l10n::currentAppLocalizations();
        // Must be set on each bind, as the row's context menu finds its script by this id alone.
        item->setProperty("scriptId", script.id);
        item->setAccessibleName(script.label);
        item->row()->setTitleText(script.label);
        // A long name stays on one line, cut with an ellipsis.
        if (auto* title = qobject_cast<vantor_ui::TextLabel*>(item->row()->title()))
            title->setMaxLines(1);
        item->row()->setSubtitleText(script.url ? l10n.remote() : l10n.local());
        if (auto* trailing = item->findChild<ScriptTrailing*>())
            trailing->setScript(script);
        item->setPosition(vantor_ui::itemPositionInGroup(count(), index));
        item->setSortIndex(index);
        item->setSorting(m_view.m_list->sorting(), false);
        // The tap handler copies the script: the reference above points into m_scripts, which
        // refresh() replaces. Binding again installs a handler with the new copy.
        QPointer<ScriptsView> view(&m_view);
        item->setOptions({.onTap = [view, script] {
            if (view)
                (void)view->toEditor(script);
        }});
    }

private:
    ScriptsView& m_view;
};

// Builds the widgets first and subscribes last, because refresh() uses the scaffold, the switcher
// and the list. The delegate is made in the initializer list since the list needs it at creation.
ScriptsView::ScriptsView(reactive::ProviderContainer& container, QWidget* parent)
    : KitWidget(parent)
    , m_container(container)
    , m_scriptsAction(container.read(providers::scriptsActionProvider.notifier()))
    , m_rows(std::make_unique<Rows>(*this))
{
    setObjectName(QStringLiteral("ScriptsView"));
    const auto l10n = l10n::currentAppLocalizations();
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    m_list = ui::listBelowBar(m_rows.get(), this, [this](int from, int to) { reorder(from, to); });
    m_switcher = new vantor_ui::NullStatusSwitcher(
        {.loading = true}, [] { return new QWidget(); },
        [] {
            const auto l10n = l10n::currentAppLocalizations();
            return new vantor_ui::NullStatus(ui::dataIllustration(), l10n.noScriptsYet());
        },
        m_list, false);
    column->addWidget(m_switcher);

    QPointer<ScriptsView> self(this);
    m_scaffold = new ui::Scaffold({.title = l10n.script(),
                                   .body = body,
                                   .actions = {{.glyph = &ui::addCircleGlyph(),
                                                .onPressed = [self] { if (self) self->openAddMenu(); },
                                                .tooltip = l10n.add()}}});
    // Each row takes the sorting flag in bindRow(), so switching the mode has to rebind all of
    // them and not only tell the list.
    connect(m_scaffold, &ui::Scaffold::sortModeChanged, this, [this](bool sorting) {
        m_list->setSorting(sorting);
        m_list->rowsChanged(0, m_rows->count());
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);

    // The listeners cover later changes; the read and the refresh() below take over the state that
    // already exists when the screen opens.
    container.listen(this, providers::scriptsProvider, [this](const auto&) { refresh(); });
    container.listen(this, providers::loadingProvider(providers::LoadingTag::scripts),
                     [this](bool loading) { m_scaffold->setLoading(loading); });
    m_scaffold->setLoading(container.read(providers::loadingProvider(providers::LoadingTag::scripts)));
    refresh();
}

// Pending coroutines are dropped first because they use this view. The list then has to let go of
// its delegate, as m_rows is destroyed with the members while the child widgets live on until the
// base class destructor.
ScriptsView::~ScriptsView()
{
    m_scope.dropAll();
    // The list asks its delegate while it goes.
    m_list->setDelegate(nullptr);
}

void ScriptsView::resizeEvent(QResizeEvent* e)
{
    KitWidget::resizeEvent(e);
}

// Reads the provider afresh and returns a copy, empty while there is no value yet. Code that
// resumes after a wait checks names against this, not against what it saw before.
std::vector<Script> ScriptsView::scripts() const
{
    const auto value = m_container.read(providers::scriptsProvider);
    const auto* list = value.valueOrNull();
    return list ? *list : std::vector<Script>{};
}

// Asked after a wait, before going on with a result the user may have walked away from. A view
// outside any route counts as shown; inside one, the route must be active and still have a
// navigator.
bool ScriptsView::shown() const
{
    const vantor_ui::Route* route = vantor_ui::Route::of(this);
    return !route || (route->isActive() && route->navigator());
}

bool ScriptsView::isUpdating(const Script& script) const
{
    return m_container.read(providers::isUpdatingProvider(script.updatingKey()));
}

// The one place that replaces m_scripts. It does so before the list is told, because applyKeys()
// and rowsChanged() lead back to the delegate, which reads the new vector.
void ScriptsView::refresh()
{
    const auto value = m_container.read(providers::scriptsProvider);
    // No value yet means loading, which is kept apart from a value that holds no scripts;
    // otherwise the empty state would show before the first load.
    const bool loading = !value.hasValue();
    m_scripts = scripts();
    m_switcher->setState({.loading = loading, .isEmpty = m_scripts.empty()});
    // Sorting one script means nothing.
    m_scaffold->setSortable(m_scripts.size() >= 2);
    // Read after setSortable(), so the list gets the mode the scaffold is in once sortability has
    // been settled.
    m_list->setSorting(m_scaffold->sortMode());
    m_list->applyKeys();
    m_list->rowsChanged(0, m_rows->count());
}

std::vector<vantor_ui::PopupMenuItemRef> ScriptsView::addMenuItems()
{
    using vantor_ui::PopupMenuItem;
    const auto l10n = l10n::currentAppLocalizations();
    QPointer<ScriptsView> self(this);
    return {PopupMenuItem::make({.label = l10n.startFromScratch(),
                                 .onPressed = [self] { if (self) (void)self->toEditor(std::nullopt); }}),
            PopupMenuItem::make({.label = l10n.importUrl(), .onPressed = [self] { if (self) (void)self->importFromUrl(); }}),
            PopupMenuItem::make({.label = l10n.importFile(), .onPressed = [self] { if (self) (void)self->importFromFile(); }})};
}

// In a scaffold 400 wide the menu is anchored at x = 384, 16 in from the right edge, and 12 above
// the bar's lower edge.
void ScriptsView::openAddMenu()
{
    // Under the bar's end, where the add button is.
    (void)vantor_ui::showPopupMenuAt(m_scaffold, QPointF(m_scaffold->width() - 16, ui::Scaffold::kBarHeight - 12),
                                     addMenuItems());
}

// Each entry carries its own copy of the script, so it does not depend on the row or on m_scripts
// staying as they are while the menu is open.
std::vector<vantor_ui::PopupMenuItemRef> ScriptsView::menuItems(const Script& script)
{
    using vantor_ui::PopupMenuItem;
    // A script that downloads is left alone until it ends.
    if (isUpdating(script))
        return {};
    const auto l10n = l10n::currentAppLocalizations();
    QPointer<ScriptsView> self(this);
    std::vector<vantor_ui::PopupMenuItemRef> items;
    items.push_back(PopupMenuItem::make({.label = l10n.edit(), .onPressed = [self, script] {
                                             if (self)
                                                 (void)self->toEditor(script);
                                         }}));
    // Only a script with an address can be re-pointed or synced; a local one gets just edit and
    // delete.
    if (script.url) {
        items.push_back(PopupMenuItem::make({.label = l10n.url(), .onPressed = [self, script] {
                                                 if (self)
                                                     (void)self->editUrl(script);
                                             }}));
        items.push_back(PopupMenuItem::make({.label = l10n.sync(), .onPressed = [self, script] {
                                                 if (self)
                                                     (void)self->update(script);
                                             }}));
    }
    items.push_back(PopupMenuItem::make({.label = l10n.delete_(), .glyph = &ui::deleteGlyph(),
                                         .onPressed = [self, script] {
                                             if (self)
                                                 (void)self->deleteScript(script);
                                         },
                                         .destructive = true}));
    return items;
}

// Without a script the editor starts from the template and the title is empty, which makes
// editorSave() ask for a name. With one, the text comes from the script's file. The same optional
// travels on to both callbacks and decides there between changing a record and creating one.
QCoro::Task<void> ScriptsView::toEditor(std::optional<Script> script)
{
    editor::EditorPage::Args args;
    args.title = script ? script->label : QString();
    args.titleEditable = true;
    args.language = features::Language::javaScript;
    args.schema = features::EditorSchema::config;
    const QString templateText = QString::fromLatin1(kScriptTemplate);
    args.loadDocument = script ? editor::fileLoader(script->path(providers::actionDataDir()), templateText)
                               : editor::textLoader(templateText);
    // The page stands on this screen's navigator above it: its callbacks run while this lives,
    // and what they still await when it goes is dropped at the scope.
    args.onSave = [this, script](editor::EditorPage* page, QString title, editor::EditorContent content) -> QCoro::Task<void> {
        co_await m_scope.guard(editorSave(page, std::move(title), std::move(content), script));
    };
    args.onPop = [this, script](editor::EditorPage* page, QString title, editor::EditorContent content) -> QCoro::Task<bool> {
        const auto close = co_await m_scope.guard(editorPop(page, std::move(title), std::move(content), script));
        co_return close;
    };
    args.readOnly = false;
    (void)co_await m_scope.guard(editor::openEditor(this, m_container, std::move(args)));
}

// Settles the name, then writes the text, then stores the record, then closes the page. Leaving at
// any earlier step keeps the editor open with the user's text.
QCoro::Task<void> ScriptsView::editorSave(editor::EditorPage* page, QString title, editor::EditorContent content,
                                          std::optional<Script> script)
{
    const auto l10n = l10n::currentAppLocalizations();
    // The page can be closed during the waits below, so it is followed by a guarded pointer and
    // tested before close().
    QPointer<editor::EditorPage> editorPage(page);
    QString name = title.trimmed();
    if (name.isEmpty()) {
        const auto answer = co_await m_scope.guard(showNameDialog(script));
        if (!answer)
            co_return;
        name = *answer;
    }
    // Needed even after the dialog's own check: a title typed in the editor never passed the
    // validator, and the list may have changed while the dialog was open.
    if (models::scriptsHasLabel(scripts(), name, script)) {
        (void)co_await m_scope.guard(ui::Dialogs::instance().showAlert(l10n.scriptNameExists()));
        co_return;
    }
    Script next;
    // An existing script is copied whole, so it keeps its id and address and only the label
    // differs. A new one gets a fresh id and the current time.
    if (script) {
        next = *script;
        next.label = name;
    } else {
        next.id = util::snowflake().id();
        next.label = name;
        next.lastUpdateTime = runtime::currentDateTime();
    }
    const QString text = co_await m_scope.guard(content.readText());
    // A file that cannot be written fails here: nothing is stored and the editor stays.
    const Script saved = co_await m_scope.guard(next.save(providers::actionDataDir(), text));
    m_scriptsAction->putScript(saved);
    if (shown() && !editorPage.isNull())
        editorPage->close();
}

// The result says whether the editor may close. Dismissing the question gives no answer and stays,
// declining to save returns true and drops the edits, and accepting starts the save.
QCoro::Task<bool> ScriptsView::editorPop(editor::EditorPage* page, QString title, editor::EditorContent content,
                                         std::optional<Script> script)
{
    const auto answer = co_await m_scope.guard(ui::Dialogs::instance().showSaveChanges());
    if (!answer)
        co_return false;
    // The save is started, not awaited, and the pop is refused at once. If the name dialog is then
    // cancelled or the name is taken, the editor is still there.
    if (*answer) {
        // The save closes the editor once it has stored the script.
        (void)editorSave(page, std::move(title), std::move(content), std::move(script));
        co_return false;
    }
    co_return true;
}

QCoro::Task<std::optional<QString>> ScriptsView::showNameDialog(std::optional<Script> script)
{
    const auto l10n = l10n::currentAppLocalizations();
    // The validator runs while the dialog is open, long after this call has suspended, so it works
    // on its own copies of the list and the script.
    const std::vector<Script> list = scripts();
    const auto answer = co_await m_scope.guard(ui::Dialogs::instance().showCommonDialog<QString>(new vantor_ui::InputDialog(
        {.title = l10n.save(),
         .labelText = l10n.pleaseEnterScriptName(),
         .validator = [list, script, l10n](const QString& text) { return scriptNameIssue(text, list, script, l10n); },
         .autovalidateMode = vantor_ui::AutovalidateMode::onUserInteraction,
         .inputFormatters = {vantor_ui::lengthLimitingFormatter(kScriptNameMaxLength)},
         .keyboardType = vantor_ui::KeyboardType::text})));
    // A blank answer is treated like a cancelled dialog, so callers get either no name or a
    // trimmed, non-empty one.
    if (!answer || answer->trimmed().isEmpty())
        co_return std::nullopt;
    co_return answer->trimmed();
}

QCoro::Task<void> ScriptsView::importFromFile()
{
    const auto picked = co_await m_scope.guard(
        providers::globalState().safeRun([]() { return ui::Picker::instance().pickerFile(); }));
    // Two layers to unwrap: the outer optional comes from safeRun, the inner one from the picker.
    // Either being empty ends the import without a change.
    if (!picked || !*picked)
        co_return;
    const ui::PickedFile file = **picked;
    // Decoding goes through safeRun because scriptFileText() throws on bytes that are not UTF-8;
    // the failure then arrives here as an empty result.
    const auto text = co_await m_scope.guard(providers::globalState().safeRun(
        [bytes = file.bytes, name = file.name]() -> QCoro::Task<QString> { co_return scriptFileText(bytes, name); }));
    if (!text || !shown())
        co_return;
    co_await m_scope.guard(importText(*text, file.name, std::nullopt));
}

QCoro::Task<void> ScriptsView::importFromUrl()
{
    const auto l10n = l10n::currentAppLocalizations();
    const auto url = co_await m_scope.guard(ui::Dialogs::instance().showUrlInput(l10n.importUrl()));
    if (!url)
        co_return;
    // Busy under this screen's own container; a failure is an alert titled like the dialog.
    auto busy = m_container.read(providers::loadingProvider(providers::LoadingTag::scripts).notifier());
    providers::SafeRunOptions options;
    options.title = l10n.importUrl();
    options.silence = false;
    // Start and stop drive the same loading flag the constructor listens to, which is how the
    // scaffold shows the download.
    options.onStart = [busy] { busy->start(); };
    options.onEnd = [busy] { busy->stop(); };
    const QString address = *url;
    const auto response = co_await m_scope.guard(providers::globalState().safeRun(
        [address]() { return config::Request::instance().getTextResponseForUrl(address); }, std::move(options)));
    if (!response || !shown())
        co_return;
    // Passing the address along is what makes the script remote: it is stored as its url, so the
    // row offers syncing later.
    co_await m_scope.guard(importText(response->text, util::urlFileName(address), address));
}

// The common end of both imports. The label is made unique and not refused, so importing the same
// file twice gives two scripts. No url means a local script.
QCoro::Task<void> ScriptsView::importText(QString text, QString fileName, std::optional<QString> url)
{
    const auto l10n = l10n::currentAppLocalizations();
    Script script;
    script.id = util::snowflake().id();
    script.label = scriptImportLabel(scripts(), fileName, l10n);
    script.lastUpdateTime = runtime::currentDateTime();
    script.url = std::move(url);
    // The file is written before the record is handed over, so a failed write leaves no script in
    // the list without its text.
    const Script saved = co_await m_scope.guard(script.save(providers::actionDataDir(), text));
    m_scriptsAction->putScript(saved);
}

QCoro::Task<void> ScriptsView::update(Script script)
{
    // The callback holds its own share of the action and a copy of the script, so it does not
    // reach back into the view.
    auto action = m_scriptsAction;
    providers::SafeRunOptions options;
    options.title = script.label;
    (void)co_await m_scope.guard(providers::globalState().safeRun(
        [action, script]() { return action->updateScript(script); }, std::move(options)));
}

QCoro::Task<void> ScriptsView::editUrl(Script script)
{
    const auto l10n = l10n::currentAppLocalizations();
    const auto url = co_await m_scope.guard(ui::Dialogs::instance().showUrlInput(l10n.url(), {}, script.url.value_or(QString())));
    // Cancelling and confirming the unchanged address both end here, without a download.
    if (!url || url == script.url)
        co_return;
    // Stored only once the new address has downloaded: a failure keeps the old URL and text.
    Script next = script;
    next.url = *url;
    co_await m_scope.guard(update(next));
}

QCoro::Task<void> ScriptsView::deleteScript(Script script)
{
    const auto l10n = l10n::currentAppLocalizations();
    const auto answer = co_await m_scope.guard(ui::Dialogs::instance().showMessage(
        l10n.deleteScriptTip(),
        {.title = l10n.tip(), .confirmText = l10n.delete_(), .destructive = true}));
    // The answer is optional, so comparing with true treats a dismissed dialog like a refusal.
    if (answer != true || !shown())
        co_return;
    // The record goes first, so the list never offers a script whose file has already been
    // removed.
    m_container.read(providers::scriptsProvider.notifier())->del(script.id);
    const QString path = script.path(providers::actionDataDir());
    // The worker gets only the path, worked out beforehand on this thread. The wait is not under
    // m_scope, and nothing after it touches the view.
    co_await runtime::runInWorker([path] {
        if (QFile::exists(path))
            QFile::remove(path);
    });
}

// A target past the end is clamped: with three scripts, moving 0 to 3 becomes order(0, 2). The
// check on from also covers an empty list, so n - 1 is never negative when used.
void ScriptsView::reorder(int from, int to)
{
    const int n = static_cast<int>(m_scripts.size());
    if (from < 0 || from >= n || to < 0)
        return;
    m_container.read(providers::scriptsProvider.notifier())->order(from, std::min(to, n - 1));
}

void openScripts(QWidget* context, reactive::ProviderContainer& container)
{
    // The route's builder keeps this pointer and the view keeps a reference, so the container must
    // outlive the screen.
    auto* c = &container;
    (void)vantor_ui::showExtendRoute(context, [c](QWidget*) -> QWidget* { return new ScriptsView(*c); });
}

} // namespace kolven::views::settings
