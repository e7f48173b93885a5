#include "controls_window.h"

#include "vantor_ui/controls/selectable_text.h"
#include "vantor_ui/controls/text_field.h"

#include <QApplication>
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
    QWidget* next = before->nextInFocusChain();
    while (next && !(next->focusPolicy() & Qt::TabFocus))
        next = next->nextInFocusChain();
    EXPECT_EQ(next, after);

    text->controller()->setSelection({0, 4});
    text->setData(QStringLiteral("core exited: <b>code 1</b>"));
    EXPECT_EQ(text->controller()->selection(), (TextSelection{0, 4}));
    text->setData(QStringLiteral("core restarted"));
    EXPECT_EQ(text->data(), QStringLiteral("core restarted"));
    EXPECT_FALSE(text->controller()->selection().isValid() && !text->controller()->selection().isCollapsed());
}

} // namespace
} // namespace vantor_ui
