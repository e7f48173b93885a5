/*
 * Drives the general settings page, the port form and the theme page, mostly with simulated clicks
 * and keys, and checks what is on screen against what is stored. The views write to a
 * ProviderContainer owned by the fixture, and the tests read the same container back. After an
 * action that shows, hides or closes something, w.settle() has to run before the result is
 * checked.
 */
#include "ui/forms/form_fixture.h"

#include "providers/patch_setting.h"
#include "providers/settings_state.h"
#include "ui/forms/form_page.h"
#include "ui/forms/form_row.h"
#include "views/settings/appearance_view.h"
#include "views/settings/general_view.h"
#include "views/settings/port_form.h"
#include "vantor_ui/controls/button.h"
#include "vantor_ui/controls/switch.h"
#include "vantor_ui/controls/text_field.h"
#include "vantor_ui/surfaces/text_label.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>

namespace kolven::views::settings {
namespace {

class GeneralViewTest : public ui::testing::FormTest {
protected:
    GeneralView* open()
    {
        auto* view = new GeneralView(c);
        push(view);
        return view;
    }
    // The switch of the row titled title: the nearest one above its label.
    static vantor_ui::Switch* switchOf(QWidget* view, const QString& title)
    {
        // Climbs from a label with the right text until an ancestor holds exactly one switch,
        // which is then the switch of that row. An ancestor with several switches means the climb
        // has left the row, so this label is given up and the next one with the same text is
        // tried.
        for (auto* label : view->findChildren<vantor_ui::TextLabel*>()) {
            if (label->text() != title)
                continue;
            for (QWidget* up = label->parentWidget(); up && up != view; up = up->parentWidget()) {
                const auto switches = up->findChildren<vantor_ui::Switch*>();
                if (switches.size() == 1)
                    return switches.front();
                if (switches.size() > 1)
                    break;
            }
        }
        // No row matched. Clicking needs a real widget, so the first test asserts on the titles
        // before it clicks them.
        return nullptr;
    }
    // Includes labels that are hidden, since findChildren does not look at visibility. A text
    // missing from this list is therefore in no label at all.
    static QStringList texts(QWidget* w)
    {
        QStringList out;
        for (auto* label : w->findChildren<vantor_ui::TextLabel*>())
            out << label->text();
        return out;
    }
    // Reads the container anew on each call and returns a copy, so a value fetched before a click
    // does not change with it.
    models::PatchClashConfig patch() { return c.read(providers::patchClashConfigProvider); }
    models::AuthenticationProps auth() { return c.read(providers::networkSettingProvider).authentication; }

    // Declared before the subscriptions, so it exists when they are made and is destroyed after
    // them.
    reactive::ProviderContainer c;
    // The settings stay as the application keeps them: listened to, never rebuilt from defaults.
    reactive::Subscription keepPatch = c.listen(providers::patchClashConfigProvider, [](const auto&) {});
    reactive::Subscription keepNetwork = c.listen(providers::networkSettingProvider, [](const auto&) {});
    reactive::Subscription keepApp = c.listen(providers::appSettingProvider, [](const auto&) {});
};

TEST_F(GeneralViewTest, FreshSwitchesAndTheRowsThatFollowControllerAndAuthentication)
{
    GeneralView* view = open();
    // The titles serve as lookup keys for switchOf, so they must match the English labels exactly.
    // Only "Minimize on exit" starts switched on.
    const struct {
        const char* title;
        bool value;
    } fresh[] = {{"Auto launch", false}, {"Silent launch", false}, {"Auto-connect", false}, {"Minimize on exit", true},
                 {"Allow LAN", false}, {"External controller", false}, {"Authentication", false}};
    for (const auto& f : fresh) {
        auto* s = switchOf(view, QString::fromLatin1(f.title));
        ASSERT_NE(s, nullptr) << f.title;
        EXPECT_EQ(s->value(), f.value) << f.title;
    }
    // isVisibleTo asks whether the row would show if the view did, so the answer does not depend
    // on the window being on screen.
    EXPECT_FALSE(view->secretRow()->isVisibleTo(view));
    EXPECT_FALSE(view->accountRow()->isVisibleTo(view));

    // The controller opened: a secret, its row, and the secret never in clear on screen.
    QTest::mouseClick(switchOf(view, QStringLiteral("External controller")), Qt::LeftButton);
    w.settle();
    EXPECT_EQ(patch().externalController, models::ExternalControllerStatus::open);
    // Must stop the test on failure: with an empty secret, the clipboard check below would pass
    // without anything being copied.
    ASSERT_EQ(patch().secret.size(), 16);
    EXPECT_TRUE(view->secretRow()->isVisibleTo(view));
    EXPECT_FALSE(texts(view).contains(patch().secret));
    // The row shows eight bullets although the secret has 16 characters, so the mask does not tell
    // its length.
    EXPECT_TRUE(texts(view->secretRow()).contains(QString(8, QChar(0x2022))));
    // Copied only on request.
    auto* copy = view->secretRow()->findChild<vantor_ui::IconButton*>();
    ASSERT_NE(copy, nullptr);
    // Emptied first, so that the text found afterwards can only come from the click on the copy
    // button.
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), patch().secret);
    QTest::mouseClick(switchOf(view, QStringLiteral("External controller")), Qt::LeftButton);
    w.settle();
    EXPECT_TRUE(patch().secret.isEmpty());
    EXPECT_FALSE(view->secretRow()->isVisibleTo(view));

