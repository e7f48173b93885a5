#include "views/records/mitm_module_editor.h"

#include "edrovin/edrovin_document.h"
#include "views/editor/editor_page.h"
#include "views/editor/open_editor.h"

#include "l10n/app_localizations.h"
#include "platform/reactive/provider_container.h"
#include "platform/runtime/object_scope.h"
#include "platform/runtime/task.h"
#include "providers/action.h"
#include "providers/busy_state.h"
#include "providers/global_state.h"
#include "providers/mitm_module_action.h"
#include "providers/stored_lists.h"
#include "ui/bar_bottom.h"
#include "ui/dialogs.h"
#include "ui/scaffold.h"
#include "ui/text_style_ext.h"
#include "util/message_exception.h"
#include "vantor_ui/controls/text_field.h"
#include "vantor_ui/glyphs/glyphs.h"
#include "vantor_ui/routes/base_navigator.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/sheets/sheet_navigator.h"
#include "vantor_ui/routes/pop_scope.h"
#include "vantor_ui/surfaces/content_style.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/measure.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QStringDecoder>

namespace kolven::views::records {

using models::MitmModule;

QString readMitmModuleText(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw util::MessageException(QStringLiteral("Cannot read ") + path + QStringLiteral(": ") + file.errorString());
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(file.readAll());
    if (decoder.hasError())
        throw util::MessageException(QStringLiteral("The module file is not UTF-8 text: ") + path);
    return text;
}

QString mitmModuleTemplate(const QString& name)
{
    return QStringLiteral("#!name=") + name + QStringLiteral("\n#!desc=\n\n[URL Rewrite]\n\n[MITM]\nhostname = %APPEND%\n");
}

QString MitmModuleEditorPage::moduleFilePath(const MitmModule& module)
{
    return QDir(providers::actionDataDir()).filePath(QStringLiteral("mitm/modules/") + module.fileName());
}

MitmModuleEditorPage::MitmModuleEditorPage(reactive::ProviderContainer& container, std::optional<MitmModule> module,
                                           std::function<QString(const QString&)> edit, MitmAttachmentList attachments,
                                           QWidget* parent)
    : EditorPageHost(parent)
    , m_container(container)
    , m_module(std::move(module))
    , m_attachments(std::move(attachments))
{
    setObjectName(QStringLiteral("MitmModuleEditorPage"));
    const l10n::AppLocalizations t = l10n::currentAppLocalizations();
    editor::EditorPage::Args args;
    // The name comes from the text's name line when the module is stored, so the title stays put.
    args.title = m_module ? m_module->name : t.mitmNewModule();
    if (m_module) {
        // A module file that is no UTF-8 text is reported by the page's loader and the page goes.
        const QString path = moduleFilePath(*m_module);
        args.loadDocument = [path]() -> QCoro::Task<std::optional<edrovin::EdrovinDocument>> {
            const QString text = co_await runtime::runInWorker([path] { return readMitmModuleText(path); });
            co_return co_await edrovin::EdrovinDocument::fromText(text);
        };
    } else {
        args.loadDocument = editor::textLoader(mitmModuleTemplate(t.mitmModule()));
    }
    args.language = features::Language::ini;
    args.schema = features::EditorSchema::config;
    args.edit = std::move(edit);
    // The page is a child of this one: it calls these only while this lives, and a save or
    // question still running when this goes is dropped at its guard.
    args.onSave = [this](editor::EditorPage*, QString, editor::EditorContent) -> QCoro::Task<void> {
        (void)co_await m_scope.guard(save());
    };
    args.onPop = [this](editor::EditorPage*, QString, editor::EditorContent) -> QCoro::Task<bool> {
        co_return co_await m_scope.guard(leave());
    };
    args.readOnly = false;
    setEditorPage(new editor::EditorPage(container, std::move(args)));
}

MitmModuleEditorPage::~MitmModuleEditorPage() = default;

bool MitmModuleEditorPage::isChanged() const
{
    return editorPage()->isDirty();
}

QCoro::Task<std::optional<MitmModule>> MitmModuleEditorPage::save()
{
    reactive::ProviderContainer* c = &m_container;
    const std::optional<MitmModule> module = m_module;
    const MitmAttachmentList attachments = m_attachments;
    const QString text = co_await m_scope.guard(editorPage()->content().readText());
    // The save stands also when the page went meanwhile: its scripts are still offered.
    const runtime::ScopeRef page = m_scope.ref();
    // The loading runner's busy flag and alert, on the container the page was given.
    auto busy = c->read(providers::loadingProvider(providers::LoadingTag::mitm).notifier());
    providers::SafeRunOptions options;
    options.silence = false;
    options.onStart = [busy] { busy->start(); };
    options.onEnd = [busy] { busy->stop(); };
    const std::optional<MitmModule> stored = co_await providers::globalState().safeRun(
        [c, module, attachments, text]() -> QCoro::Task<MitmModule> {
            auto action = c->read(providers::mitmModulesActionProvider.notifier());
            MitmModule saved = module ? co_await action->edit(*module, text) : co_await action->create(text);
            for (const auto& [name, bytes] : attachments)
                co_await action->attach(saved, name, bytes);
            co_return saved;
        },
        std::move(options));
    if (!stored)
        co_return std::nullopt;
    if (!page.isGone())
        editorPage()->close();
    co_await offerMitmScripts(*c, *stored);
    co_return stored;
}

QCoro::Task<bool> MitmModuleEditorPage::leave()
{
    if (!isChanged())
        co_return true;
    // A page gone while it asked lets the pop go on.
    co_return co_await runtime::valueOr(
        [](MitmModuleEditorPage* self, runtime::ScopeRef scope) -> QCoro::Task<bool> {
            const std::optional<bool> answer = co_await scope.guard(ui::Dialogs::instance().showSaveChanges());
            if (answer == true) {
                // The save closes the page when it succeeds; a failure keeps it with the user's text.
                (void)self->save();
                co_return false;
            }
            // Cancel closes without saving; a dismissed question keeps the page.
            co_return answer.has_value();
        }(this, m_scope.ref()),
        true);
}

QCoro::Task<void> openMitmModuleEditor(QWidget* context, reactive::ProviderContainer& container,
                                       std::optional<MitmModule> module, std::function<QString(const QString&)> edit,
                                       MitmAttachmentList attachments)
{
    if (!context)
        co_return;
    // Ends with the context: nothing waits on a screen that went.
    const runtime::ScopeRef scope = runtime::objectScope(context);
    auto* page = new MitmModuleEditorPage(container, std::move(module), std::move(edit), std::move(attachments));
    // The editor takes the window: from a sheet's page (the captured requests of a connection
    // opened from the dashboard) it goes over the sheet.
    QWidget* on = context;
    if (vantor_ui::isSheetPage(context))
        if (vantor_ui::Navigator* root = vantor_ui::rootNavigator())
            on = root;
    (void)co_await scope.guard(vantor_ui::BaseNavigator::pushPage(on, page));
}

QCoro::Task<bool> acceptMitmScripts()
{
    const l10n::AppLocalizations t = l10n::currentAppLocalizations();
    const std::optional<bool> answer = co_await ui::Dialogs::instance().showMessage(
        t.mitmScriptRisk(), {.title = t.mitmScriptRiskTitle(), .confirmText = t.turnOn()});
    co_return answer == true;
}

QCoro::Task<void> offerMitmScripts(reactive::ProviderContainer& container, MitmModule module)
{
    // The list's copy: attachments made after the save changed the module's resources, and
    // switching on an older copy would drop them.
    const auto current = [&container](qint64 id) -> std::optional<MitmModule> {
        const auto modules = container.read(providers::mitmModulesProvider.notifier())->valueOrNull();
        if (!modules)
            return std::nullopt;
        for (const MitmModule& m : *modules)
            if (m.id == id)
                return m;
        return std::nullopt;
    };
    const std::optional<MitmModule> before = current(module.id);
    if (!before || before->enabled)
        co_return;
    if (!co_await acceptMitmScripts())
        co_return;
    std::optional<MitmModule> latest = current(module.id);
    if (!latest)
        co_return;
    latest->enabled = true;
    container.read(providers::mitmModulesActionProvider.notifier())->putModule(*latest);
}

} // namespace kolven::views::records
