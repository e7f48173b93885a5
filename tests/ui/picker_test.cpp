/*
 * Drives the picker through a real QFileDialog, without a user. A test gives the Picker singleton
 * a parent window, starts a pick or save coroutine, looks for the dialog among that window's
 * children, answers it, and then pumps the event loop until the coroutine's result lands in a
 * shared Outcome. The window has to be set before the pick starts, because the dialog is searched
 * for under it.
 */
#include "ui/picker.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace kolven::ui {
namespace {

QFileDialog* openPanel(QWidget& parent)
{
    QFileDialog* found = nullptr;
    // Polls because the panel may appear only after some events have run; gives null after two
    // seconds, so callers assert on the result.
    for (QDeadlineTimer until(2000); !found && !until.hasExpired();) {
        QApplication::processEvents();
        found = parent.findChild<QFileDialog*>();
    }
    return found;
}

// What a user typing the path into the panel's name field and pressing Open gives.
void choose(QFileDialog& panel, const QString& path)
{
    auto* name = panel.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    // A fatal assertion leaves just this helper; the calling test carries on.
    ASSERT_NE(name, nullptr);
    name->setText(path);
    // QFileDialog hides done() as protected, so the call goes through the public QDialog one and
    // still lands in the override.
    static_cast<QDialog&>(panel).done(QDialog::Accepted);
}

struct PickerWindow {
    PickerWindow()
    {
        Picker::instance().setParentWindow(&window);
    }
    // Runs before the window member is destroyed, so the singleton isn't left holding a dead
    // parent.
    ~PickerWindow() { Picker::instance().setParentWindow(nullptr); }
    QWidget window;
};

template <class T>
struct Outcome {
    bool done = false;
    std::optional<T> value;
    QString error;
};

template <class T>
std::shared_ptr<Outcome<T>> collect(QCoro::Task<std::optional<T>> task)
{
    auto out = std::make_shared<Outcome<T>>();
    // The lambda captures nothing: parameters are moved into the coroutine frame, while captures
    // would die with the temporary lambda at its first suspension.
    [](auto out, QCoro::Task<std::optional<T>> t) -> QCoro::Task<void> {
        try {
            out->value = co_await std::move(t);
        } catch (const std::exception& e) {
            // An exception becomes text, so done is still set and the test doesn't just time out.
            out->error = QString::fromUtf8(e.what());
        }
        out->done = true;
    }(out, std::move(task));
    return out;
}

template <class T>
bool settles(const std::shared_ptr<Outcome<T>>& out)
{
    for (QDeadlineTimer until(2000); !out->done && !until.hasExpired();)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return out->done;
}

// The panel deletes itself once closed: the pick still has to come back with the file, and a
// cancel with none, rather than waiting on a panel that is gone.
TEST(Picker, ChosenFileComesBackWithItsContentAndCancelWithNone)
{
    PickerWindow w;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("office.yaml"));
    {
        // The inner scope closes the file, which flushes it before the picker reads it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("proxies: []\n");
    }

    auto picked = collect(Picker::instance().pickerFile());
    QFileDialog* panel = openPanel(w.window);
    ASSERT_NE(panel, nullptr);
    choose(*panel, path);
    ASSERT_TRUE(settles(picked));
    EXPECT_EQ(picked->error, QString());
    ASSERT_TRUE(picked->value.has_value());
    EXPECT_EQ(picked->value->name, QStringLiteral("office.yaml"));
    EXPECT_EQ(picked->value->bytes, QByteArray("proxies: []\n"));

    auto cancelled = collect(Picker::instance().pickerFile());
    panel = openPanel(w.window);
    ASSERT_NE(panel, nullptr);
    panel->reject();
    ASSERT_TRUE(settles(cancelled));
    EXPECT_FALSE(cancelled->value.has_value());
}

TEST(Picker, SavedFileIsWrittenWhereTheUserChose)
{
    PickerWindow w;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("export.yaml"));

    auto saved = collect(Picker::instance().saveFile(QStringLiteral("export.yaml"), QByteArray("a: 1\n")));
    QFileDialog* panel = openPanel(w.window);
    ASSERT_NE(panel, nullptr);
    choose(*panel, path);
    ASSERT_TRUE(settles(saved));
    ASSERT_TRUE(saved->value.has_value());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("a: 1\n"));
}

// A fresh home has no downloads folder: the panel opens at home with nothing in its name field,
// not with the folder's name typed in as the file to open.
TEST(Picker, WithoutADownloadsFolderThePanelOpensAtHomeWithNoNameTyped)
{
    PickerWindow w;
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.path().toLocal8Bit());
    auto picked = collect(Picker::instance().pickerFile());
    QFileDialog* panel = openPanel(w.window);
    // Put back before the assertions, since a failing one would leave the test with the changed
    // home.
    qputenv("HOME", oldHome);
    ASSERT_NE(panel, nullptr);
    // Canonical paths make the two sides equal even when the temporary directory is reached
    // through a symlink.
    EXPECT_EQ(QFileInfo(panel->directory().absolutePath()).canonicalFilePath(), QFileInfo(home.path()).canonicalFilePath());
    auto* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), QString());
    panel->reject();
    ASSERT_TRUE(settles(picked));
    EXPECT_FALSE(picked->value.has_value());
}

} // namespace
} // namespace kolven::ui
