/*
 * Tests a list of excluded network names at two levels. The plain functions that check, insert,
 * reorder and describe names are called directly, while the view is driven through its own methods
 * and through mouse events. The view and the test share one provider container, so an edit made in
 * the view is read back from excludeSSIDsProvider, and a value written through a notifier shows up
 * in the view. Steps that go through a dialog or an animation need a settle before the result is
 * looked at.
 */
#include "ui/forms/form_fixture.h"

#include "providers/ip_quality_state.h"
#include "providers/settings_state.h"
#include "views/settings/on_demand_view.h"
#include "vantor_ui/controls/button.h"
#include "vantor_ui/controls/input_dialog.h"
#include "vantor_ui/lists/list_header.h"
#include "vantor_ui/lists/virtual_list.h"
#include "vantor_ui/surfaces/tooltip.h"
#include "vantor_ui/surfaces/null_status.h"
#include "vantor_ui/surfaces/text_label.h"

#include <QLineEdit>

namespace kolven::views::settings {
namespace {

const QString a = QStringLiteral("Home-WiFi");
const QString b = QStringLiteral("Office");
const QString c2 = QStringLiteral("Cafe");

TEST(SsidListTest, DialogChecksAndWhereAnAnswerGoes)
{
    // The locale is loaded before the localizations are fetched, because the expected messages
    // below are English literals.
    l10n::AppLocalizations::load(l10n::Locale::fromSubtags(QStringLiteral("en")));
    const auto l10n = l10n::currentAppLocalizations();
    const QStringList list{a, b};
    // The third argument is the name being edited, or nullopt when a name is being added. A result
    // of nullopt means the name is accepted.
    EXPECT_EQ(ssidIssue(QString(), list, std::nullopt, l10n), std::optional<QString>(QStringLiteral("SSID cannot be empty")));
    EXPECT_EQ(ssidIssue(b, list, std::nullopt, l10n), std::optional<QString>(QStringLiteral("SSID already exists")));
    EXPECT_EQ(ssidIssue(b, list, b, l10n), std::nullopt) << "the edited name itself";
    EXPECT_EQ(ssidIssue(QStringLiteral("office"), list, std::nullopt, l10n), std::nullopt) << "exact comparison";
    EXPECT_EQ(ssidIssue(QStringLiteral("   "), list, std::nullopt, l10n), std::nullopt) << "taken as typed";
    // An edited name moves to the end; duplicates stored earlier go.
    EXPECT_EQ(withSsid({a, b, c2}, a, QStringLiteral("Home")), (QStringList{b, c2, QStringLiteral("Home")}));
    EXPECT_EQ(withSsid({a, a, b}, std::nullopt, c2), (QStringList{a, b, c2}));
    // The arguments are the old index and the new one: moving index 2 to 0 puts the third name in
    // front. In the two-name list below index 2 does not exist, and the list comes back unchanged.
    EXPECT_EQ(reorderedSsids({a, b, c2}, 2, 0), (QStringList{c2, a, b}));
    EXPECT_EQ(reorderedSsids({a, b}, 2, 0), (QStringList{a, b}));

    using Kind = NetworkNameState::Kind;
    EXPECT_EQ(networkNameText({.kind = Kind::connected, .ssid = a}, l10n), a);
    EXPECT_EQ(networkNameText({.kind = Kind::disconnected}, l10n), l10n.disconnected());
    EXPECT_EQ(networkNameText({.kind = Kind::unavailable}, l10n), l10n.serviceUnavailable());
}

// The container is declared before the subscription, so the subscription is destroyed first. Its
// callback does nothing; it is there to keep a listener on the list for the length of a test.
class OnDemandViewTest : public ui::testing::FormTest {
protected:
    OnDemandView* open()
    {
        auto* view = new OnDemandView(c);
        push(view);
        return view;
    }
    QStringList list() { return c.read(providers::excludeSSIDsProvider); }
    QStringList headerActions(OnDemandView* view)
    {
        QStringList out;
        // Icon buttons are told apart by their tooltips. One without a tooltip adds an empty
        // string, so it still counts in the comparison.
        for (auto* b : view->header()->findChildren<vantor_ui::IconButton*>())
            out << (b->tooltipObject() ? b->tooltipObject()->message() : QString());
        return out;
    }
    reactive::ProviderContainer c;
    reactive::Subscription keep = c.listen(providers::excludeSSIDsProvider, [](const auto&) {});
};

TEST_F(OnDemandViewTest, AddSelectAndDeleteWriteTheListAtOnce)
{
    OnDemandView* view = open();
    EXPECT_TRUE(view->emptyState()->isVisibleTo(view));
    EXPECT_EQ(headerActions(view), QStringList{QStringLiteral("Add")});

    (void)view->addOrUpdate(std::nullopt);
    // addOrUpdate returns before the dialog is answered, so its result is dropped and the test
    // plays the user. The dialog is looked up only after settling.
    w.settle();
    auto* dialog = view->window()->findChild<vantor_ui::InputDialog*>();
    ASSERT_NE(dialog, nullptr);
    dialog->controller()->setText(a);
    QTest::mouseClick(dialog->submitAction(), Qt::LeftButton);
    w.settle();
    EXPECT_EQ(list(), QStringList{a});
    EXPECT_FALSE(view->emptyState()->isVisibleTo(view));

    // Two more names are written past the view, giving three in all, to check that it works on the
    // stored list and not on one of its own.
    c.read(providers::excludeSSIDsProvider.notifier())->update([](QStringList l) { return l << b << c2; });
    w.settle();
    view->toggleSelected(b);
    w.settle();
    EXPECT_EQ(headerActions(view), (QStringList{QStringLiteral("Delete"), QStringLiteral("Select all")}));
    view->selectAll();
    EXPECT_EQ(view->selection().size(), 3);
    // With all three names already selected, a second selectAll clears the selection.
    view->selectAll();
    EXPECT_TRUE(view->selection().isEmpty());
    view->toggleSelected(a);
    view->toggleSelected(c2);
    view->deleteSelected();
    w.settle();
    EXPECT_EQ(list(), QStringList{b});
    EXPECT_TRUE(view->selection().isEmpty());
    EXPECT_EQ(headerActions(view), QStringList{QStringLiteral("Add")});
}

TEST_F(OnDemandViewTest, ANameDraggedToTheEndMovesThereAndATapStillEditsIt)
{
    c.read(providers::excludeSSIDsProvider.notifier())->update([](QStringList) { return QStringList{a, b, c2}; });
    OnDemandView* view = open();
    w.settle();
    auto* rows = view->list();
    ASSERT_TRUE(rows->isVisibleTo(view));
    EXPECT_GE(rows->height(), 3 * 56) << "the list is as tall as its rows";
    QWindow* window = w.root.windowHandle();
    const auto centre = [&](int index) {
        // Points are in the coordinates of the root widget, since the events go to its window. The
        // row is looked up on each call, so after the drop index 0 means the row that is first by
        // then.
        return rows->viewport()->mapTo(&w.root, rows->rowRect(index)->center().toPoint());
    };

    const QPoint from = centre(0);
    // The extra 20 pixels carry the pointer past the middle of the last row.
    const QPoint to = centre(2) + QPoint(0, 20);
    QTest::mousePress(window, Qt::LeftButton, {}, from);
    // The move is cut into eight steps with a frame after each, so the list sees a drag under way
    // and not a single jump. Step 8 lands exactly on the target.
    for (int step = 1; step <= 8; ++step) {
        QTest::mouseMove(window, from + (to - from) * step / 8);
        w.frame();
    }
    QTest::mouseRelease(window, Qt::LeftButton, {}, to);
    w.settle();
    EXPECT_EQ(list(), (QStringList{b, c2, a}));
    EXPECT_EQ(view->window()->findChild<vantor_ui::InputDialog*>(), nullptr) << "the drop is no tap";

    // The first row now holds the second name of the original list, so the dialog has to open with
    // that one.
    QTest::mouseClick(window, Qt::LeftButton, {}, centre(0));
    w.settle();
    auto* dialog = view->window()->findChild<vantor_ui::InputDialog*>();
    ASSERT_NE(dialog, nullptr) << "a tap edits the name";
    EXPECT_EQ(dialog->controller()->text(), b);
}

TEST_F(OnDemandViewTest, AuthorizeButtonFollowsThePermission)
{
    c.read(providers::locationPermissionsProvider.notifier())->setState(providers::WifiSsidPermission::granted);
    OnDemandView* view = open();
    EXPECT_EQ(view->authorizeButton()->label(), QStringLiteral("Authorized"));
    // The permission changes while the page is open, and the label is read with no settle in
    // between.
    c.read(providers::locationPermissionsProvider.notifier())->setState(providers::WifiSsidPermission::permanentlyDenied);
    EXPECT_EQ(view->authorizeButton()->label(), QStringLiteral("Tap to authorize"));
    // Permanently denied: the guide, without asking the system.
    (void)view->requestLocationPermission();
    auto* dialog = topDialog();
    ASSERT_NE(dialog, nullptr);
    answer(0);
    EXPECT_EQ(c.read(providers::locationPermissionsProvider), providers::WifiSsidPermission::permanentlyDenied);
}

TEST_F(OnDemandViewTest, WithoutTheSystemsNetworkServiceTheNetworkNameReadsUnavailable)
{
    // No host answers the Wi-Fi channel here, as on a machine without a system bus.
    OnDemandView* view = open();
    // The state is read asynchronously. The loop stops after 20 rounds, so a read that never
    // finishes fails the check below and does not hang the run.
    for (int i = 0; i < 20 && view->networkName().kind == NetworkNameState::Kind::reading; ++i)
        w.settle();
    EXPECT_EQ(view->networkName().kind, NetworkNameState::Kind::unavailable);
    EXPECT_EQ(view->networkNameLabel()->text(), l10n::currentAppLocalizations().serviceUnavailable());
    EXPECT_TRUE(view->networkNameLabel()->isVisibleTo(view));
}


class OnDemandWideTest : public ui::testing::FormTest {
protected:
    OnDemandWideTest() : FormTest(false, QSize(1200, 800)) {}
    reactive::ProviderContainer c;
};

TEST_F(OnDemandWideTest, TheNameDialogStandsOverTheWholeWindowNotOnlyOverThePages)
{
    vantor_ui::testing::WidePages wide(w);
    // The view is placed straight into the wide layout's page instead of being pushed, so it has
    // to be shown by hand.
    auto* view = new OnDemandView(c, wide.page());
    view->show();
    (void)view->addOrUpdate(std::nullopt);
    w.settle();
    EXPECT_TRUE(wide.alertOverTheWholeWindow());
    // Dismissing the dialog must not store a name.
    wide.dismiss();
    EXPECT_TRUE(c.read(providers::excludeSSIDsProvider).isEmpty());
}

} // namespace
} // namespace kolven::views::settings
