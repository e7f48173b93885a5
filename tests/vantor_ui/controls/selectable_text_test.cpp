/*
 * Checks SelectableText as a read-only text that can be selected but is not a Tab stop. The first
 * test looks at the field inside it and at how setData treats a selection. The second shows it as
 * a dialog's message, renders the window to an image and compares pixels to prove that no
 * background of its own is drawn.
 */
#include "controls_window.h"
#include "vantor_ui/routes/routes_fixture.h"

#include "vantor_ui/controls/selectable_text.h"
#include "vantor_ui/controls/text_field.h"
#include "vantor_ui/routes/dialog.h"
#include "vantor_ui/routes/page_transition.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

namespace vantor_ui {
namespace {

using testing::ControlsWindow;

TEST(SelectableTextTest, ReadOnlySkippedByTabAndKeepsTheSelectionForTheSameText)
{
    ControlsWindow w;
    auto* before = new QLineEdit(&w.root);
    auto* text = new SelectableText(QStringLiteral("core exited: <b>code 1</b>"), std::nullopt, Qt::AlignLeft, &w.root);
    auto* after = new QLineEdit(&w.root);
    text->setGeometry(0, 40, 300, 60);
    after->move(0, 120);
    w.root.show();
    QApplication::setActiveWindow(&w.root);

    auto* plain = text->field()->plainTextEdit();
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(plain->isReadOnly());
    EXPECT_EQ(plain->toPlainText(), QStringLiteral("core exited: <b>code 1</b>")); // shown as typed

    before->setFocus();
    // Qt chains widgets in the order they are created, so the text's widgets lie between the two
    // line edits. The walk stops at the first widget that takes Tab, which would be one of them if
    // the text were a stop.
    QWidget* next = before->nextInFocusChain();
    while (next && !(next->focusPolicy() & Qt::TabFocus))
        next = next->nextInFocusChain();
    EXPECT_EQ(next, after);

    text->controller()->setSelection({0, 4});
    text->setData(QStringLiteral("core exited: <b>code 1</b>"));
    EXPECT_EQ(text->controller()->selection(), (TextSelection{0, 4}));
    text->setData(QStringLiteral("core restarted"));
    EXPECT_EQ(text->data(), QStringLiteral("core restarted"));
    // The old range 0 to 4 would still fit in the new text, so the selection has to be dropped on
    // purpose; either no selection or a bare caret will do.
    EXPECT_FALSE(text->controller()->selection().isValid() && !text->controller()->selection().isCollapsed());
}

TEST(SelectableTextTest, AsADialogMessageItIsDrawnOnTheCardInBothThemes)
{
    // The scroll area holding a dialog's content turns its background fill on; the message then
    // stood on a box of the window's colour, plain in a dark theme.
    for (const Brightness b : {Brightness::dark, Brightness::light}) {
        testing::RoutesWindow w(true, b);
        w.navigator->addRoute(new HomeRoute([](QWidget*) { return new QWidget(); }));
        w.settle();
        auto* message = new SelectableText(QStringLiteral("Save?"));
        auto* dialog = new AlertDialog({.title = QStringLiteral("Office"),
                                        .content = message,
                                        .actions = {AlertDialog::popAction("Cancel", 0), AlertDialog::popAction("OK", 1)}});
        // The pointers are passed as parameters because a coroutine keeps copies of those in its
        // frame. Captures would live in this temporary lambda, which is gone at the end of the
        // statement while the dialog is still open.
        [](QWidget* dialog, QWidget* on) -> QCoro::Task<void> {
            co_await showFloatingDialog<int>(dialog, on, true);
        }(dialog, w.navigator->currentRoute()->page());
        w.settle();
        ASSERT_TRUE(message->isVisible());
        QImage image(w.root.size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels until it is filled.
        image.fill(Qt::transparent);
        w.root.render(&image);
        const QRect box(message->mapTo(&w.root, QPoint()), message->size());
        // Beside the short text inside its box, and on the card just right of the box.
        const QPoint inside(box.right() - 4, box.center().y());
        // 4 pixels inside the box and 6 outside it, at the same height: a background drawn by the
        // message would colour only the first.
        const QPoint card(box.right() + 6, box.center().y());
        ASSERT_TRUE(dialog->cardRect().contains(dialog->mapFrom(&w.root, card)));
        EXPECT_EQ(QColor(image.pixel(inside)).name().toStdString(), QColor(image.pixel(card)).name().toStdString())
            << (b == Brightness::dark ? "dark" : "light");
    }
}

} // namespace
} // namespace vantor_ui
