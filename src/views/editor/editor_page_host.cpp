/*
 * Fills a widget with one editor page and answers from it; setEditorPage must run once before the
 * text or load state is asked.
 */
#include "views/editor/editor_page_host.h"

#include "views/editor/editor_page.h"

#include <QVBoxLayout>

namespace kolven::views::editor {

QString EditorPageHost::text() const { return m_page->text(); }

bool EditorPageHost::loaded() const { return m_page->isLoaded(); }

void EditorPageHost::setEditorPage(EditorPage* page)
{
    m_page = page;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
}

} // namespace kolven::views::editor
