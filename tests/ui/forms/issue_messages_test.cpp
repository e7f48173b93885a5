/*
 * Checks the texts the forms show for invalid input, and the check of regex filters that needs the
 * core. The first tests turn issues into messages, then follow those messages into the banner and
 * the save-blocked dialog. The filter tests cover splitting and joining of filter text, then run
 * the asynchronous check against a fake core placed in a provider container. That check has two
 * empty-looking outcomes which must stay apart: an empty map means no filter was faulted, while no
 * value means nobody could judge.
 */
#include "form_fixture.h"

#include "core/core_handler_interface.h"
#include "platform/runtime/error.h"
#include "providers/runtime_state.h"
#include "ui/forms/custom_issues_banner.h"
#include "ui/forms/error_banner.h"
#include "ui/forms/filter_parts.h"
#include "ui/forms/issue_messages.h"
#include "vantor_ui/surfaces/text_label.h"

namespace kolven::ui {
namespace {

using namespace models;
using testing::FormTest;

class IssueMessagesTest : public FormTest {};

TEST_F(IssueMessagesTest, EachIssueReadsAsItsOwnMessage)
{
    // The expected texts are narrow strings holding UTF-8, because the loop signs such as › are
    // not ASCII, so they go through fromUtf8 before the comparison.
    const struct {
        CustomIssue issue;
        const char* text;
    } cases[] = {
        {DialerLoopIssue{QStringLiteral("a"), QStringLiteral("b")}, "a dials through b, which leads back to a, so the dial loops"},
        {MissingTargetIssue{QStringLiteral("Proxy")}, "Proxy is an invalid policy"},
        {MissingSubRuleIssue{QStringLiteral("sub1")}, "sub1 is an invalid SUB_RULE"},
        {InvalidPayloadIssue{RulePayloadError::dscpRange}, "A DSCP mark cannot exceed 63"},
        {InvalidFilterIssue{QStringLiteral("Filter"), QStringLiteral("missing )")}, "Filter is not a valid regex: missing )"},
        {GroupLoopIssue{{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a")}},
         "Proxy groups reference each other in a loop: a › b › a"},
        {MissingProxiesIssue{{QStringLiteral("x"), QStringLiteral("y")}}, "These proxies or policies do not exist: x, y"},
        // Arguments are plain text: nothing in a name is read as a placeholder.
        {ReservedNameIssue{QStringLiteral("%1 DIRECT")}, "%1 DIRECT is a built-in policy name and cannot be used here"},
        {EmptyNameIssue{}, "The name is empty"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(customIssueMessage(c.issue), QString::fromUtf8(c.text));
}

TEST_F(IssueMessagesTest, SeveralIssuesAreBulletedOneIsNotAndNoneGivesNoBanner)
{
    const std::vector<CustomIssue> one{EmptyNameIssue{}};
    // Two issues give two lines joined by a newline, each with its bullet. A single issue keeps
    // its bare text, and an empty list gives an empty string.
    const std::vector<CustomIssue> two{EmptyNameIssue{}, NoProxySourceIssue{}};
    EXPECT_EQ(customIssuesMessage(one), QStringLiteral("The name is empty"));
    EXPECT_EQ(customIssuesMessage(two),
              QStringLiteral("• The name is empty\n• No proxies or proxy providers are selected, so the core rejects this group"));
    EXPECT_EQ(customIssuesMessage({}), QString());

    // Without issues the banner stays a widget but takes no height, and its inner banner holds no
    // message at all rather than an empty one. Setting issues later must bring both back, so the
    // same object is used for the two states.
    auto* banner = new CustomIssuesBanner({}, false);
    banner->resize(358, 10);
    EXPECT_EQ(banner->heightForWidth(358), 0);
    EXPECT_FALSE(banner->banner()->message());
    banner->setIssues(two, false);
    EXPECT_GT(banner->heightForWidth(358), 0);
    EXPECT_EQ(banner->banner()->message(), customIssuesMessage(two));
    delete banner;
}

TEST_F(IssueMessagesTest, SaveBlockedIsAnAlertTitledCannotSave)
{
    (void)showSaveBlocked(nullptr, QStringLiteral("The name is empty"));
    // The returned value is dropped, so the dialog is reached through the fixture, and answering
    // it at the end closes it before the fixture goes away.
    auto* dialog = topDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->args().title, QStringLiteral("Can't save"));
    ASSERT_EQ(dialog->args().actions.size(), 1u);
    EXPECT_EQ(dialog->args().actions[0]->accessibleName(), QStringLiteral("Confirm"));
    answer(0);
}

TEST(FilterPartsTest, SplitsOnBackticksKeepingPartsAsTyped)
{
    // No filter, an empty one and bare backticks all give no parts, since empty parts are dropped.
    // Spaces inside a part can belong to the regex, so " HK " is not trimmed. In the other
    // direction an empty list joins to no value, not to an empty string.
    EXPECT_TRUE(filterParts(std::nullopt).isEmpty());
    EXPECT_TRUE(filterParts(QString()).isEmpty());
    EXPECT_TRUE(filterParts(QStringLiteral("``")).isEmpty());
    EXPECT_EQ(filterParts(QStringLiteral("a``b")), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(filterParts(QStringLiteral(" HK `(?i)jp")), (QStringList{QStringLiteral(" HK "), QStringLiteral("(?i)jp")}));
    EXPECT_EQ(joinFilterParts({}), std::nullopt);
    EXPECT_EQ(joinFilterParts({QStringLiteral("a"), QStringLiteral("b")}), std::optional<QString>(QStringLiteral("a`b")));
}

// A core whose filter check answers the first filter as invalid, or fails when stopped.
class FilterCore final : public core::CoreHandlerInterface {
public:
    // Counts every request, including those that fail, so a test can prove that the core was not
    // asked.
    int calls = 0;
    bool stopped = false;
    QCoro::Task<core::Json> callCore(core::CoreMethod, const core::Json&, std::optional<std::chrono::milliseconds>) override
    {
        ++calls;
        if (stopped)
            throw runtime::Error(QStringLiteral("core_stopped"), QStringLiteral("The core is not running"));
        // The index is the position in the list of filters that was sent, so this answer faults
        // the first filter whatever its text is.
        co_return core::Json::array({core::Json{{"index", 0}, {"message", "missing closing )"}}});
    }
};

// Runs a task by flushing the window until it finishes, at most 50 times. The outer optional tells
// whether the task finished, and the value inside is the task's own answer, so callers check the
// outer one first.
template <class T>
std::optional<T> runToEnd(QCoro::Task<T> task, vantor_ui::testing::RoutesWindow& w)
{
    // The result and the flag are shared with the coroutine, so one still suspended after the last
    // flush writes into live memory. The lambda captures nothing and takes them as parameters,
    // because parameters are kept in the coroutine frame while the temporary lambda is gone after
    // this statement.
    auto out = std::make_shared<std::optional<T>>();
    auto done = std::make_shared<bool>(false);
    [](auto out, auto done, QCoro::Task<T> t) -> QCoro::Task<void> {
        *out = co_await std::move(t);
        *done = true;
    }(out, done, std::move(task));
    for (int i = 0; i < 50 && !*done; ++i)
        w.flush();
    return *out;
}

TEST(CheckFiltersTest, TheCoreJudgesAndAStoppedCoreGivesNoAnswer)
{
    vantor_ui::testing::RoutesWindow w;
    auto core = std::make_shared<FilterCore>();
    reactive::ProviderContainer container(
        {providers::coreHandlerProvider.overrideWithValue(std::static_pointer_cast<core::CoreHandlerInterface>(core))});

    // Both filters are empty, so the answer is an empty map, reached without a request.
    const auto empty = runToEnd(checkFilters(container, {QString(), QString()}), w);
    ASSERT_TRUE(empty && *empty);
    EXPECT_TRUE((*empty)->empty());
    EXPECT_EQ(core->calls, 0) << "empty filters need no core";

    // "(" has index 0 and gets the core's message. "HK" at index 1 was not faulted and therefore
    // has no entry in the map.
    const auto judged = runToEnd(checkFilters(container, {QStringLiteral("("), QStringLiteral("HK")}), w);
    ASSERT_TRUE(judged && *judged);
    EXPECT_EQ(**judged, (std::map<int, QString>{{0, QStringLiteral("missing closing )")}}));

    // The fake now throws. The check must turn that into no answer, since an empty map would claim
    // that the filter passed.
    core->stopped = true;
    const auto none = runToEnd(checkFilters(container, {QStringLiteral("HK")}), w);
    ASSERT_TRUE(none);
    EXPECT_EQ(*none, std::nullopt);

    // Without any core at all there is no answer either.
    reactive::ProviderContainer bare;
    const auto bareAnswer = runToEnd(checkFilters(bare, {QStringLiteral("HK")}), w);
    ASSERT_TRUE(bareAnswer);
    EXPECT_EQ(*bareAnswer, std::nullopt);
}

} // namespace
} // namespace kolven::ui
