// Install links can come from any web page: each is checked before anything is asked, the
// question names it by its bare host on its own line, and a burst of links is one question.
#include "manager/link_questions.h"

#include "manager/link_manager.h"

#include "core/completer.h"
#include "platform/runtime/fake_scheduler.h"

#include "support/case_names.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace kolven;
using kolven::manager::LinkQuestions;

namespace {

// One row of the table: an address as a link might carry it and the name the question should show
// for it. The strings are plain literals, so rows cost nothing to copy and are decoded from UTF-8
// only in the test body.
struct ShownLink {
    const char* name;
    const char* url;
    const char* shown; // nullptr: refused
    // GoogleTest finds this friend through argument-dependent lookup and prints the case's name in
    // its messages; without it the struct would be shown as raw bytes.
    friend void PrintTo(const ShownLink& c, std::ostream* os) { *os << c.name; }
};

} // namespace

class LinkQuestionsShownName : public ::testing::TestWithParam<ShownLink> { };

// Only a web address or share link is named, and only by its host.
TEST_P(LinkQuestionsShownName, IsTheBareHostOrRefused)
{
    const ShownLink& c = GetParam();
    // The literals hold characters outside ASCII, such as the umlaut and the override mark, so
    // they must be read as UTF-8 for shownName to see the real code points.
    const auto shown = LinkQuestions::shownName(QString::fromUtf8(c.url));
    if (!c.shown) {
        // The streamed text is evaluated only when the expectation fails, and then shown holds a
        // value, so the dereference never meets an empty optional.
        EXPECT_FALSE(shown) << shown->toStdString();
        return;
    }
    // Stops the case here if nothing came back, because the next line dereferences the optional.
    ASSERT_TRUE(shown);
    EXPECT_EQ(*shown, QString::fromUtf8(c.shown));
}

// Port 443 goes because it is the default for https, while 8443 and 9090 stay. The rows with a
// line break, override mark, line separator or zero width space are refused as a whole although
// their host, evil.example, is an ordinary one: the entire address is judged, not just the part
// that would be shown.
INSTANTIATE_TEST_SUITE_P(
    LinkQuestions, LinkQuestionsShownName,
    ::testing::Values(
        ShownLink{"path and token dropped", "https://subscriptions.example.com/api/v1/client/subscribe?token=secret",
                  "subscriptions.example.com"},
        ShownLink{"spaces, case and default port dropped", "  https://Sub.Example.com:443/s  ", "sub.example.com"},
        ShownLink{"other port kept", "https://sub.example.com:8443/s", "sub.example.com:8443"},
        ShownLink{"IPv4 with port", "http://127.0.0.1:9090/configs?force=true", "127.0.0.1:9090"},
        ShownLink{"IPv6 with port", "http://[::1]:9090/", "[::1]:9090"},
        ShownLink{"international host as punycode", "https://b\u00fccher.example/s", "xn--bcher-kva.example"},
        ShownLink{"share link by its scheme", "ss://YWVzLTI1Ni1nY206cGFzcw@1.2.3.4:8388#node", "ss://"},
        ShownLink{"line break", "https://evil.example/\nhttps://subscriptions.example.com (verified by KOLVEN)", nullptr},
        ShownLink{"right to left override", "https://evil.example/\u202Emoc.elpmaxe", nullptr},
        ShownLink{"line separator", "https://evil.example/\u2028https://subscriptions.example.com", nullptr},
        ShownLink{"zero width space", "https://evil.example/\u200Bpath", nullptr},
        ShownLink{"file", "file:///etc/passwd", nullptr}, ShownLink{"javascript", "javascript:alert(1)", nullptr},
        ShownLink{"ftp", "ftp://files.example/p.yaml", nullptr}, ShownLink{"no host", "https:///no-host", nullptr},
        ShownLink{"blank", "   ", nullptr}),
    kolven::case_tables::CaseName());

// The hosts form a block at the end, set off by an empty line and joined by single line breaks.
// Only that block and the count are compared, so the sentence before them can be reworded without
// touching this test.
TEST(LinkQuestions, TheQuestionNamesEachHostOnItsOwnLine)
{
    const QString one = LinkQuestions::questionText({QStringLiteral("sub.example.com")});
    EXPECT_TRUE(one.endsWith(QStringLiteral("\n\nsub.example.com"))) << one.toStdString();
    const QString two = LinkQuestions::questionText({QStringLiteral("a.example"), QStringLiteral("b.example")});
    // Neither host contains a 2, so the digit can only come from the sentence giving the number of
    // links.
    EXPECT_TRUE(two.contains(u'2'));
    EXPECT_TRUE(two.endsWith(QStringLiteral("\n\na.example\nb.example"))) << two.toStdString();
}

namespace {

// Plays the user for LinkQuestions. Each question is recorded with a completer, so a test decides
// when and how it is answered, and each accepted address lands in added. Both callbacks capture
// this object, so it has to be declared before the LinkQuestions that uses them and outlive it.
struct Asker {
    struct Question {
        QString text;
        core::Completer<bool> answer;
    };
    // Shared with the coroutine that waits for the answer, so a question stays alive and in place
    // while the vector grows or after the asking side has gone.
    std::vector<std::shared_ptr<Question>> questions;
    std::vector<QString> added;