    // Authentication: the account rows come with it and the account stays when it goes.
    QTest::mouseClick(switchOf(view, QStringLiteral("Authentication")), Qt::LeftButton);
    w.settle();
    EXPECT_TRUE(auth().enable);
    // Kept to compare with the account after authentication is switched off again.
    const QString user = auth().username;
    EXPECT_EQ(user.size(), 4);
    EXPECT_TRUE(view->accountRow()->isVisibleTo(view));
    EXPECT_TRUE(view->passwordRow()->isVisibleTo(view));
    EXPECT_TRUE(texts(view->accountRow()).contains(user));
    EXPECT_FALSE(texts(view).contains(auth().password));
    QTest::mouseClick(switchOf(view, QStringLiteral("Authentication")), Qt::LeftButton);
    w.settle();
    EXPECT_FALSE(view->accountRow()->isVisibleTo(view));
    EXPECT_EQ(auth().username, user);

    // Start-up switches write only their own field.
    QTest::mouseClick(switchOf(view, QStringLiteral("Minimize on exit")), Qt::LeftButton);
    EXPECT_FALSE(c.read(providers::appSettingProvider).minimizeOnExit);
    EXPECT_FALSE(c.read(providers::appSettingProvider).autoLaunch);
}

TEST_F(GeneralViewTest, PortFormRefusesConflictsWritesAllFiveAndTheRowFollows)
{
    GeneralView* view = open();
    EXPECT_TRUE(texts(view->portRow()).contains(QStringLiteral("7890")));
    auto* form = new PortForm(c);
    push(form);
    // A form sheet sizes its card by the form: five rows and the reset row need room.
    EXPECT_GT(form->heightForWidth(440), 5 * 48);
    // Selects the old text first, so the first key replaces it, and types through the line edit so
    // that its input filter applies. The assertion leaves only this lambda, not the test.
    const auto type = [&](PortField f, const QString& text) {
        QLineEdit* line = form->row(f)->findChild<QLineEdit*>();
        ASSERT_NE(line, nullptr);
        line->selectAll();
        QTest::keyClicks(line, text);
    };
    type(PortField::http, QStringLiteral("7890"));
    // 7890 is already the mixed port, so the conflict marks both rows and not just the one typed
    // in.
    EXPECT_EQ(form->page()->error(), std::optional<QString>(QStringLiteral("Please enter a different port")));
    EXPECT_TRUE(form->row(PortField::mixed)->invalid());
    EXPECT_TRUE(form->row(PortField::http)->invalid());
    // With an error on the page, save() neither closes the sheet nor writes: the stored http port
    // is still 0.
    form->save();
    w.settle();
    EXPECT_FALSE(closed);
    EXPECT_EQ(patch().port, 0);

    // Letters and a sixth digit never get in.
    type(PortField::http, QStringLiteral("80a801"));
    // The letter is dropped from 80a801, which leaves 80801. That is above the highest port
    // allowed, 49151, so the filter limits characters only and the range is left to validation.
    EXPECT_EQ(form->controller(PortField::http)->text(), QStringLiteral("80801"));
    type(PortField::http, QStringLiteral("8080"));
    type(PortField::mixed, QStringLiteral("7891"));
    EXPECT_FALSE(form->page()->error());
    form->save();
    w.settle();
    EXPECT_TRUE(closed);
    EXPECT_EQ(patch().mixedPort, 7891);
    EXPECT_EQ(patch().port, 8080);
    EXPECT_TRUE(texts(view->portRow()).contains(QStringLiteral("7891")));
}

