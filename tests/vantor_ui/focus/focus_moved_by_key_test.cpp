/*
 * Checks the flag that says whether focus was last moved by a key, and the adapter that makes it
 * listen. The flag lives in one instance shared by the tests, and input counts only while at least
 * one RemoteFocusAdapter exists. Adapters therefore have to be gone by the end of a test, or the
 * attach count expected by the next one would be off.
 */
#include "vantor_ui/focus/focus_moved_by_key.h"
#include "vantor_ui/focus/remote_focus_adapter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace vantor_ui {
namespace {

// sendEvent delivers synchronously and takes no ownership, so the event can live on the stack.
void key(QWidget* target, int k, QEvent::Type type = QEvent::KeyPress)
{
    QKeyEvent e(type, k, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}

void click(QWidget* target)
{
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(1, 1), target->mapToGlobal(QPointF(1, 1)), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}

TEST(FocusMovedByKeyTest, KeysTurnItOnAndPointersOff)
{
    FocusMovedByKey& f = FocusMovedByKey::instance();
    QWidget window;
    auto* button = new QPushButton(&window);
    auto* field = new QLineEdit(&window);
    window.show();
    auto adapter = std::make_unique<RemoteFocusAdapter>();
    int notices = 0;
    QObject::connect(&f, &FocusMovedByKey::changed, &window, [&] { ++notices; });

    struct Case {
        QWidget* focus;
        int key;
        QEvent::Type type;
        bool moved;
    };
    const Case cases[] = {
        {button, Qt::Key_Tab, QEvent::KeyPress, true},
        {button, Qt::Key_Return, QEvent::KeyPress, true},
        {button, Qt::Key_Enter, QEvent::KeyPress, true},
        {button, Qt::Key_Down, QEvent::KeyPress, true},
        {field, Qt::Key_Down, QEvent::KeyPress, false}, // arrows move the caret in a text field
        {field, Qt::Key_Tab, QEvent::KeyPress, true},
        {button, Qt::Key_A, QEvent::KeyPress, false},
        {button, Qt::Key_Tab, QEvent::KeyRelease, false}, // a release never changes it
    };
    for (const Case& c : cases) {
        // Each case starts from a press that turns the flag off; otherwise a true left by the
        // previous key would hide a key that does nothing.
        click(&window);
        ASSERT_FALSE(f.moved());
        c.focus->setFocus();
        QApplication::setActiveWindow(&window);
        key(c.focus, c.key, c.type);
        EXPECT_EQ(f.moved(), c.moved) << c.key;
    }
    const int before = notices;
    f.setMoved(f.moved()); // unchanged: no notice
    EXPECT_EQ(notices, before);
}

TEST(FocusMovedByKeyTest, ListensWhileAnyAdapterLives)
{
    FocusMovedByKey& f = FocusMovedByKey::instance();
    QWidget window;
    window.show();
    auto first = std::make_unique<RemoteFocusAdapter>();
    auto second = std::make_unique<RemoteFocusAdapter>();
    // The count is exact, so it also shows that no adapter from an earlier test is still attached.
    EXPECT_EQ(f.attachCount(), 2);
    second.reset();
    key(&window, Qt::Key_Tab);
    EXPECT_TRUE(f.moved()); // still listening
    first.reset();
    EXPECT_EQ(f.attachCount(), 0);
    EXPECT_FALSE(f.moved()); // the last detach turns it off
    key(&window, Qt::Key_Tab);
    EXPECT_FALSE(f.moved());
}

TEST(RemoteFocusAdapterTest, PublishesItsMode)
{
    QWidget lone;
    // A widget with no adapter among its parents reads as not enabled.
    EXPECT_FALSE(RemoteFocusAdapter::isEnabledOf(&lone));
    RemoteFocusAdapter adapter(true);
    auto* child = new QWidget(&adapter);
    EXPECT_TRUE(RemoteFocusAdapter::isEnabledOf(child));
    // The child reads the new mode through its parent adapter without being rebuilt or told.
    adapter.setRemote(false);
    EXPECT_FALSE(RemoteFocusAdapter::isEnabledOf(child));
}

} // namespace
} // namespace vantor_ui
