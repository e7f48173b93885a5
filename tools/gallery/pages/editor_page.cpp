// The code editor: highlighting, selection, find matches, folds, guides, a cut long line, a
// composition in progress, wrapped and unwrapped.
#include "gallery.h"

#include "edrovin/edrovin_controller.h"
#include "edrovin/edrovin_document.h"
#include "edrovin/find_controller.h"
#include "edrovin/undo_redo_controller.h"
#include "edrovin/view/code_field.h"
#include "edrovin/view/edrovin.h"
#include "edrovin/view/edrovin_scroll_controller.h"
#include "platform/runtime/task.h"
#include "platform/velkar/velkar_lib.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QVBoxLayout>

namespace {

using namespace kolven::edrovin;

const QString kProfile = QStringLiteral(
    "# Profile for the office network\n"
    "mixed-port: 7890\n"
    "allow-lan: false\n"
    "mode: rule\n"
    "log-level: info\n"
    "dns:\n"
    "  enable: true\n"
    "  ipv6: false\n"
    "  nameserver:\n"
    "    - https://dns.example.net/dns-query\n"
    "    - tls://1.1.1.1:853\n"
    "proxies:\n"
    "  - name: \"\U0001F1EF\U0001F1F5 Tokyo 01\"\n"
    "    type: vmess\n"
    "    server: tokyo.example.net\n"
    "    port: 443\n"
    "    uuid: 6f1c2a4e-8d3b-4a7e-9c21-5b0f7e3d9a12\n"
    "    tls: true\n"
    "  - name: \"Frankfurt 02\"\n"
    "    type: trojan\n"
    "    server: fra.example.net\n"
    "    port: 8443\n"
    "proxy-groups:\n"
    "  - name: Auto\n"
    "    type: url-test\n"
    "    proxies: [\"\U0001F1EF\U0001F1F5 Tokyo 01\", \"Frankfurt 02\"]\n"
    "    url: http://www.gstatic.com/generate_204\n"
    "    interval: 300\n"
    "rules:\n"
    "  - DOMAIN-SUFFIX,example.org,Auto # a rule kept long on purpose to show how the editor wraps a line\n"
    "  - MATCH,DIRECT\n");

const QString kScript = QStringLiteral(
    "// Renames every proxy after its region.\n"
    "function main(config) {\n"
    "  const regions = { tokyo: \"JP\", fra: \"DE\" };\n"
    "  for (const proxy of config.proxies ?? []) {\n"
    "    const key = Object.keys(regions).find((k) => proxy.server.includes(k));\n"
    "    if (key) {\n"
    "      proxy.name = `${regions[key]} ${proxy.name}`;\n"
    "    }\n"
    "  }\n"
    "  return config; \n"
    "}\n");

// The editor with the controllers it shows, which it outlives by none: the editor goes first.
class EditorSample final : public QWidget {
public:
    EditorSample(const QString& text, SyntaxLanguage language, bool wrap)
    {
        controller.setUndoController(&undo);
        // Blocks until the document is made, so the editor built below starts on a controller that
        // already holds its text.
        controller.load(kolven::runtime::blockOn(EdrovinDocument::fromText(text)));
        editor = new Edrovin(controller, find, undo, vertical, this);
        editor->setLanguage(language);
        editor->setLineWrap(wrap);
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(editor);
    }
    // The editor is also a child of this widget, but QWidget deletes its children only after the
    // members declared here are gone. Deleting it by hand keeps the controllers it refers to alive
    // until it is finished; it then drops out of the child list and is not deleted twice.
    ~EditorSample() override { delete editor; }

    // Focuses the text area (the caret shows), lays it out and lets the caller set the scene.
    void stage(const std::function<void(EditorSample&)>& scene)
    {
        // Focus and the pending events come before the first relayout, so the scene works on a
        // field that has its size and its lines.
        editor->codeField()->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        editor->codeField()->relayout();
        scene(*this);
        // Runs what the scene has queued, then lays out once more so that folds, selections and
        // composed text show in the picture.
        QApplication::processEvents();
        editor->codeField()->relayout();
    }
    // Takes a line number counted from 0. It toggles, so a second call for the same line would
    // unfold it again.
    void foldLine(std::int64_t line)
    {
        EditorFolding& folding = editor->codeField()->folding();
        folding.toggleFold(folding.getOrComputeFoldRange(line));
    }
    void compose(const QString& preedit)
    {
        // Places the composition's cursor at its end: "你好 nihao" has 8 characters, so the position
        // is 8. The 1 is the cursor's length, since Qt treats a length of 0 as a hidden cursor.
        QList<QInputMethodEvent::Attribute> attributes{
            {QInputMethodEvent::Cursor, static_cast<int>(preedit.size()), 1, QVariant()}};
        // No commit string is set, so the text stays a composition and is not entered into the
        // document.
        QInputMethodEvent e(preedit, attributes);
        QApplication::sendEvent(editor->codeField(), &e);
    }

