/*
 * Drives the app's dialogs the way a user would, in a test window, and checks what they show and
 * what they answer. Dialogs falls back to the navigator registered as root, so DialogsWindow
 * registers its own before a dialog is asked for and takes it back at the end. An answer arrives
 * through a coroutine task: collect() awaits it into a shared Outcome, the test presses or
 * dismisses the top dialog, and the Outcome is read once the window has settled. Later tests cover
 * banners, the choice of navigator for a new dialog, and the entry dialog with its validation.
 */
#include "../vantor_ui/routes/routes_fixture.h"

#include "ui/dialogs.h"
#include "vantor_ui/controls/selectable_text.h"
#include "vantor_ui/controls/input_dialog.h"
#include "l10n/app_localizations.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include "ui/entry_dialog.h"
#include "vantor_ui/controls/text_field.h"
#include "ui/qr_code_view.h"
#include "vantor_ui/routes/base_navigator.h"
#include "vantor_ui/routes/page_transition.h"
#include "vantor_ui/surfaces/banner.h"
#include "vantor_ui/surfaces/text_label.h"

#include <QTest>

#include <gtest/gtest.h>

namespace kolven::ui {
namespace {

using vantor_ui::testing::RoutesWindow;

// A window whose navigator is the root one, with one page holding a focusable field.
struct DialogsWindow {
    // The home route stays below whatever a test opens, so the navigator still has a page to
    // return to when a dialog pops.
    DialogsWindow()
    {
        w.navigator->addRoute(new vantor_ui::HomeRoute([](QWidget*) { return new QWidget(); }));
        vantor_ui::setRootNavigator(w.navigator);
    }
    // The root navigator and the URL launcher are global and outlive the window. Both are reset
    // while w still exists, so the next test meets neither a pointer to a destroyed navigator nor
    // a launcher that refers to this test's locals.
    ~DialogsWindow()
    {
        vantor_ui::setRootNavigator(nullptr);
        Dialogs::setUrlLauncherForTesting({});
    }
    // Returns null when the top route is no alert or has no page yet. The route's page may be the
    // dialog itself or a widget that wraps it, hence the second search among the children.
    vantor_ui::AlertDialog* topDialog()
    {
        auto* route = qobject_cast<vantor_ui::AlertRoute*>(w.navigator->currentRoute());
        if (!route || !route->page())
            return nullptr;
        if (auto* dialog = qobject_cast<vantor_ui::AlertDialog*>(route->page()))
            return dialog;
        return route->page()->findChild<vantor_ui::AlertDialog*>();
    }
    // Settling first lets a dialog that was only just asked for come up, so a test may call this
    // straight after openUrl(). The index counts the dialog's actions from 0. A failed ASSERT
    // leaves only this helper; the calling test runs on.
    void press(int action)
    {
        w.settle();
        auto* dialog = topDialog();
        ASSERT_NE(dialog, nullptr);
        QTest::mouseClick(dialog->args().actions.at(action), Qt::LeftButton);
        w.settle();
        w.flush();
    }
    // Pops the route without choosing an action, which a message dialog reports as std::nullopt.
    void dismiss()
    {
        w.settle();
        w.navigator->pop();
        w.settle();
        w.flush();
    }
    RoutesWindow w;
};

// The flag is needed beside the value because an empty optional is both the starting value and the
// answer of a dismissed dialog; only done tells the two apart.
template <class T>
struct Outcome {
    bool done = false;
    T value{};
};

// Starts awaiting the task at once and hands back the place where its answer will land. The task
// and the shared pointer go in as parameters, not captures: parameters are kept in the coroutine's
// frame, while the lambda object is a temporary that is gone before the dialog answers.
template <class T>
std::shared_ptr<Outcome<std::optional<T>>> collect(QCoro::Task<std::optional<T>> task)
{
    auto out = std::make_shared<Outcome<std::optional<T>>>();
    [](auto out, QCoro::Task<std::optional<T>> t) -> QCoro::Task<void> {
        out->value = co_await std::move(t);
        // Set after the value, so a test that sees done can rely on the value being there.
        out->done = true;
    }(out, std::move(task));
    return out;
}

// The three rounds share one window, so each must close its dialog before the next opens. The
// message holds markup on purpose: it has to come back from the text widget with its tags as
// literal characters.
TEST(DialogsTest, AMessageAnswersTrueFalseOrNoneAndShowsItsTextsPlain)
{
    DialogsWindow d;
    struct Case {
        const char* name;
        int action; // -1: dismissed
        std::optional<bool> answer;
    };
    for (const Case& c : {Case{"confirm", 1, true}, Case{"cancel", 0, false}, Case{"dismiss", -1, std::nullopt}}) {
        SCOPED_TRACE(c.name);
        auto out = collect(Dialogs::instance().showMessage(QStringLiteral("<b>proxy</b>")));
        d.w.settle();
        auto* dialog = d.topDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->args().title, QStringLiteral("Tip"));
        ASSERT_EQ(dialog->args().actions.size(), 2u);
        EXPECT_EQ(dialog->args().actions[0]->accessibleName(), QStringLiteral("Cancel"));
        EXPECT_EQ(dialog->args().actions[1]->accessibleName(), QStringLiteral("Confirm"));
        // Plain text the user can select and copy.
        auto* text = qobject_cast<vantor_ui::SelectableText*>(dialog->args().content);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->data(), QStringLiteral("<b>proxy</b>"));
        if (c.action < 0)
            d.dismiss();
        else
            d.press(c.action);
        ASSERT_TRUE(out->done);
        EXPECT_EQ(out->value, c.answer);
    }
    // An alert has only the confirming action.
    auto alert = collect(Dialogs::instance().showAlert(QStringLiteral("Done"), QStringLiteral("Import")));
    d.w.settle();
    ASSERT_EQ(d.topDialog()->args().actions.size(), 1u);
    EXPECT_EQ(d.topDialog()->args().title, QStringLiteral("Import"));
    d.press(0);
    EXPECT_EQ(alert->value, true);
}

