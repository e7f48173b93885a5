/*
 * Checks the settings rows that show a watched value and hand a user's change to a write callback,
 * along with the rules that decide whether there is a change at all. The first tests call those
 * rules directly: a text is normalised, validated and compared with the current one, and a list
 * result is compared with the current list. The later ones drive real rows with mouse clicks. The
 * fixture registers a root navigator for the dialog or editor that a tap opens, and its result
 * travels back through the event loop, so events must be processed before the outcome is read. The
 * callbacks there mostly just record, so the tests change the setting themselves.
 */
#include "ui/config_rows.h"
#include "ui/list_edit_view.h"
#include "ui/validators.h"

#include "providers/settings_state.h"
#include "vantor_ui/controls/input_dialog.h"
#include "vantor_ui/controls/switch.h"
#include "vantor_ui/lists/list_row.h"
#include "vantor_ui/routes/base_navigator.h"
#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/routes/page_transition.h"
#include "vantor_ui/surfaces/text_label.h"
#include "vantor_ui/routes/popup.h"

#include <QApplication>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace kolven::ui {
namespace {

TEST(ConfigTextRuleTest, NormalisesChecksAndWritesOnlyARealChange)
{
    const l10n::AppLocalizations l10n;
    // An empty text gets the sentence from emptyText, any other goes to the port check, and both
    // see the trimmed text.
    ConfigTextRule rule{.emptyText = [](const l10n::AppLocalizations& l) { return l.mixedPortEmpty(); },
                        .validator = [](const QString& t, const l10n::AppLocalizations& l) { return validatePortRange(t, l); },
                        .normalize = [](const QString& t) -> std::optional<QString> { return t.trimmed(); }};
    // Trimmed to 7890 first, so the spaces do not make the port invalid.
    EXPECT_EQ(rule.validate(QStringLiteral(" 7890 "), l10n), std::nullopt);
    EXPECT_EQ(rule.validate(QStringLiteral("   "), l10n), QStringLiteral("Mixed port cannot be empty"));
    // No text at all is treated like an empty one.
    EXPECT_EQ(rule.validate(std::nullopt, l10n), QStringLiteral("Mixed port cannot be empty"));
    // Above 65535, the highest port number. Only the presence of an error is checked, not its
    // wording.
    EXPECT_TRUE(rule.validate(QStringLiteral("70000"), l10n).has_value());
    // Unchanged after normalising, or dismissed: nothing to write.
    EXPECT_EQ(rule.changeFor(QStringLiteral("7890 "), QStringLiteral("7890")), std::nullopt);
    // A dismissed dialog yields no text, which must stay distinct from an entry that was emptied.
    EXPECT_EQ(rule.changeFor(std::nullopt, QStringLiteral("7890")), std::nullopt);
    // The change carries the normalised text, so the leading space never reaches the setting.
    EXPECT_EQ(rule.changeFor(QStringLiteral(" 7891"), QStringLiteral("7890")), QStringLiteral("7891"));
    // With this set, an empty text passes even though the port check is still in place.
    rule.allowEmpty = true;
    EXPECT_EQ(rule.validate(QString(), l10n), std::nullopt);
    // A row without a sentence of its own says so of the value, never of a pasted title.
    EXPECT_EQ(ConfigTextRule{}.validate(QString(), l10n), QStringLiteral("Value cannot be empty"));
}

TEST(ConfigListSummaryTest, NoneOrTheCount)
{
    const l10n::AppLocalizations l10n;
    EXPECT_EQ(configListSummary({}, l10n), QStringLiteral("None"));
    // One and two are both tried because the wording differs between singular and plural.
    EXPECT_EQ(configListSummary({QStringLiteral("a")}, l10n), QStringLiteral("1 item"));
    EXPECT_EQ(configListSummary({QStringLiteral("a"), QStringLiteral("b")}, l10n), QStringLiteral("2 items"));
}

// Rows bound to the settings: they show the watched value and write through their callback.
TEST(ConfigRowsTest, ToggleAndOptionsFollowTheSettingAndWriteTheChoice)
{
    reactive::ProviderContainer container;
    const auto floating = providers::appSettingProvider.select(
        [](const models::AppSettingProps& s) { return s.floatingNavigationBar; });
    const auto animation = providers::appSettingProvider.select(
        [](const models::AppSettingProps& s) { return s.tabAnimation; });
    // Copies the whole state, lets the caller alter one field and puts it back, so the other
    // fields keep their values. It serves both the row's callback and changes made from outside
    // the row.
    auto write = [&](auto change) {
        auto s = container.read(providers::appSettingProvider);
        change(s);
        container.read(providers::appSettingProvider.notifier())->setState(s);
    };

    std::unique_ptr<QWidget> toggle(configToggleItem(
        container, floating, [](const l10n::AppLocalizations&) { return QStringLiteral("Floating bar"); },
        [&](reactive::ProviderContainer&, bool v) { write([v](auto& s) { s.floatingNavigationBar = v; }); }));
    auto* control = toggle->findChild<vantor_ui::Switch*>();
    ASSERT_NE(control, nullptr);
    // The setting starts out on, so the click below has to turn it off.
    EXPECT_TRUE(control->value());
    // A tap writes the flipped value; the row follows the setting, so a second tap flips back.
    QTest::mouseClick(toggle.get(), Qt::LeftButton);
    EXPECT_FALSE(container.read(providers::appSettingProvider).floatingNavigationBar);
    EXPECT_FALSE(control->value());
    // Changed without a click, to show that the control follows the setting and not only its own
    // taps.
    write([](auto& s) { s.floatingNavigationBar = true; });
    EXPECT_TRUE(control->value());

    std::vector<models::TabAnimation> chosen;
    std::unique_ptr<QWidget> options(configOptionsItem<models::TabAnimation>(
        container, animation, [](const l10n::AppLocalizations&) { return QStringLiteral("Tab animation"); },
        {models::TabAnimation::slide, models::TabAnimation::fade},
        [](const models::TabAnimation& a) {
            return a == models::TabAnimation::fade ? QStringLiteral("Fade") : QStringLiteral("Slide");
        },
        [&](reactive::ProviderContainer&, models::TabAnimation a) { chosen.push_back(a); }));
    // A QPointer turns null when its widget is deleted, which is how the test can tell that the
    // old button is gone.
    QPointer<vantor_ui::PopupAnchor> shown(options->findChild<vantor_ui::PopupAnchor*>());
    ASSERT_TRUE(shown);
    write([](auto& s) { s.tabAnimation = models::TabAnimation::slide; });
    QApplication::processEvents();
    // processEvents() leaves deferred deletions waiting, so they are sent explicitly; otherwise
    // the old button could still exist at the check below.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The value button was replaced by one showing the new value.
    EXPECT_FALSE(shown);
    EXPECT_NE(options->findChild<vantor_ui::PopupAnchor*>(), nullptr);
    // A change from outside must not come back through the callback as if the user had chosen it.
    EXPECT_TRUE(chosen.empty());
}

TEST(ConfigListChangeTest, WritesOnlyAListThatDiffers)
{
    const QStringList current{QStringLiteral("a"), QStringLiteral("b")};
    // What a closed page may return, and the change it stands for. Order matters, so b, a differs
    // from a, b. A vector of strings counts as a list too, and an empty list is a real change,
    // unlike an empty any.
    const struct {
        std::any result;
        std::optional<QStringList> change;
    } cases[] = {
        {std::any(), std::nullopt}, // left without saving
        {std::any(QStringLiteral("a")), std::nullopt}, // not a list
        {std::any(current), std::nullopt},
        {std::any(QStringList{QStringLiteral("b"), QStringLiteral("a")}), QStringList{QStringLiteral("b"), QStringLiteral("a")}},
        {std::any(std::vector<QString>{QStringLiteral("a")}), QStringList{QStringLiteral("a")}},
        {std::any(QStringList{}), QStringList{}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(configListChange(c.result, current), c.change);
}

// The text and list rows on a root navigator; the language setting and the skipped update
// versions stand in for any text and list setting.
class ConfigEditRowsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The expected texts, such as "None" and "1 item", are English, so the language is fixed
        // first.
        l10n::AppLocalizations::load(l10n::Locale::fromSubtags(QStringLiteral("en")));
        navigator.resize(400, 600);
        // This route gives the rows a page to stand on and remains when an opened page is popped,
        // so one open editor means two routes.
        navigator.addRoute(new vantor_ui::RootPageRoute(new QWidget));
        vantor_ui::setRootNavigator(&navigator);
        navigator.show();
    }
    void TearDown() override
    {
        // The registered pointer refers to a member of this fixture and must not outlive it.
        vantor_ui::setRootNavigator(nullptr);
        // The factory set by the list test refers to that test's local variables, so it must not
        // stay registered for the next test.
        setListEditViewFactory({});
    }
    // Returns an empty string for a missing row, a missing subtitle and a subtitle of another type
    // alike; hasSubtitle() tells whether there is one.
    static QString subtitleOf(QWidget* row)
    {
        auto* list = qobject_cast<vantor_ui::ListRow*>(ListItem::listRowOf(row));
        auto* label = list ? qobject_cast<vantor_ui::TextLabel*>(list->subtitle()) : nullptr;
        return label ? label->text() : QString();
    }
    static bool hasSubtitle(QWidget* row)
    {
        auto* list = qobject_cast<vantor_ui::ListRow*>(ListItem::listRowOf(row));
        return list && list->subtitle();
    }
    // Stores the text in the locale field, with an empty text saved as no value. textSetting()
    // turns that back into an empty text, so the row sees what was passed in.
    void setTestUrl(const QString& text)
    {
        auto s = container.read(providers::appSettingProvider);
        s.locale = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
        container.read(providers::appSettingProvider.notifier())->setState(s);
    }
    static auto textSetting()
    {
        return providers::appSettingProvider.select(
            [](const models::AppSettingProps& s) { return s.locale.value_or(QString()); });
    }
    // The dialog's result reaches the row over a few turns of the loop.
    static void settle()
    {
        for (int i = 0; i < 8; ++i)
            QApplication::processEvents();
    }
    // Taps the row and returns the dialog now open, or null if the tap opened none.
    vantor_ui::InputDialog* openDialog(QWidget* row)
    {
        QTest::mouseClick(row, Qt::LeftButton);
        settle();
        vantor_ui::InputDialog* open = nullptr;
        // A dialog closed earlier may still be among the navigator's children, so the one whose
        // route is active is picked.
        for (auto* dialog : navigator.findChildren<vantor_ui::InputDialog*>())
            if (vantor_ui::Route::of(dialog) && vantor_ui::Route::of(dialog)->isActive())
                open = dialog;
        return open;
    }

    // Declared before the navigator and so destroyed after it, as the rows on its pages watch this
    // container.
    reactive::ProviderContainer container;
    vantor_ui::Navigator navigator;
};

TEST_F(ConfigEditRowsTest, TextRowShowsTheValueAndWritesOnlyANormalisedChange)
{
    setTestUrl(QString());
    std::vector<QString> written;
    QWidget* row = configTextItem(
        container, textSetting(), [](const l10n::AppLocalizations&) { return QStringLiteral("Test URL"); },
        [&](reactive::ProviderContainer&, QString v) { written.push_back(v); },
        {.normalize = [](const QString& t) -> std::optional<QString> { return t.trimmed(); },
         .emptyText = [](const l10n::AppLocalizations&) { return QStringLiteral("Enter a test URL"); }});
    // The page owns the row from here on, so the test does not delete it.
    row->setParent(navigator.currentRoute()->page());
    // The click is aimed at the middle of the widget, so the row needs a real size.
    row->resize(400, 56);
    row->show();
    EXPECT_FALSE(hasSubtitle(row)) << "an empty value shows no subtitle";

    setTestUrl(QStringLiteral("https://a.example/204"));
    EXPECT_EQ(subtitleOf(row), QStringLiteral("https://a.example/204"));

    // The dialog starts from the watched value; an empty entry is refused with the row's own sentence.
    auto* dialog = openDialog(row);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->args().title, QStringLiteral("Test URL"));
    EXPECT_EQ(dialog->controller()->text(), QStringLiteral("https://a.example/204"));
    // Two spaces are trimmed to an empty text before the check, hence the sentence for an empty
    // entry.
    EXPECT_EQ(dialog->args().validator(QStringLiteral("  ")), QStringLiteral("Enter a test URL"));
    // Confirming the same value after normalising writes nothing.
    dialog->controller()->setText(QStringLiteral(" https://a.example/204 "));
    dialog->submit();
    settle();
    EXPECT_TRUE(written.empty());

