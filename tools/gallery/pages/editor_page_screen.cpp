// The editor page: find and replace, the completion popup, the context menu, the dragged scroll
// bar, the leave question, the read-only preview and the MITM module editor.
#include "gallery.h"

#include "edrovin/edrovin_controller.h"
#include "edrovin/find_controller.h"
#include "edrovin/view/code_field.h"
#include "edrovin/view/edrovin.h"
#include "l10n/app_localizations.h"
#include "platform/reactive/provider_container.h"
#include "platform/runtime/task.h"
#include "platform/velkar/velkar_lib.h"
#include "ui/dialogs.h"
#include "vantor_ui/surfaces/list_scrollbar.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/routes/page_transition.h"
#include "views/editor/editor_page.h"
#include "views/editor/editor_view.h"
#include "views/editor/open_editor.h"
#include "views/records/mitm_module_editor.h"

#include <QApplication>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QThread>

#include <functional>

namespace {

using namespace kolven;
using views::editor::EditorPage;

const QString kConfig = QStringLiteral(
    "mixed-port: 7890\n"
    "allow-lan: false\n"
    "mode: rule\n"
    "dns:\n"
    "  enable: true\n"
    "  nameserver:\n"
    "    - https://dns.example.net/dns-query\n"
    "proxies:\n"
    "  - name: \"Tokyo 01\"\n"
    "    type: vmess\n"
    "    server: tokyo.example.net\n"
    "    port: 443\n"
    "proxy-groups:\n"
    "  - name: Auto\n"
    "    type: url-test\n"
    "    proxies: [\"Tokyo 01\"]\n"
    "rules:\n"
    "  - DOMAIN-SUFFIX,example.org,Auto\n"
    "  - MATCH,DIRECT\n");

// The page as the application pushes it: the home route of a navigator of its own.
class EditorPageStage final : public QWidget {
public:
    explicit EditorPageStage(std::function<QWidget*(reactive::ProviderContainer&)> make)
    {
        // The native text library has to be up before make() builds a page, whose editor needs it.
        // A later stage in the same process skips the call.
        if (!velkar::VelkarLib::isInitialized())
            runtime::blockOn(velkar::VelkarLib::init());
        navigator = new vantor_ui::Navigator(this);
        page = make(container);
    }
    void start()
    {
        navigator->setGeometry(rect());
        QWidget* p = page;
        // The route's builder hands out the page already made in the constructor, so start() is
        // meant to run once per stage.
        navigator->addRoute(new vantor_ui::HomeRoute([p](QWidget*) { return p; }));
        // The page loads its text once it stands.
        for (int i = 0; i < 50 && !editorPage()->controller(); ++i) {
            // Waits for the controller without hanging: at most 50 rounds with a 2 ms sleep in
            // each, so about 100 ms plus the time the events take. If it still has not come,
            // start() simply returns and the caller tests for it.
            QApplication::processEvents();
            QThread::msleep(2);
        }
        QApplication::processEvents();
    }
    // The page is either an EditorPage itself or holds one among its descendants. The result is
    // null if neither is true, and start() relies on it being set.
    [[nodiscard]] EditorPage* editorPage() const
    {
        if (auto* e = qobject_cast<EditorPage*>(page))
            return e;
        return page->findChild<EditorPage*>();
    }
    // Usable only once start() has seen the controller arrive. The scenes may call it freely,
    // because addEditorPage() tests for the controller before it runs them.
    [[nodiscard]] edrovin::EdrovinController& controller() const { return *editorPage()->controller(); }
    [[nodiscard]] edrovin::CodeField* field() const { return editorPage()->view()->editor()->codeField(); }