// The issue texts are compared in English, so that locale is loaded first. Both checks return the
// text to show under the field, or std::nullopt when the entry is acceptable.
TEST(DialogsTest, UrlAndAgeKeyInputsSayWhatIsWrongInTheirOwnWords)
{
    l10n::AppLocalizations::load(l10n::Locale::fromSubtags(QStringLiteral("en")));
    const auto onlyProxies = [](const QString& t) { return t.startsWith(QStringLiteral("proxy://")); };
    const struct {
        const char* text;
        bool withAccepts;
        std::optional<QString> issue;
    } cases[] = {
        {"", false, QStringLiteral("URL cannot be empty")},
        {"not a link", false, QStringLiteral("URL must be a URL")},
        {"https://example.com/sub", false, std::nullopt},
        // The caller's test decides, even against a valid web address.
        {"https://example.com/sub", true, QStringLiteral("URL must be a URL")},
        {"proxy://node", true, std::nullopt},
    };
    // onlyProxies captures nothing, so it converts to a function pointer and can share the
    // conditional with nullptr, which stands for a caller without a test of its own.
    for (const auto& c : cases)
        EXPECT_EQ(Dialogs::urlIssue(QString::fromUtf8(c.text), c.withAccepts ? onlyProxies : nullptr), c.issue) << c.text;
    // Three blanks count as empty, while the bare prefix on the next line raises no issue.
    EXPECT_EQ(Dialogs::ageSecretKeyIssue(QStringLiteral("   ")), QStringLiteral("Age secret key cannot be empty"));
    EXPECT_EQ(Dialogs::ageSecretKeyIssue(QStringLiteral("AGE-SECRET-KEY-1")), std::nullopt);
}

// The long text goes into the edit widget itself, as typed or pasted text would, and the limit is
// read back from the controller. A valid address then replaces it, and submitting must answer
// exactly that address.
TEST(DialogsTest, UrlInputTakesAtMost2048CharactersAndAnswersTheText)
{
    l10n::AppLocalizations::load(l10n::Locale::fromSubtags(QStringLiteral("en")));
    DialogsWindow d;
    auto out = collect(Dialogs::instance().showUrlInput(QStringLiteral("Import")));
    d.w.settle();
    QWidget* page = d.w.navigator->currentRoute()->page();
    auto* input = qobject_cast<vantor_ui::InputDialog*>(page);
    if (!input)
        input = page->findChild<vantor_ui::InputDialog*>();
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->args().labelText, QStringLiteral("URL"));
    // A paste far over the limit keeps the first 2048 characters.
    const QString tooLong = QStringLiteral("https://example.com/") + QString(3000, QLatin1Char('a'));
    // The field may be backed by either kind of Qt editor, and only one of the two pointers is
    // set. The text inserted is 20 + 3000 = 3020 characters, of which 2048 may stay.
    if (QLineEdit* line = input->field()->lineEdit()) {
        line->selectAll();
        line->insert(tooLong);
    } else {
        QPlainTextEdit* plain = input->field()->plainTextEdit();
        ASSERT_NE(plain, nullptr);
        plain->selectAll();
        plain->insertPlainText(tooLong);
    }
    EXPECT_EQ(input->controller()->text().size(), 2048);
    input->controller()->setText(QStringLiteral("https://example.com/sub"));
    input->submit();
    d.w.settle();
    d.w.flush();
    ASSERT_TRUE(out->done);
    EXPECT_EQ(out->value, std::optional<QString>(QStringLiteral("https://example.com/sub")));
}

