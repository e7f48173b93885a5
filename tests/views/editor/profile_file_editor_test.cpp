/*
 * Drives the profile file editor from opening to saving, inside an application window and with a
 * harness answering for the core. Each test builds a ProfileFileStage, writes 1.yaml before
 * calling openProfileFileEditor, and then waits until the page exists and has a controller,
 * because neither is there as soon as the call is made. The spawned result stays unfinished while
 * the editor is open and completes with the bytes to hand back. Profile id 1 ties the harness's
 * profile, the file name and the editor's argument together.
 */
#include "edrovin/edrovin_controller.h"
#include "platform/runtime/task.h"
#include "platform/secure/local_config_encryption.h"
#include "platform/velkar/velkar_lib.h"
#include "providers/action.h"
#include "providers/action_test_support.h"
#include "vantor_ui/app/vantor_app.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/routes/page_transition.h"
#include "views/editor/editor_page.h"
#include "views/editor/profile_file_editor.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::providers::test_support;
using namespace kolven::views::editor;

namespace {

struct ProfileFileStage {
    ProfileFileStage()
    {
        // The library is initialised once per process, so later stages find it ready and skip the
        // blocking call.
        if (!velkar::VelkarLib::isInitialized())
            runtime::blockOn(velkar::VelkarLib::init());
        h = std::make_unique<ActionHarness>(std::vector<models::Profile>{fileProfile(1, QStringLiteral("Office"))}, 1);
        // The editor opens over the home page of a navigator.
        home = new QWidget;
        auto* navigator = new vantor_ui::Navigator;
        QWidget* page = home;
        navigator->addRoute(new vantor_ui::HomeRoute([page](QWidget*) { return page; }));
        vantor_ui::VantorAppOptions o;
        o.home = navigator;
        o.theme = vantor_ui::ThemeData::create();
        app = std::make_unique<vantor_ui::VantorApp>(std::move(o));
        app->resize(640, 480);
        app->show();
        h->pump();
    }
    // The widgets go first, while the harness they were opened with still exists.
    ~ProfileFileStage()
    {
        app.reset();
        h.reset();
    }
    EditorPage* page() { return app->findChild<EditorPage*>(); }
    // The file is named after profile id 1. QFile closes when the function returns, so the bytes
    // are on disk before a test opens the editor.
    void writeProfile(const QByteArray& bytes)
    {
        QDir().mkpath(providers::profilesDirPath());
        QFile f(QDir(providers::profilesDirPath()).filePath(QStringLiteral("1.yaml")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    std::unique_ptr<ActionHarness> h;
    QWidget* home = nullptr;
    std::unique_ptr<vantor_ui::VantorApp> app;
};

} // namespace

TEST(ProfileFileEditor, SavingAsksTheCoreAndAComplaintKeepsTheEditWithTheCaretWhereItPoints)
{
    ProfileFileStage s;
    s.writeProfile("mixed-port: 7890\nproxies: []\n");
    std::optional<QString> complaint = QStringLiteral("did not find expected node content at line 2, column 10");
    int checks = 0;
    // The handler reads complaint by reference on every call, so one handler first refuses and
    // later accepts. A JSON null means the text is valid, a string is the complaint.
    s.h->core->standing[CoreMethod::configValidate] = [&](const Json&) {
        ++checks;
        return complaint ? Json(complaint->toStdString()) : Json(nullptr);
    };
    auto result = spawn(openProfileFileEditor(s.home, *s.h->c, fileProfile(1, QStringLiteral("Office"))));
    ASSERT_TRUE(s.h->pumpUntil([&] { return s.page() && s.page()->controller(); }));
    EditorPage* page = s.page();
    EXPECT_EQ(page->titleText(), QStringLiteral("Office"));
    EXPECT_EQ(page->text(), QStringLiteral("mixed-port: 7890\nproxies: []\n"));

    const QString broken = QStringLiteral("mixed-port: 7890\nproxies: [\n");
    page->controller()->replaceText(broken);
    page->save();
    // Both conditions are needed: the count goes up inside the check, while the page is still
    // saving and has not yet placed the caret.
    ASSERT_TRUE(s.h->pumpUntil([&] { return checks == 1 && !page->isSaving(); }));
    EXPECT_FALSE(result->done) << "a complaint keeps the editor open";
    EXPECT_EQ(page->text(), broken) << "and the edit";
    const auto caret = page->controller()->selection();
    EXPECT_EQ(page->controller()->getLineAtOffset(caret.start()), 1);
    EXPECT_EQ(caret.start() - page->controller()->getLineStartOffset(1), 9);

    complaint.reset();
    const QString fixed = QStringLiteral("mixed-port: 7890\nproxies:\n  - name: a\n");
    page->controller()->replaceText(fixed);
    page->save();
    ASSERT_TRUE(s.h->pumpUntil([&] { return result->done; }));
    EXPECT_EQ(checks, 2);
    // There are two levels of optional, the finished task's value and the editor's own answer;
    // both must be set before the double dereference below.
    ASSERT_TRUE(result->value && *result->value);
    EXPECT_EQ(**result->value, fixed.toUtf8()) << "the checked text goes back to the profile form";
}

TEST(ProfileFileEditor, TheLastEditedTextWinsOverTheFileAndABlankLabelGivesTheId)
{
    ProfileFileStage s;
    s.writeProfile("mode: rule\n");
    auto result = spawn(openProfileFileEditor(s.home, *s.h->c, fileProfile(1, QStringLiteral("  ")),
                                              QByteArray("mode: global\n")));
    ASSERT_TRUE(s.h->pumpUntil([&] { return s.page() && s.page()->controller(); }));
    EXPECT_EQ(s.page()->text(), QStringLiteral("mode: global\n"));
    EXPECT_EQ(s.page()->titleText(), QStringLiteral("1")) << "a blank label gives the id";
}

TEST(ProfileFileEditor, ASealedProfileOpensAsItsText)
{
    using secure::LocalConfigEncryption;
    ProfileFileStage s;
    // A panel's subscription is kept sealed with the local key.
    const QByteArray key(LocalConfigEncryption::kKeyLength, 'k');
    // The key has to be cached before the editor opens, and it must be the one the file is sealed
    // with.
    LocalConfigEncryption::instance().setCachedKey(key);
    s.writeProfile(LocalConfigEncryption::sealWithKey("mixed-port: 7890\nproxies: []\n", key));
    auto result = spawn(openProfileFileEditor(s.home, *s.h->c, fileProfile(1, QStringLiteral("Office"))));
    ASSERT_TRUE(s.h->pumpUntil([&] { return s.page() && s.page()->controller(); }));
    EXPECT_EQ(s.page()->text(), QStringLiteral("mixed-port: 7890\nproxies: []\n"));
    // The instance is shared by the whole process, so the test's key is taken out again.
    LocalConfigEncryption::instance().setCachedKey({});
}