    dialog = openDialog(row);
    ASSERT_NE(dialog, nullptr);
    dialog->controller()->setText(QStringLiteral(" https://b.example/204"));
    dialog->submit();
    settle();
    // Exactly one write, so the earlier confirmation of the same value has not arrived late
    // either.
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0], QStringLiteral("https://b.example/204"));

    // Cancelled: nothing.
    dialog = openDialog(row);
    ASSERT_NE(dialog, nullptr);
    dialog->resetOrCancel();
    settle();
    EXPECT_EQ(written.size(), 1u);

    // The subtitle has to go again when the value is emptied, not only be absent at the start.
    setTestUrl(QString());
    EXPECT_FALSE(hasSubtitle(row));
}

TEST_F(ConfigEditRowsTest, ListRowSummarisesAndOpensTheRegisteredEditor)
{
    const auto excluded = providers::appSettingProvider.select(
        [](const models::AppSettingProps& s) { return s.skippedUpdateVersions; });
    std::vector<QStringList> written;
    QWidget* row = configListEditItem(
        container, excluded, [](const l10n::AppLocalizations&) { return QStringLiteral("Excluded networks"); },
        [&](reactive::ProviderContainer&, QStringList v) { written.push_back(v); },
        {.itemMaxLength = 32,
         .itemValidator = [](const QString& t, const l10n::AppLocalizations&) -> std::optional<QString> {
             // Its answer is checked further down through the request, to show that the validator
             // reaches the editor.
             return t.contains(QLatin1Char(' ')) ? std::optional<QString>(QStringLiteral("no spaces")) : std::nullopt;
         }});
    row->setParent(navigator.currentRoute()->page());
    row->resize(400, 56);
    row->show();
    EXPECT_EQ(subtitleOf(row), QStringLiteral("None"));
    auto s = container.read(providers::appSettingProvider);
    // The summary has to change from "None" to "1 item" without the row being built again by the
    // test.
    s.skippedUpdateVersions = {QStringLiteral("Home")};
    container.read(providers::appSettingProvider.notifier())->setState(s);
    EXPECT_EQ(subtitleOf(row), QStringLiteral("1 item"));

    // Where a pointer lands: on the row inside its open container.
    QWidget* pressed = row->childAt(row->rect().center());
    ASSERT_NE(pressed, nullptr);
    // Without another editor registered a tap opens the shell's list editor on the list.
    QTest::mouseClick(pressed, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_EQ(navigator.routes().size(), 2u);
    auto* editor = navigator.currentRoute()->page()->findChild<ListEditView*>();
    // findChild() searches only below a widget, so the page itself is tried when nothing is found
    // inside it.
    if (!editor)
        editor = qobject_cast<ListEditView*>(navigator.currentRoute()->page());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->entries(), QStringList{QStringLiteral("Home")});
    // Popped without a value, which reads as leaving without saving.
    navigator.pop();
    QApplication::processEvents();
    EXPECT_TRUE(written.empty()) << "leaving without a result writes nothing";

    std::optional<ListEditRequest> request;
    QPointer<QWidget> page;
    // Takes the place of the shell's editor for the next tap. It keeps a copy of the request for
    // the checks below and returns a bare page, which is enough for the navigator to push and pop.
    setListEditViewFactory([&](ListEditRequest r) {
        request = r;
        page = new QWidget;
        return page.data();
    });
    QTest::mouseClick(pressed, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->title, QStringLiteral("Excluded networks"));
    EXPECT_EQ(request->items, QStringList{QStringLiteral("Home")});
    EXPECT_EQ(request->itemMaxLength, 32);
    // Calling an empty function object would throw, so its presence is required first.
    ASSERT_TRUE(request->itemValidator);
    EXPECT_EQ(request->itemValidator(QStringLiteral("a b")), QStringLiteral("no spaces"));
    ASSERT_EQ(navigator.routes().size(), 2u);
    // The popped list differs from the current one, which holds only Home, so it is written once
    // and in full.
    navigator.pop(std::any(QStringList{QStringLiteral("Home"), QStringLiteral("Office")}));
    QApplication::processEvents();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0], (QStringList{QStringLiteral("Home"), QStringLiteral("Office")}));
}

} // namespace
} // namespace kolven::ui