// The same link is offered three times: dismissed, cancelled with action 0 and confirmed with
// action 1. The launcher is replaced by one that records, so no browser opens.
TEST(DialogsTest, OpenUrlLaunchesOnlyAfterGo)
{
    DialogsWindow d;
    QList<QUrl> launched;
    Dialogs::setUrlLauncherForTesting([&](const QUrl& url) { launched << url; });
    const QString url = QStringLiteral("https://example.com/a");
    Dialogs::instance().openUrl(url);
    d.w.settle();
    EXPECT_EQ(d.topDialog()->args().title, QStringLiteral("External link"));
    EXPECT_EQ(d.topDialog()->args().actions[1]->accessibleName(), QStringLiteral("Go"));
    d.dismiss();
    Dialogs::instance().openUrl(url);
    d.press(0);
    // Covers the dismissed and the cancelled round together. The exact count of 1 further down
    // then shows that neither launched late.
    EXPECT_TRUE(launched.isEmpty());
    Dialogs::instance().openUrl(url);
    d.press(1);
    ASSERT_EQ(launched.size(), 1);
    EXPECT_EQ(launched[0], QUrl(url));
}

// 5000 lower-case letters are more than the largest QR code can hold, which is 2953 bytes. The
// content must then have no code view at all and a single label with the hint; a short link in the
// second half proves that the view is otherwise there.
TEST(DialogsTest, ATooLongLinkShowsOnlyTheHintNeverABrokenCode)
{
    DialogsWindow d;
    Dialogs::instance().showQrCode(QString(5000, QLatin1Char('a')), QStringLiteral("Scan"), QStringLiteral("Share"));
    d.w.settle();
    auto* content = d.topDialog()->args().content;
    EXPECT_EQ(content->findChild<QrCodeView*>(), nullptr);
    const auto labels = content->findChildren<vantor_ui::TextLabel*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0]->text(), QStringLiteral("This link is too long for a QR code. Use Copy link instead."));
    d.press(0);

    Dialogs::instance().showQrCode(QStringLiteral("https://example.com"), QStringLiteral("Scan"), QStringLiteral("Share"));
    d.w.settle();
    EXPECT_NE(d.topDialog()->args().content->findChild<QrCodeView*>(), nullptr);
    d.press(0);
    // With the second dialog closed, the top route must no longer be an alert.
    EXPECT_EQ(qobject_cast<vantor_ui::AlertRoute*>(d.w.navigator->currentRoute()), nullptr);
}

// Empty input queues nothing, one failure is spelled out, and several become a count that can be
// tapped. The queue is read directly, so the test sees the messages without looking for their
// widgets.
TEST(DialogsTest, BannersAndFailureReports)
{
    DialogsWindow d;
    auto* host = vantor_ui::BannerHost::install(&d.w.root, false, 0);
    auto texts = [&] {
        QStringList out;
        for (const auto& e : *host->queue().entries())
            out << e.message.text;
        return out;
    };
    Dialogs::instance().showBanner(QString());
    Dialogs::instance().showFailures({});
    EXPECT_TRUE(texts().isEmpty());
    Dialogs::instance().showFailures({{QStringLiteral("Home"), QStringLiteral("timeout")}});
    EXPECT_EQ(texts(), QStringList{QStringLiteral("Home: timeout")});
    // A single failure is told in full by its banner, so there is nothing more to open and no tap
    // handler is set.
    EXPECT_FALSE(host->queue().entries()->front().message.onTap);
    Dialogs::instance().showFailures({{QStringLiteral("A"), QStringLiteral("x")}, {QStringLiteral("B"), QStringLiteral("y")}});
    // The first banner gives way after its time; the count banner then shows, with its action.
    for (int i = 0; i < 40 && !texts().contains(QStringLiteral("2 items failed. Tap to view")); ++i) {
        d.w.advanceTimers(500);
        d.w.settle();
    }
    EXPECT_TRUE(texts().contains(QStringLiteral("2 items failed. Tap to view")));

    // Grouped by message in first-seen order, labels in list order.
    const auto groups = Dialogs::groupFailures({{QStringLiteral("A"), QStringLiteral("x")},
                                                {QStringLiteral("B"), QStringLiteral("y")},
                                                {QStringLiteral("C"), QStringLiteral("x")}});
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].first, QStringLiteral("x"));
    EXPECT_EQ(groups[0].second, (QStringList{QStringLiteral("A"), QStringLiteral("C")}));
    EXPECT_EQ(groups[1].second, QStringList{QStringLiteral("B")});
}

