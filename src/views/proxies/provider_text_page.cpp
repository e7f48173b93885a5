/*
 * Puts a provider's content on an editor page and, for an edit, hands the changed text to the
 * core. The constructor prepares the editor's arguments: a loader that runs later and, in edit
 * mode, the save and leave callbacks. Work awaited through m_scope is dropped when the page goes.
 * Leaving with changes asks a question first; a yes starts a save that nobody waits for, and that
 * save closes the page itself on success.
 */
#include "views/proxies/provider_text_page.h"

#include "edrovin/edrovin_document.h"
#include "l10n/app_localizations.h"
#include "platform/runtime/error.h"
#include "providers/core_reads.h"
#include "providers/global_state.h"
#include "providers/proxies_action.h"
#include "providers/runtime_state.h"
#include "ui/dialogs.h"
#include "util/message_exception.h"
#include "vantor_ui/routes/base_navigator.h"
#include "views/proxies/proxy_selection.h"

#include <QFile>
#include <QPointer>

namespace kolven::views::proxies {

QCoro::Task<QString> loadProviderText(reactive::ProviderContainer& container, QString path, ProviderFile kind)
{
    // A rule set is not opened here: the core gets its path and returns the text.
    if (kind == ProviderFile::ruleSet) {
        co_return co_await providers::dumpRuleSet(container, path);
    }
    QFile file(path);
    // A missing file is no failure and shows as empty text, while one that exists but cannot be
    // opened raises the message.
    if (!file.exists())
        co_return QString();
    if (!file.open(QIODevice::ReadOnly))
        throw util::MessageException(l10n::AppLocalizations().nonTextProviderFile());
    co_return decodeProviderFile(file.readAll());
}

ProviderTextPage::ProviderTextPage(reactive::ProviderContainer& container, models::ExternalProvider provider, Mode mode,
                                   editor::EditorDocumentLoader loader, QWidget* parent)
    : EditorPageHost(parent), m_container(container), m_provider(std::move(provider)), m_mode(mode)
{
    setObjectName(QStringLiteral("ProviderTextPage"));
    editor::EditorPage::Args args;
    args.title = m_provider.name;
    args.language = features::Language::yaml;
    args.schema = features::EditorSchema::provider;
    args.loadDocument = std::move(loader);
    if (!args.loadDocument && m_provider.path && !m_provider.path->isEmpty()) {
        // The loader captures the container's address and copies of path and kind, not this. It
        // can therefore run without touching the page, but needs the container to be alive.
        reactive::ProviderContainer* c = &m_container;
        const QString path = *m_provider.path;
        const ProviderFile kind = probeProviderFile(m_provider.path);
        args.loadDocument = [c, path, kind]() -> QCoro::Task<std::optional<edrovin::EdrovinDocument>> {
            const QString text = co_await loadProviderText(*c, path, kind);
            co_return co_await edrovin::EdrovinDocument::fromText(text);
        };
    }
    if (mode == Mode::edit) {
        // The page is a child of this one: it calls these only while this lives, and a save or
        // question still running when this goes is dropped at its guard.
        args.onSave = [this](editor::EditorPage*, QString, editor::EditorContent) -> QCoro::Task<void> {
            (void)co_await m_scope.guard(save());
        };
        args.onPop = [this](editor::EditorPage*, QString, editor::EditorContent) -> QCoro::Task<bool> {
            co_return co_await m_scope.guard(mayLeave());
        };
    }
    setEditorPage(new editor::EditorPage(container, std::move(args)));
}

ProviderTextPage::~ProviderTextPage() = default;

bool ProviderTextPage::isChanged() const
{
    // Dirty alone is not enough after a save: text equal to what was last stored counts as
    // unchanged even if the editor still reports it dirty.
    return editorPage()->isDirty() && (!m_saved || *m_saved != text());
}

QCoro::Task<bool> ProviderTextPage::save()
{
    if (m_mode != Mode::edit)
        co_return false;
    providers::SafeRunOptions alert;
    alert.silence = false;
    // Locals stand in for the members, so the callable passed to safeRun() does not reach through
    // this.
    auto* container = &m_container;
    const models::ExternalProvider provider = m_provider;
    const QByteArray bytes = co_await m_scope.guard(editorPage()->content().readBytes());
    const auto saved = co_await m_scope.guard(providers::globalState().safeRun(
        [container, provider, bytes]() { return sideLoadProvider(*container, provider, bytes); }, alert));
    if (!saved)
        co_return false;
    // Set before the page is closed, so isChanged() is already false if closing asks mayLeave().
    m_saved = QString::fromUtf8(bytes);
    container->read(providers::proxiesActionProvider.notifier())->updateGroupsDebounce();
    // A page that is hidden by now is not closed, yet the save still counts as done.
    if (isVisible())
        editorPage()->close();
    co_return true;
}

QCoro::Task<bool> ProviderTextPage::mayLeave()
{
    if (m_mode != Mode::edit || !isChanged())
        co_return true;
    const QString title = m_provider.name;
    const std::optional<bool> answer = m_saveQuestion ? co_await m_scope.guard(m_saveQuestion(title))
                                                      : co_await m_scope.guard(ui::Dialogs::instance().showSaveChanges(title));
    if (!answer)
        co_return false;
    if (!*answer)
        co_return true;
    // Not awaited: the save closes the page itself once the core took the text, and leaves it
    // open with the edits when it did not.
    runProxiesTask(saveInScope(), QStringLiteral("saveProvider"));
    co_return false;
}

QCoro::Task<void> ProviderTextPage::saveInScope()
{
    (void)co_await m_scope.guard(save());
}

void ProviderTextPage::open(QWidget* context, reactive::ProviderContainer& container,
                            const models::ExternalProvider& provider, Mode mode)
{
    if (!provider.path || provider.path->isEmpty())
        return;
    vantor_ui::BaseNavigator::pushPage(context, new ProviderTextPage(container, provider, mode));
}

} // namespace kolven::views::proxies
