#include "views/editor/quick_edit_page.h"

#include "features/editor_schema.h"
#include "views/editor/open_editor.h"
#include "vantor_ui/sheets/sheet_navigator.h"

#include <memory>

namespace kolven::views::editor {

QCoro::Task<void> openQuickEditPage(QWidget* context, reactive::ProviderContainer& container, ui::QuickEditRequest request)
{
    // Over the sheet that holds the page, not inside the sheet's own pages; a page outside any
    // sheet opens it from itself.
    QWidget* over = context ? vantor_ui::sheetNavigatorOf(context) : nullptr;
    if (!over)
        over = context;
    if (!over)
        co_return;
    // The leave guard outlives this frame's locals only through what it holds itself.
    const auto shared = std::make_shared<const ui::QuickEditRequest>(std::move(request));
    EditorPage::Args args;
    args.title = shared->title;
    args.initialText = shared->initialText;
    args.language = features::languageNamed(shared->language).value_or(features::Language::yaml);
    args.schema = features::editorSchemaNamed(shared->schema).value_or(features::EditorSchema::config);
    args.titleEditable = false;
    args.readOnly = false;
    args.onPop = [shared](EditorPage*, QString, EditorContent content) -> QCoro::Task<bool> {
        const QString text = co_await content.readText();
        co_return co_await ui::quickEditLeave(*shared, text);
    };
    (void)co_await openEditor(over, container, std::move(args));
}

void installQuickEditPage(reactive::ProviderContainer& container)
{
    ui::setQuickEditOpener([&container](QWidget* context, ui::QuickEditRequest request) -> QCoro::Task<void> {
        co_await openQuickEditPage(context, container, std::move(request));
    });
}

void uninstallQuickEditPage()
{
    ui::setQuickEditOpener({});
}

} // namespace kolven::views::editor
