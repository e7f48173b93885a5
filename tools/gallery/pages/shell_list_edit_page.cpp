// Shell: the list editor page at rest, with unsaved changes, while selecting, sorting and empty.
#include "gallery.h"

#include "ui/list_edit_view.h"
#include "ui/scaffold.h"
#include "l10n/app_localizations.h"
#include "ui/validators.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/routes/page_transition.h"

#include <QResizeEvent>

#include <functional>

namespace {

using kolven::ui::ListEditView;

// The editor as the root page of its own navigator, the way a list row pushes it.
class ShellListEditStage final : public QWidget {
public:
    // The view scope goes in first, then the navigator and the editor. The editor has no parent
    // here and reaches the navigator only when start() hands it to a route.
    ShellListEditStage(QStringList items, QSize size)
    {
        gallery::installViewScope(this, size);
        navigator = new vantor_ui::Navigator(this);
        kolven::ui::ListEditRequest request;
        request.title = QStringLiteral("Bypass domains");
        request.description = QStringLiteral("Domains listed here connect directly, without the proxy.");
        request.items = std::move(items);
        request.itemMaxLength = 253;
        // Localizations are looked up at each check instead of being captured once, so a refusal
        // message follows the language current at that moment.
        request.itemValidator = [](const QString& text) {
            return kolven::ui::validateHost(text, kolven::l10n::currentAppLocalizations());
        };
        view = new ListEditView(std::move(request));
    }
    // Call it once per stage, since a second call would add another route around the same view.
    void start()
    {
        navigator->setGeometry(rect());
        // The route builder returns the widget made in the constructor instead of a new one, so
        // the view that the act callbacks change is the page on the navigator.
        QWidget* page = view;
        navigator->addRoute(new vantor_ui::HomeRoute([page](QWidget*) { return page; }));
    }
    vantor_ui::Navigator* navigator = nullptr;
    ListEditView* view = nullptr;

protected:
    // No layout manages the navigator, so without this it would keep the size it was given in
    // start().
    void resizeEvent(QResizeEvent*) override { navigator->setGeometry(rect()); }
};

QStringList shellListEditItems()
{
    return {QStringLiteral("localhost"), QStringLiteral("router.lan"), QStringLiteral("example.com"),
            QStringLiteral("intranet.example.org"), QStringLiteral("192.168.0.1")};
}

// Items and act are captured by value, so each stage is built from its own copy of the list and
// nothing refers back to this call. An empty act leaves the editor at rest.
void addShellListEditStage(const char* id, const char* title, QStringList items, std::function<void(ListEditView*)> act)
{
    gallery::add({.page = QStringLiteral("Shell"),
                  .id = QString::fromLatin1(id),
                  .title = QString::fromLatin1(title),
                  .size = {390, 620},
                  .make = [items](const gallery::Shot& shot) { return new ShellListEditStage(items, shot.size); },
                  .applyState =
                      [act](QWidget* w, const gallery::Shot&) {
                          // The cast is unchecked and relies on make, in this same entry, building
                          // a ShellListEditStage.
                          auto* stage = static_cast<ShellListEditStage*>(w);
                          stage->start();
                          if (act)
                              act(stage->view);
                      },
                  .variants = {{QStringLiteral("wide"), {720, 520}}},
                  .settleFrames = 90,
                  .fullBleed = true});
}

const gallery::Registrar shellListEditRegistrar([] {
    QStringList withInvalid = shellListEditItems();
    // Index 3 puts the refused entry fourth, between example.com and intranet.example.org, so
    // valid rows surround it.
    withInvalid.insert(3, QStringLiteral("not a host!"));
    addShellListEditStage("shell-list-edit", "List editor: entries and a refused one", withInvalid, {});
    addShellListEditStage("shell-list-edit-changed", "List editor: unsaved changes (reset and save)",
                          shellListEditItems(), [](ListEditView* view) { view->reorder(0, 2); });
    addShellListEditStage("shell-list-edit-selecting", "List editor: two entries selected", shellListEditItems(),
                          [](ListEditView* view) {
                              // Selection goes by text, not by index, so both strings must match
                              // entries of shellListEditItems() exactly.
                              view->toggleSelected(QStringLiteral("router.lan"));
                              view->toggleSelected(QStringLiteral("example.com"));
                          });
    addShellListEditStage("shell-list-edit-sorting", "List editor: sort mode", shellListEditItems(),
                          [](ListEditView* view) { view->scaffold()->toggleSorting(); });
    addShellListEditStage("shell-list-edit-empty", "List editor: no entries", {}, {});
});

} // namespace