    reactive::ProviderContainer container;
    vantor_ui::Navigator* navigator = nullptr;
    QWidget* page = nullptr;

protected:
    // The navigator sits in no layout, so it is resized by hand to fill the stage.
    void resizeEvent(QResizeEvent*) override { navigator->setGeometry(rect()); }
};

// Only the editable variant gets the save and leave callbacks; the preview goes without both.
EditorPage::Args configArgs(bool editable)
{
    EditorPage::Args a;
    a.title = QStringLiteral("Office");
    a.initialText = kConfig;
    if (editable) {
        a.onSave = [](EditorPage*, QString, views::editor::EditorContent) -> QCoro::Task<void> { co_return; };
        a.onPop = [](EditorPage*, QString, views::editor::EditorContent) -> QCoro::Task<bool> { co_return true; };
    }
    return a;
}

void addEditorPage(QString id, QString title, std::function<QWidget*(reactive::ProviderContainer&)> make,
                   std::function<void(EditorPageStage*)> scene)
{
    gallery::add({.page = QStringLiteral("Editor page"),
                  .id = std::move(id),
                  .title = std::move(title),
                  .size = {760, 560},
                  .make = [make](const gallery::Shot& shot) {
                      auto* stage = new EditorPageStage(make);
                      // The scope is installed before applyState() calls start(), so it is already
                      // in place when the page enters the navigator.
                      gallery::installViewScope(stage, shot.size);
                      return stage;
                  },
                  .applyState =
                      [scene](QWidget* w, const gallery::Shot&) {
                          auto* stage = static_cast<EditorPageStage*>(w);
                          stage->start();
                          // The scene is skipped when none was given, as for the preview and the
                          // MITM module, or when the controller did not arrive in time.
                          if (scene && stage->editorPage()->controller())
                              scene(stage);
                      },
                  .variants = {{QStringLiteral("narrow"), {390, 700}}},
                  .settleFrames = 40,
                  .fullBleed = true});
}

QWidget* configPage(reactive::ProviderContainer& c)
{
    return new EditorPage(c, configArgs(true));
}

const gallery::Registrar editorPageRegistrar([] {
    addEditorPage(QStringLiteral("editor-page-find"), QStringLiteral("Editor page: find and replace, the second of three matches"),
                  configPage, [](EditorPageStage* s) {
                      s->controller().replaceText(kConfig + QStringLiteral("# example\n"));
                      s->editorPage()->search(true);
                      auto* find = s->editorPage()->view()->findController();
                      find->setQuery(QStringLiteral("example"));
                      find->replacement = QStringLiteral("example.com");
                      // Lets pending events run between setting the query and stepping, so that
                      // results delivered through the event loop are there for next() to move
                      // over.
                      QApplication::processEvents();
                      find->next();
                  });
    addEditorPage(QStringLiteral("editor-page-completion"), QStringLiteral("Editor page: completion of a key"), configPage,
                  [](EditorPageStage* s) {
                      auto& c = s->controller();
                      const std::int64_t at = c.getLineStartOffset(3);
                      c.setSelection(edrovin::TextSelection::collapsed(at));
                      c.insertAtCurrentCursor(QStringLiteral("pro\n"));
                      c.setSelection(edrovin::TextSelection::collapsed(at + 3));
                      s->field()->setFocus();
                      QApplication::processEvents();
                      s->field()->relayout();
                      // The suggestions are set by hand, after the edit and its events have been
                      // handled, so the popup shows this fixed list. The four labels start with
                      // the typed "pro".
                      c.suggestions().setValue(std::vector<edrovin::EdrovinSuggestion>{
                          {QStringLiteral("profile"), QStringLiteral("section"), std::nullopt},
                          {QStringLiteral("proxies"), QStringLiteral("list"), std::nullopt},
                          {QStringLiteral("proxy-groups"), QStringLiteral("list"), std::nullopt},
                          {QStringLiteral("proxy-providers"), QStringLiteral("map"), std::nullopt},
                      });
                      // Counted from 0, so "proxies" is the highlighted entry.
                      c.selectedSuggestion().setValue(1);
                  });
    addEditorPage(QStringLiteral("editor-page-menu"), QStringLiteral("Editor page: the context menu on a selection"),
                  configPage, [](EditorPageStage* s) {
                      auto& c = s->controller();
                      const std::int64_t at = c.getLineStartOffset(2);
                      // "mode: rule" is 10 characters long, so the whole line is selected without
                      // its line break.
                      c.setSelection({at, at + 10});
                      s->field()->setFocus();
                      QApplication::processEvents();
                      s->field()->relayout();
                      // Aims at the middle of the third row, with 8 pixels allowed above the
                      // first. At a line height of 20, y is 58 and the row spans 48 to 68, so the
                      // click lands on the selected line.
                      const QPointF p(s->field()->textLeft() + 40, s->field()->lineHeight() * 2.5 + 8);
                      QMouseEvent press(QEvent::MouseButtonPress, p, s->field()->mapToGlobal(p), Qt::RightButton,
                                        Qt::RightButton, Qt::NoModifier);
                      QApplication::sendEvent(s->field(), &press);
                      QMouseEvent release(QEvent::MouseButtonRelease, p, s->field()->mapToGlobal(p), Qt::RightButton,
                                          Qt::NoButton, Qt::NoModifier);
                      QApplication::sendEvent(s->field(), &release);
                  });
    addEditorPage(QStringLiteral("editor-page-scrollbar"), QStringLiteral("Editor page: the dragged scroll bar names the top line"),
                  configPage, [](EditorPageStage* s) {
                      // Twelve copies of a 19-line text give 228 lines, far more than fit in the
                      // page, so the thumb has room to travel.
                      QString longer;
                      for (int i = 0; i < 12; ++i)
                          longer += kConfig;
                      s->controller().replaceText(longer);
                      QApplication::processEvents();
                      // The thumb's place and length follow from the layout, so the longer text is
                      // laid out before they are read.
                      s->field()->relayout();
                      auto* bar = s->editorPage()->view()->editor()->scrollbar();
                      const vantor_ui::ScrollbarThumb t = bar->thumb();
                      // Presses in the middle of the thumb, 4 pixels from the bar's right edge. A
                      // thumb starting at 10 with a length of 40 is pressed at y 30 and dragged to
                      // 150.
                      const QPointF on(bar->width() - 4, t.start + t.length / 2);
                      const QPointF down = on + QPointF(0, 120);
                      QMouseEvent press(QEvent::MouseButtonPress, on, bar->mapToGlobal(on), Qt::LeftButton, Qt::LeftButton,
                                        Qt::NoModifier);
                      QApplication::sendEvent(bar, &press);
                      // A move carries no button of its own, only the held one in its button
                      // state. No release follows, so the drag is still going on when the picture
                      // is taken.
                      QMouseEvent move(QEvent::MouseMove, down, bar->mapToGlobal(down), Qt::NoButton, Qt::LeftButton,
                                       Qt::NoModifier);
                      QApplication::sendEvent(bar, &move);
                  });
    addEditorPage(QStringLiteral("editor-page-leave"), QStringLiteral("Editor page: leaving with unsaved changes"),
                  configPage, [](EditorPageStage* s) {
                      s->controller().replaceText(kConfig + QStringLiteral("ipv6: true\n"));
                      // Opens the question directly instead of leaving the page, with the editor
                      // page as its context.
                      ui::Dialogs::instance().showMessage(l10n::currentAppLocalizations().saveChanges(),
                                                          {.title = QStringLiteral("Office"), .context = s->editorPage()});
                  });
    addEditorPage(QStringLiteral("editor-page-preview"), QStringLiteral("Editor page: the read-only runtime preview"),
                  [](reactive::ProviderContainer& c) { return new EditorPage(c, configArgs(false)); }, {});
    addEditorPage(QStringLiteral("editor-page-mitm"), QStringLiteral("Editor page: a new MITM module"),
                  [](reactive::ProviderContainer& c) {
                      return new views::records::MitmModuleEditorPage(c, std::nullopt, {}, {});
                  },
                  {});
});

} // namespace