    LinkQuestions::Confirm confirm()
    {
        // This lambda is an ordinary function that returns a task: the question is already
        // recorded when the call returns, whether or not the task has been awaited yet.
        return [this](QString, QString text) -> QCoro::Task<bool> {
            auto q = std::make_shared<Question>();
            q->text = text;
            questions.push_back(q);
            // The waiting part takes q as a parameter, which is copied into the coroutine's frame.
            // A capture would live in the temporary lambda object, which is gone once this
            // statement ends, while the coroutine still waits for the answer.
            return [](std::shared_ptr<Question> q) -> QCoro::Task<bool> { co_return co_await q->answer.future(); }(q);
        };
    }
    LinkQuestions::Add add()
    {
        return [this](const QString& url) { added.push_back(url); };
    }
};

} // namespace

TEST(LinkQuestions, LinksThatComeTogetherOrWhileAskingAreAskedAboutOnce)
{
    // Work that the code under test defers runs when drainMicrotasks is called, so the test
    // controls what counts as arriving together.
    runtime::FakeScheduler fake;
    Asker asker;
    LinkQuestions questions(asker.confirm(), asker.add());
    // Thirty different hosts, host0 to host29, are offered before anything drains; arg replaces
    // both places marked %1.
    for (int i = 0; i < 30; ++i)
        questions.offer(QStringLiteral("https://host%1.example/sub?token=%1").arg(i));
    questions.offer(QStringLiteral("file:///etc/passwd")); // refused, never asked about
    fake.drainMicrotasks();
    ASSERT_EQ(asker.questions.size(), 1u);
    // Two breaks separate the question from its list and 29 more join the 30 hosts, which makes
    // 31. Had the refused file link been listed, the count would be higher.
    EXPECT_EQ(asker.questions[0]->text.count(u'\n'), 31) << "two line breaks, then one per host";

    // Links arriving while the question is open wait for the next one.
    questions.offer(QStringLiteral("https://late.example/s"));
    // Draining while the first question is unanswered gives a second one the chance to appear,
    // which is what the next line rules out.
    fake.drainMicrotasks();
    EXPECT_EQ(asker.questions.size(), 1u);
    // The answer resumes the waiting task. In the same drain the 30 addresses are added and the
    // question for the late link opens, with no further offer needed to trigger it.
    asker.questions[0]->answer.complete(true);
    fake.drainMicrotasks();
    EXPECT_EQ(asker.added.size(), 30u);
    ASSERT_EQ(asker.questions.size(), 2u);
    EXPECT_TRUE(asker.questions[1]->text.endsWith(QStringLiteral("late.example")));
    asker.questions[1]->answer.complete(false);
    fake.drainMicrotasks();
    EXPECT_EQ(asker.added.size(), 30u) << "a declined question adds nothing";

    // Later links start a new question.
    questions.offer(QStringLiteral("https://next.example/s"));
    fake.drainMicrotasks();
    EXPECT_EQ(asker.questions.size(), 3u);
}

// The owner is destroyed between question and answer. The completer belongs to Asker and survives,
// so the answer is still delivered but must not lead to a call of the add callback.
TEST(LinkQuestions, AnAnswerAfterTheOwnerWentAddsNothing)
{
    runtime::FakeScheduler fake;
    Asker asker;
    auto questions = std::make_unique<LinkQuestions>(asker.confirm(), asker.add());
    questions->offer(QStringLiteral("https://a.example/s"));
    fake.drainMicrotasks();
    ASSERT_EQ(asker.questions.size(), 1u);
    questions.reset();
    asker.questions[0]->answer.complete(true);
    // Runs whatever the answer has woken, so the check below looks at the state after any late
    // continuation had its turn.
    fake.drainMicrotasks();
    EXPECT_TRUE(asker.added.empty());
}

// Install links as a web page opens them, percent-encoded: one whose address hides a line break
// or a bidirectional override is refused, and the one question names the loopback controller's
// address by its host alone, so nothing of the hidden text reaches it.
TEST(LinkQuestions, EncodedInstallLinksAreCheckedBeforeTheQuestion)
{
    runtime::FakeScheduler fake;
    Asker asker;
    LinkQuestions questions(asker.confirm(), asker.add());
    const char* links[] = {
        "kolven://install-config?url=https%3A%2F%2Fevil.example%2F%0Ahttps%3A%2F%2Fsubscriptions.example.com%20(verified%20by%20KOLVEN)",
        "kolven://install-config?url=https%3A%2F%2Fevil.example%2F%E2%80%AEmoc.elpmaxe.snoitpircsbus",
        "kolven://install-config?url=http%3A%2F%2F127.0.0.1%3A9090%2Fconfigs%3Fforce%3Dtrue",
    };
    // The address is decoded out of the link first and the decoded text is what gets offered. It
    // makes no difference to the test whether the first two links drop out at installConfigUrl or
    // at offer: only the third may reach the question.
    for (const char* link : links)
        if (const std::optional<QString> url = manager::installConfigUrl(QUrl(QString::fromUtf8(link))))
            questions.offer(*url);
    fake.drainMicrotasks();
    ASSERT_EQ(asker.questions.size(), 1u);
    const QString text = asker.questions[0]->text;
    EXPECT_TRUE(text.endsWith(QStringLiteral("\n\n127.0.0.1:9090"))) << text.toStdString();
    // The word configs comes from the accepted address itself, so its absence shows that the path
    // is left out; the other words belong to the refused links.
    for (const char* hidden : {"evil", "subscriptions", "verified", "configs", "\u202E"})
        EXPECT_FALSE(text.contains(QString::fromUtf8(hidden))) << hidden;
    asker.questions[0]->answer.complete(true);
    fake.drainMicrotasks();
    // Only the displayed name is shortened. The address handed on keeps its path and query, since
    // they are needed to fetch it.
    EXPECT_EQ(asker.added, (std::vector<QString>{QStringLiteral("http://127.0.0.1:9090/configs?force=true")}));
}
