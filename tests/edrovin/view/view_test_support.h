#pragma once

#include "edrovin/edrovin_controller.h"
#include "edrovin/edrovin_document.h"
#include "edrovin/find_controller.h"
#include "edrovin/undo_redo_controller.h"
#include "edrovin/view/code_field.h"
#include "edrovin/view/edrovin.h"
#include "edrovin/view/edrovin_scroll_controller.h"
#include "platform/runtime/task.h"
#include "platform/velkar/velkar_lib.h"
#include "vantor_ui/surfaces/fake_time.h"
#include "vantor_ui/theme/measure.h"
#include "vantor_ui/theme/theme.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <memory>

namespace kolven::edrovin::test {

inline TextSelection at(std::int64_t offset) { return TextSelection::collapsed(offset); }

// An editor on a themed stage, on the fake clock and frame driver: the controllers it shows, the
// text area inside it and ways to send it keys and pointer events as the platform would.
class EditorStage {
public:
    explicit EditorStage(const QString& text = {}, QSize size = {480, 320},
                         vantor_ui::Brightness brightness = vantor_ui::Brightness::light)
    {
        if (!velkar::VelkarLib::isInitialized())
            runtime::blockOn(velkar::VelkarLib::init());
        controller = std::make_unique<EdrovinController>();
        controller->setUndoController(&undo);
        find = std::make_unique<FindController>(*controller);
        vantor_ui::Theme::install(&root, vantor_ui::ThemeData::create({.brightness = brightness}));
        vantor_ui::MeasureScope::install(&root, std::make_shared<vantor_ui::Measure>(&root, 1.0));
        root.resize(size);
        editor = new Edrovin(*controller, *find, undo, vertical, &root);
        editor->setGeometry(QRect(QPoint(0, 0), size));
        load(text);
        root.show();
        editor->codeField()->setFocus(Qt::OtherFocusReason);
        settle();
    }
    ~EditorStage()
    {
        delete editor;
        find.reset();
        controller.reset();
    }

    void load(const QString& text)
    {
        controller->load(runtime::blockOn(EdrovinDocument::fromText(text)));
        settle();
    }
    // Lets timers, frames and posted events run, then lays the text out.
    void settle(int ms = 20)
    {
        time.advance(ms);
        QCoreApplication::processEvents();
        time.frame();
        field()->relayout();
        (void)field()->frame();
    }
    [[nodiscard]] CodeField* field() const { return editor->codeField(); }
    [[nodiscard]] QString text() const { return controller->text(); }
    [[nodiscard]] TextSelection selection() const { return controller->selection(); }

    // --- keys ---
    bool key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {})
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(field(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
        QApplication::sendEvent(field(), &release);
        settle();
        return press.isAccepted();
    }
    void type(const QString& text)
    {
        for (const QChar c : text)
            key(c == QLatin1Char('\n') ? Qt::Key_Return : 0, Qt::NoModifier, QString(c));
    }
    // Whether a window shortcut would lose the key to the editor.
    bool overrides(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent e(QEvent::ShortcutOverride, key, modifiers);
        e.ignore();
        QApplication::sendEvent(field(), &e);
        return e.isAccepted();
    }

    // --- pointer, in the text area's coordinates ---
    void press(QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier, Qt::MouseButton button = Qt::LeftButton)
    {
        QMouseEvent e(QEvent::MouseButtonPress, at, field()->mapToGlobal(at), button, button, modifiers);
        QApplication::sendEvent(field(), &e);
        m_buttons = button;
    }
    void move(QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QMouseEvent e(QEvent::MouseMove, at, field()->mapToGlobal(at), Qt::NoButton, m_buttons, modifiers);
        QApplication::sendEvent(field(), &e);
    }
    void release(QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const auto button = static_cast<Qt::MouseButton>(m_buttons.toInt());
        QMouseEvent e(QEvent::MouseButtonRelease, at, field()->mapToGlobal(at), button, Qt::NoButton, modifiers);
        QApplication::sendEvent(field(), &e);
        m_buttons = Qt::NoButton;
    }
    void doubleClickEvent(QPointF at)
    {
        QMouseEvent e(QEvent::MouseButtonDblClick, at, field()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(field(), &e);
    }
    // A click as the platform sends it; a second within the double-click time also gets its
    // double-click event, as Qt sends one.
    void click(QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        press(at, modifiers);
        release(at, modifiers);
        settle(1);
    }
    // A point in the text area just right of the caret place of a document offset, halfway
    // down its row.
    [[nodiscard]] QPointF pointAt(std::int64_t offset)
    {
        const CaretInfo caret = field()->lineLayout().caretInfo(offset);
        return field()->toLocal({caret.x, caret.y}) + QPointF(1, caret.height / 2);
    }

    // The text area as painted.
    [[nodiscard]] QImage grab() const { return field()->grab().toImage(); }

    vantor_ui::testing::FakeTime time;
    UndoRedoController undo;
    std::unique_ptr<EdrovinController> controller;
    std::unique_ptr<FindController> find;
    EdrovinScrollController vertical;
    QWidget root;
    Edrovin* editor = nullptr;

private:
    Qt::MouseButtons m_buttons = Qt::NoButton;
};

} // namespace kolven::edrovin::test