// context() decides where the next dialog opens. A plain nested navigator must not attract it,
// whereas a navigator that hosts the focused alert must.
TEST(DialogsTest, TheContextIsTheAlertHostsNavigatorElseTheRoot)
{
    DialogsWindow d;
    // Focus on a page of a nested navigator: the root one.
    auto* page = new QWidget();
    auto* nested = new vantor_ui::Navigator(page);
    auto* field = new QWidget();
    field->setFocusPolicy(Qt::StrongFocus);
    nested->addRoute(new vantor_ui::HomeRoute([field](QWidget*) { return field; }));
    d.w.navigator->pushRoute(new vantor_ui::HomeRoute([page](QWidget*) { return page; }));
    d.w.settle();
    page->resize(300, 300);
    nested->resize(300, 300);
    field->setFocus();
    d.w.flush();
    // The check of context() means something only if the focus really arrived, so this stops the
    // test otherwise.
    ASSERT_EQ(QApplication::focusWidget(), field);
    EXPECT_EQ(Dialogs::instance().context(), d.w.navigator);
    // Focus inside an alert: that alert's navigator.
    auto* inside = new QWidget();
    inside->setFocusPolicy(Qt::StrongFocus);
    Dialogs::instance().showCommonDialog<int>(inside);
    d.w.settle();
    inside->setFocus();
    d.w.flush();
    ASSERT_EQ(QApplication::focusWidget(), inside);
    auto* route = vantor_ui::Route::of(inside);
    ASSERT_NE(dynamic_cast<vantor_ui::AlertHostRoute*>(route), nullptr);
    EXPECT_EQ(Dialogs::instance().context(), route->navigator());
}

// A button that disables itself when pressed loses the focus before its handler asks for a dialog.
// context() must then still name the navigator where the focus last stood, not fall back to the
// root.
TEST(DialogsTest, APressThatDropsTheFocusStillAsksOnTheAlertHostItStoodIn)
{
    RoutesWindow w(false, vantor_ui::Brightness::light, QSize(1200, 800));
    vantor_ui::testing::WidePages wide(w);
    // A form beside the sidebar, as the panel's purchase form stands.
    auto* button = new QWidget();
    button->setFocusPolicy(Qt::StrongFocus);
    (void)vantor_ui::showFloatingDialog<int>(button, wide.page());
    w.settle();
    button->setFocus();
    w.flush();
    ASSERT_EQ(QApplication::focusWidget(), button);
    EXPECT_EQ(Dialogs::instance().context(), wide.pages);
    // Pressed, it turns itself off and the focus goes.
    button->setEnabled(false);
    w.flush();
    // Qt may pass the focus on to another widget when its holder is disabled. It is cleared there
    // too, so that context() is asked with no focus widget at all.
    if (QWidget* focused = QApplication::focusWidget())
        focused->clearFocus();
    w.flush();
    ASSERT_EQ(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(Dialogs::instance().context(), wide.pages);
}

// check() is tried alone first, then through the open dialog: a refused entry keeps the dialog
// open with its error, and an accepted one closes it with the converted result.
TEST(EntryDialogTest, RefusesEmptyAndInvalidEntriesAndClosesWithTheText)
{
    const models::Field field{.label = QStringLiteral("Host"), .value = {}, .validator = [](const QString& t) {
                                  return t.contains(' ') ? std::optional<QString>(QStringLiteral("No spaces"))
                                                         : std::nullopt;
                              }};
    // The field's validator first, then an empty entry is refused even when it accepts.
    EXPECT_EQ(EntryDialog::check(field, QStringLiteral("a b")), QStringLiteral("No spaces"));
    EXPECT_EQ(EntryDialog::check(field, QString()), QStringLiteral("Value cannot be empty"));
    EXPECT_EQ(EntryDialog::check(field, QStringLiteral("example.com")), std::nullopt);

    DialogsWindow d;
    auto out = std::make_shared<Outcome<std::optional<int>>>();
    [](auto out, QCoro::Task<std::optional<int>> t) -> QCoro::Task<void> {
        out->value = co_await std::move(t);
        out->done = true;
    }(out, EntryDialog::show<int>({.title = QStringLiteral("Add"), .field = field},
                                  [](const QString& text) { return int(text.size()); }));
    d.w.settle();
    auto* dialog = d.topDialog();
    ASSERT_NE(dialog, nullptr);
    auto* input = dialog->findChild<vantor_ui::TextFormField*>();
    ASSERT_NE(input, nullptr);
    // Confirming the empty field must neither close the dialog nor finish the task; the error
    // appears on the field instead.
    d.press(0);
    EXPECT_FALSE(out->done);
    EXPECT_EQ(input->errorText(), QStringLiteral("Value cannot be empty"));
    input->controller()->setText(QStringLiteral("example.com"));
    d.press(0);
    ASSERT_TRUE(out->done);
    // "example.com" has 11 characters, so the converter answers 11.
    EXPECT_EQ(out->value, std::optional<int>(11));
}

} // namespace
} // namespace kolven::ui
