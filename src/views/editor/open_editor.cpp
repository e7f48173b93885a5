#include "views/editor/open_editor.h"

#include "platform/runtime/object_scope.h"
#include "ui/list_edit_view_quick_edit.h"
#include "vantor_ui/routes/base_navigator.h"

namespace kolven::views::editor {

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

namespace {

features::EditorSchema schemaNamed(const QString& name)
{
    static const std::pair<const char*, features::EditorSchema> kNames[] = {
        {"config", features::EditorSchema::config},   {"dns", features::EditorSchema::dns},
        {"ntp", features::EditorSchema::ntp},         {"sniffer", features::EditorSchema::sniffer},
        {"proxyGroup", features::EditorSchema::proxyGroup}, {"rules", features::EditorSchema::rules},
        {"provider", features::EditorSchema::provider}};
    for (const auto& [n, schema] : kNames)
        if (name == QLatin1String(n))
            return schema;
    return features::EditorSchema::config;
}

} // namespace

void installQuickEditPage(reactive::ProviderContainer& container)
{
    auto* c = &container;
    ui::setQuickEditOpener([c](QWidget* context, ui::QuickEditRequest request) -> QCoro::Task<void> {
        EditorPage::Args args;
        args.title = request.title;
        args.initialText = request.initialText;
        args.language = request.language == QStringLiteral("yaml") ? features::Language::yaml : features::Language::text;
        args.schema = schemaNamed(request.schema);
        // Saving and leaving both hand a changed text over; a refused one asks whether to drop it.
        args.onSave = [request](EditorPage* page, QString, EditorContent content) -> QCoro::Task<void> {
            QPointer<EditorPage> shown(page);
            const QString text = co_await content.readText();
            if (shown && co_await ui::quickEditLeave(shown, request, text) && shown)
                shown->close();
        };
        args.onPop = [request](EditorPage* page, QString, EditorContent content) -> QCoro::Task<bool> {
            QPointer<EditorPage> shown(page);
            const QString text = co_await content.readText();
            co_return shown && co_await ui::quickEditLeave(shown, request, text);
        };
        (void)co_await openEditor(context, *c, std::move(args));
    });
}

} // namespace kolven::views::editor