    // The native text library is up before the controller makes its first rope.
    struct NativesReady {
        // Runs as part of member initialisation, which follows the order of declaration, so this
        // member has to stay above the controllers. Later samples find the library initialised and
        // skip the call.
        NativesReady()
        {
            if (!kolven::velkar::VelkarLib::isInitialized())
                kolven::runtime::blockOn(kolven::velkar::VelkarLib::init());
        }
    } natives;
    // Declaration order matters here: find is built from controller, so it must come after it, and
    // it is then destroyed before it.
    UndoRedoController undo;
    EdrovinController controller;
    FindController find{controller};
    EdrovinScrollController vertical;
    Edrovin* editor = nullptr;
};

// Unchecked cast: it holds because the make function of each entry that uses it returns an
// EditorSample.
EditorSample* sample(QWidget* w) { return static_cast<EditorSample*>(w); }

const gallery::Registrar registrar([] {
    const SyntaxLanguage yaml(SyntaxLanguage::Id::yaml);
    const SyntaxLanguage js(SyntaxLanguage::Id::javascript);

    gallery::add({.page = QStringLiteral("Editor"),
                  .id = QStringLiteral("editor-yaml"),
                  .title = QStringLiteral("YAML: a selection, find matches with the current one, a folded block, guides"),
                  .size = {620, 460},
                  .make = [yaml](const gallery::Shot&) { return new EditorSample(kProfile, yaml, false); },
                  .applyState =
                      [](QWidget* w, const gallery::Shot&) {
                          sample(w)->stage([](EditorSample& s) {
                              s.foldLine(5); // dns:
                              s.find.show(false);
                              s.find.find(QStringLiteral("example"), false);
                              s.find.next();
                              // "vmess" selected
                              const std::int64_t line = s.controller.getLineStartOffset(13);
                              s.controller.setSelection({line + 10, line + 15});
                          });
                      }});

    gallery::add({.page = QStringLiteral("Editor"),
                  .id = QStringLiteral("editor-yaml-wrapped"),
                  .title = QStringLiteral("YAML wrapped at the width, the caret in a wrapped line"),
                  .size = {380, 460},
                  .make = [yaml](const gallery::Shot&) { return new EditorSample(kProfile, yaml, true); },
                  .applyState =
                      [](QWidget* w, const gallery::Shot&) {
                          sample(w)->stage([](EditorSample& s) {
                              const std::int64_t line = s.controller.getLineStartOffset(29);
                              s.controller.setSelection(TextSelection::collapsed(line + 50));
                          });
                      }});

    gallery::add({.page = QStringLiteral("Editor"),
                  .id = QStringLiteral("editor-javascript"),
                  .title = QStringLiteral("JavaScript with a composition in progress"),
                  .size = {620, 300},
                  .make = [js](const gallery::Shot&) { return new EditorSample(kScript, js, false); },
                  .applyState =
                      [](QWidget* w, const gallery::Shot&) {
                          sample(w)->stage([](EditorSample& s) {
                              // After "config;" and before the space on the return line.
                              const std::int64_t line = s.controller.getLineStartOffset(9);
                              // Two spaces and the 14 characters of "return config;" make column
                              // 16. The caret has to stand here before compose(), because the
                              // composition appears at the caret.
                              s.controller.setSelection(TextSelection::collapsed(line + 16));
                              s.compose(QStringLiteral("你好 nihao"));
                          });
                      }});

    gallery::add({.page = QStringLiteral("Editor"),
                  .id = QStringLiteral("editor-brackets"),
                  .title = QStringLiteral("JavaScript: the brace before the caret boxed with its partner"),
                  .size = {620, 300},
                  .make = [js](const gallery::Shot&) { return new EditorSample(kScript, js, false); },
                  .applyState =
                      [](QWidget* w, const gallery::Shot&) {
                          sample(w)->stage([](EditorSample& s) {
                              // Right after the "}" that closes the if block.
                              const std::int64_t line = s.controller.getLineStartOffset(7);
                              // The brace follows four spaces, so it occupies column 4 and column
                              // 5 is right behind it.
                              s.controller.setSelection(TextSelection::collapsed(line + 5));
                          });
                      }});

    gallery::add({.page = QStringLiteral("Editor"),
                  .id = QStringLiteral("editor-long-line"),
                  .title = QStringLiteral("A line of 12000 characters cut after 10000, scrolled to its end"),
                  .size = {620, 200},
                  .make =
                      [yaml](const gallery::Shot&) {
                          QString text = QStringLiteral("rules:\n  - ");
                          // The loop ends on the total length, not on a count; i only makes the
                          // host names differ. The first 7 characters belong to the "rules:" line,
                          // so the long line has at least 11993, well past the cut at 10000.
                          for (int i = 0; text.size() < 12000; ++i)
                              text += QStringLiteral("DOMAIN,host%1.example.net,Auto; ").arg(i);
                          text += QStringLiteral("\n  - MATCH,DIRECT\n");
                          return new EditorSample(text, yaml, false);
                      },
                  .applyState =
                      [](QWidget* w, const gallery::Shot&) {
                          sample(w)->stage([](EditorSample& s) {
                              // Keeps the caret in the short first line, away from the long one,
                              // before the view is scrolled sideways.
                              s.controller.setSelection(TextSelection::collapsed(3));
                              QApplication::processEvents();
                              // The scroll range comes from the layout, so the field is laid out
                              // before maxExtent() is read; otherwise the jump could fall short of
                              // the end.
                              s.editor->codeField()->relayout();
                              auto& h = s.editor->horizontalScroll();
                              h.jumpTo(h.maxExtent());
                          });
                      }});
});

} // namespace