TEST_F(GeneralViewTest, PortFormReadsThePortsOnceAndTheSubmitKeySavesLikeTheCheckMark)
{
    auto* form = new PortForm(c);
    push(form);
    // Changed elsewhere while the form is open: the fields keep what they read.
    c.read(providers::patchClashConfigProvider.notifier())->update([](models::PatchClashConfig p) {
        p.socksPort = 9100;
        return p;
    });
    // The store now holds 9100, but the form still shows the 0 it read when it was made.
    EXPECT_EQ(form->controller(PortField::socks)->text(), QStringLiteral("0"));

    // A refused field: Enter in any row writes nothing and the sheet stays.
    QLineEdit* http = form->row(PortField::http)->findChild<QLineEdit*>();
    QLineEdit* tproxy = form->row(PortField::tproxy)->findChild<QLineEdit*>();
    ASSERT_NE(http, nullptr);
    ASSERT_NE(tproxy, nullptr);
    http->setFocus();
    http->selectAll();
    // 1023 is one below the lowest port allowed, so the field is refused.
    QTest::keyClicks(http, QStringLiteral("1023"));
    QTest::keyClick(http, Qt::Key_Return);
    w.settle();
    EXPECT_FALSE(closed);
    EXPECT_EQ(patch().port, 0);
    // Every row but the last hands the input on to the next one.
    QWidget* focused = form->window()->focusWidget();
    // The focus may sit on the row itself or on a widget inside it, so both count.
    EXPECT_TRUE(focused && (focused == form->row(PortField::socks) || form->row(PortField::socks)->isAncestorOf(focused)))
        << (focused ? focused->metaObject()->className() : "no focus");
    // Fixed, Enter in the last row saves all five as they stand in the form.
    http->selectAll();
    QTest::keyClicks(http, QStringLiteral("8081"));
    QTest::keyClick(tproxy, Qt::Key_Return);
    w.settle();
    EXPECT_TRUE(closed);
    EXPECT_EQ(patch().port, 8081);
    // The 9100 stored while the form was open is overwritten, because saving writes all five
    // fields and not only the edited ones.
    EXPECT_EQ(patch().socksPort, 0) << "the form writes what it shows";

    // A form opened now shows the stored ports.
    auto* again = new PortForm(c);
    push(again);
    EXPECT_EQ(again->texts(), (PortTexts{QStringLiteral("7890"), QStringLiteral("8081"), QStringLiteral("0"),
                                         QStringLiteral("0"), QStringLiteral("0")}));
}

TEST_F(GeneralViewTest, PortResetAsksFirstThenRestoresTheDefaults)
{
    // Both ports are moved away from their defaults, so that a reset can be told from no change.
    c.read(providers::patchClashConfigProvider.notifier())->update([](models::PatchClashConfig p) {
        p.mixedPort = 9999;
        p.socksPort = 9998;
        return p;
    });
    auto* form = new PortForm(c);
    push(form);
    EXPECT_EQ(form->controller(PortField::socks)->text(), QStringLiteral("9998"));
    (void)form->reset();
    // Answer 0 declines: the form stays open and the stored ports stay as they are. Answer 1
    // further down confirms.
    answer(0);
    EXPECT_FALSE(closed);
    EXPECT_EQ(patch().mixedPort, 9999);
    // Confirmed, whatever the fields hold, even refused text.
    QLineEdit* mixed = form->row(PortField::mixed)->findChild<QLineEdit*>();
    ASSERT_NE(mixed, nullptr);
    mixed->selectAll();
    // 80 is out of range and would block a save, but the reset does not depend on what the fields
    // hold.
    QTest::keyClicks(mixed, QStringLiteral("80"));
    (void)form->reset();
    answer(1);
    EXPECT_TRUE(closed);
    EXPECT_EQ(patch().mixedPort, 7890);
    EXPECT_EQ(patch().socksPort, 0);
}


// Uses a window of 1200 by 800, wide enough for the layout in which the pages fill only a part of
// it.
class ThemeViewWideTest : public ui::testing::FormTest {
protected:
    ThemeViewWideTest() : FormTest(false, QSize(1200, 800)) {}
    reactive::ProviderContainer c;
};

TEST_F(ThemeViewWideTest, TheColourQuestionsStandOverTheWholeWindowNotOnlyOverThePages)
{
    // The view gets the inner page as its parent, so a question placed by that parent alone would
    // cover just the page.
    vantor_ui::testing::WidePages wide(w);
    auto* view = new ThemeView(c, wide.page());
    view->show();
    w.settle();
    view->deleteColor(0xff2196f3);
    w.settle();
    EXPECT_TRUE(wide.alertOverTheWholeWindow()) << "delete";
    // Closed before the next question is asked, or the alert left from the first could satisfy the
    // second check.
    wide.dismiss();
    view->resetColors();
    w.settle();
    EXPECT_TRUE(wide.alertOverTheWholeWindow()) << "reset";
    wide.dismiss();
}

} // namespace
} // namespace kolven::views::settings
