// The editor in a window of its own: edrovin_test_window OUT [TEXT]. Shows TEXT (or nothing),
// focuses the text area, prints "ready" once the window is exposed, and writes the document to
// OUT after every change, so a test outside can type with the platform's keyboard and read back
// what arrived.
#include "edrovin/edrovin_controller.h"
#include "edrovin/edrovin_document.h"
#include "edrovin/find_controller.h"
#include "edrovin/undo_redo_controller.h"
#include "edrovin/view/code_field.h"
#include "edrovin/view/edrovin.h"
#include "edrovin/view/edrovin_scroll_controller.h"
#include "platform/runtime/task.h"
#include "platform/velkar/velkar_lib.h"
#include "vantor_ui/theme/measure.h"
#include "vantor_ui/theme/theme.h"

#include <QApplication>
#include <QFile>
#include <QSaveFile>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

using namespace kolven::edrovin;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: edrovin_test_window OUT [TEXT]\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString text = argc > 2 ? QString::fromUtf8(argv[2]) : QString();
    kolven::runtime::blockOn(kolven::velkar::VelkarLib::init());

    UndoRedoController undo;
    EdrovinController controller;
    controller.setUndoController(&undo);
    FindController find(controller);
    EdrovinScrollController vertical;
    controller.load(kolven::runtime::blockOn(EdrovinDocument::fromText(text)));

    QWidget window;
    window.setWindowTitle(QStringLiteral("Edrovin test window"));
    vantor_ui::Theme::install(&window, vantor_ui::ThemeData::create({}));
    vantor_ui::MeasureScope::install(&window, std::make_shared<vantor_ui::Measure>(&window, 1.0));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* editor = new Edrovin(controller, find, undo, vertical);
    editor->setLanguage(SyntaxLanguage(SyntaxLanguage::Id::yaml));
    layout->addWidget(editor);
    window.resize(640, 360);
    window.move(0, 0);

    const auto save = [&] {
        QSaveFile f(out);
        if (f.open(QIODevice::WriteOnly)) {
            f.write(controller.text().toUtf8());
            f.commit();
        }
    };
    QObject::connect(&controller, &EdrovinController::changed, &window, save);
    save();

    window.show();
    window.activateWindow();
    editor->codeField()->setFocus(Qt::ActiveWindowFocusReason);
    QTimer::singleShot(300, [] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    const int code = app.exec();
    delete editor;
    return code;
}
