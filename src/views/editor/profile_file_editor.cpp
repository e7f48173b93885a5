#include "views/editor/profile_file_editor.h"

#include "edrovin/edrovin_controller.h"
#include "l10n/app_localizations.h"
#include "platform/runtime/object_scope.h"
#include "platform/runtime/task.h"
#include "platform/secure/local_config_encryption.h"
#include "platform/reactive/provider_container.h"
#include "providers/action.h"
#include "providers/global_state.h"
#include "providers/profile_action.h"
#include "ui/dialogs.h"
#include "platform/runtime/atomic_file.h"
#include "views/editor/open_editor.h"

#include <QFile>
#include <QRegularExpression>

namespace kolven::views::editor {

std::optional<std::pair<int, int>> complaintPlace(const QString& complaint)
{
    static const QRegularExpression line(QStringLiteral("\\bline (\\d+)(?:[,:]? *column (\\d+))?"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = line.match(complaint);
    if (!m.hasMatch())
        return std::nullopt;
    const int l = m.captured(1).toInt();
    const int c = m.captured(2).isEmpty() ? 1 : m.captured(2).toInt();
    if (l < 1)
        return std::nullopt;
    return std::pair{l, std::max(1, c)};
}

namespace {

// The profile's stored text: a sealed file (a panel's subscription) opens with the local key.
EditorDocumentLoader storedProfileLoader(QString path)
{
    return [path]() -> QCoro::Task<std::optional<edrovin::EdrovinDocument>> {
        if (!QFile::exists(path))
            co_return co_await edrovin::EdrovinDocument::fromText(QString());
        QByteArray bytes = co_await runtime::runInWorker([path] {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                throw runtime::FileSystemException(QStringLiteral("Cannot read the profile: ") + file.errorString(), path);
            return file.readAll();
        });
        if (secure::LocalConfigEncryption::isEncrypted(bytes))
            bytes = co_await secure::localConfigEncryption().open(std::move(bytes));
        co_return co_await edrovin::EdrovinDocument::fromUtf8(bytes);
    };
}

// Puts the caret where the core's complaint points, so the user sees what failed.
void revealComplaint(EditorPage* page, const QString& complaint)
{
    const auto place = complaintPlace(complaint);
    edrovin::EdrovinController* c = page ? page->controller() : nullptr;
    if (!place || !c)
        return;
    const std::int64_t line = std::clamp<std::int64_t>(place->first - 1, 0, std::max<std::int64_t>(0, c->lineCount() - 1));
    const std::int64_t start = c->getLineStartOffset(line);
    const std::int64_t length = c->getLineText(line).size();
    c->setSelection(edrovin::TextSelection::collapsed(start + std::min<std::int64_t>(place->second - 1, length)));
    c->scrollToLine(line);
}

// The core's check of the edited bytes; true when it had no complaint (the page then closes
// with the bytes).
QCoro::Task<bool> checkAndClose(reactive::ProviderContainer* container, QPointer<EditorPage> page, EditorContent content)
{
    const QByteArray bytes = co_await content.readBytes();
    providers::SafeRunOptions alert;
    alert.silence = false;
    const auto complaint = co_await providers::globalState().safeRun(
        [container, bytes]() {
            return container->read(providers::profilesActionProvider.notifier())->validateConfigWithData(bytes);
        },
        alert);
    if (!complaint)
        co_return false; // the runner reported the failure
    if (*complaint) {
        revealComplaint(page, **complaint);
        // Not awaited: the save ends while the user reads what failed; then the keys go back to
        // the text, where the caret shows the place.
        const QString tip = l10n::currentAppLocalizations().tip();
        if (!page) {
            (void)ui::Dialogs::instance().showAlert(**complaint, tip);
            co_return false;
        }
        [](runtime::ScopeRef scope, EditorPage* page, QString text, QString tip) -> QCoro::Task<void> {
            co_await scope.guard(ui::Dialogs::instance().showAlert(text, tip));
            page->focusText();
        }(runtime::objectScope(page), page, **complaint, tip);
        co_return false;
    }
    if (page)
        page->close(bytes);
    co_return true;
}

} // namespace

QCoro::Task<std::optional<QByteArray>> openProfileFileEditor(QWidget* context, reactive::ProviderContainer& container,
                                                            models::Profile profile, std::optional<QByteArray> lastEdited)
{
    EditorPage::Args args;
    const QString label = profile.label.trimmed();
    args.title = label.isEmpty() ? QString::number(profile.id) : label;
    args.language = features::Language::yaml;
    args.schema = features::EditorSchema::config;
    args.loadDocument = lastEdited ? bytesLoader(*lastEdited) : storedProfileLoader(profile.filePath(providers::profilesDirPath()));
    reactive::ProviderContainer* c = &container;
    args.onSave = [c](EditorPage* page, QString, EditorContent content) -> QCoro::Task<void> {
        (void)co_await checkAndClose(c, QPointer<EditorPage>(page), content);
    };
    const QString title = args.title;
    args.onPop = [c, title](EditorPage* page, QString, EditorContent content) -> QCoro::Task<bool> {
        const std::optional<bool> answer = co_await ui::Dialogs::instance().showMessage(
            l10n::currentAppLocalizations().hasCacheChange(), {.title = title});
        if (answer == true) {
            // The check closes the page when the core takes the text; otherwise it stays.
            (void)checkAndClose(c, QPointer<EditorPage>(page), content);
            co_return false;
        }
        // Decline drops the edits and leaves; a dismissed question keeps the page.
        co_return answer.has_value();
    };
    const std::optional<std::any> result = co_await openEditor(context, container, std::move(args));
    if (!result || !result->has_value())
        co_return std::nullopt;
    if (const auto* bytes = std::any_cast<QByteArray>(&*result))
        co_return *bytes;
    co_return std::nullopt;
}

} // namespace kolven::views::editor
