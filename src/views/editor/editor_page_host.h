#pragma once

#include "vantor_ui/theme/kit_widget.h"

#include <QString>
#include <QWidget>

namespace kolven::views::editor {

class EditorPage;

// A page whose content is one editor page filling it: it hands its text and load state on.
// UI thread only.
class EditorPageHost : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    [[nodiscard]] QString text() const;
    [[nodiscard]] bool loaded() const;
    [[nodiscard]] EditorPage* editorPage() const { return m_page; }

protected:
    explicit EditorPageHost(QWidget* parent) : KitWidget(parent) {}
    // The page is made by the subclass, whose callbacks it holds; it fills this widget from now on.
    void setEditorPage(EditorPage* page);

private:
    EditorPage* m_page = nullptr;
};

} // namespace kolven::views::editor
