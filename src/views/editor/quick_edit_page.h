#pragma once

#include "ui/list_edit_view_quick_edit.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

namespace kolven::reactive {
class ProviderContainer;
}

namespace kolven::views::editor {

// Quick edit's page: the request's text on the editor page, titled and not renamable, with no
// save action. Leaving with a changed text applies it; a text the caller refuses asks whether to
// discard it, and the page stays when the user does not. The page covers an enclosing sheet.
// Completes when the page closes.
QCoro::Task<void> openQuickEditPage(QWidget* context, reactive::ProviderContainer& container, ui::QuickEditRequest request);

// Makes the editor page the one every quick edit opens (lists, maps, override sections), for as
// long as the container lives; uninstall before it goes.
void installQuickEditPage(reactive::ProviderContainer& container);
void uninstallQuickEditPage();

} // namespace kolven::views::editor
