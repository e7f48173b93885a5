/*
 * Wraps a path, raw bytes or a text as a deferred document loader and pushes the editor page.
 * Making a loader only copies its input; reading or parsing starts when the loader is called.
 */
#include "views/editor/open_editor.h"

#include "platform/runtime/object_scope.h"
#include "vantor_ui/routes/base_navigator.h"

namespace kolven::views::editor {

// The captures live in the returned function object, not in the coroutine frame, so that object
// must be kept until the task it started has finished. The same holds for the two loaders below.
EditorDocumentLoader fileLoader(QString path, QString ifMissing)
{
    return [path, ifMissing]() -> QCoro::Task<std::optional<edrovin::EdrovinDocument>> {
        co_return co_await openEditorFile(path, ifMissing);
    };
}

EditorDocumentLoader bytesLoader(QByteArray bytes)
{
    return [bytes]() -> QCoro::Task<std::optional<edrovin::EdrovinDocument>> {
        co_return co_await edrovin::EdrovinDocument::fromUtf8(bytes);
    };
}

EditorDocumentLoader textLoader(QString text)
{
    return [text]() -> QCoro::Task<std::optional<edrovin::EdrovinDocument>> {
        co_return co_await edrovin::EdrovinDocument::fromText(text);
    };
}

QCoro::Task<std::optional<std::any>> openEditor(QWidget* context, reactive::ProviderContainer& container,
                                                EditorPage::Args args)
{
    // Checked before the page is built, so a null context allocates nothing.
    if (!context)
        co_return std::nullopt;
    const runtime::ScopeRef scope = runtime::objectScope(context);
    auto* page = new EditorPage(container, std::move(args));
    co_return co_await scope.guard(vantor_ui::BaseNavigator::pushPage(context, page));
}

QCoro::Task<void> openReadOnlyText(QWidget* context, reactive::ProviderContainer& container, QString title,
                                   QString text, features::Language language)
{
    EditorPage::Args args;
    args.title = std::move(title);
    args.initialText = std::move(text);
    args.language = language;
    (void)co_await openEditor(context, container, std::move(args));
}

} // namespace kolven::views::editor
