// One error base: code and text read the same from the object and from an exception_ptr.
#include "platform/runtime/error.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <stdexcept>

using namespace kolven::runtime;

namespace {

class Worded final : public Error {
public:
    Worded() : Error(QStringLiteral("http_status"), QStringLiteral("404")) { setWhat(text()); }
    QString text() const override { return QStringLiteral("HTTP 404"); }
};

template<typename E>
std::exception_ptr thrown(E e)
{
    return std::make_exception_ptr(std::move(e));
}

int softFailures(bool cond)
{
    KOLVEN_ASSERT(cond, return -1);
    return 1;
}

} // namespace

TEST(Error, CodeAndTextOfEveryKindOfFailure)
{
    struct Case {
        std::exception_ptr e;
        QString code;
        QString text;
    } cases[] = {
        {thrown(Error(QStringLiteral("config_rejected"), QStringLiteral("bad port"))), QStringLiteral("config_rejected"),
         QStringLiteral("bad port")},
        {thrown(Worded()), QStringLiteral("http_status"), QStringLiteral("HTTP 404")},
        {thrown(TaskDropped()), QStringLiteral("task_dropped"), QStringLiteral("the task's owner went before it finished")},
        {thrown(std::runtime_error("disk full")), QString(), QStringLiteral("disk full")},
        {thrown(42), QString(), QStringLiteral("unknown error")},
        {nullptr, QString(), QString()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(errorCode(c.e), c.code);
        EXPECT_EQ(errorText(c.e), c.text);
    }
    // what() says what the text says, for code that only knows std::exception.
    const Worded w;
    EXPECT_STREQ(w.what(), "HTTP 404");
    EXPECT_EQ(errorText(static_cast<const std::exception&>(w)), QStringLiteral("HTTP 404"));
}

QStringList g_logged;

TEST(Error, SoftAssertLogsAndRunsItsAction)
{
    g_logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
        g_logged << m;
    });
    EXPECT_EQ(softFailures(true), 1);
    EXPECT_EQ(softFailures(false), -1);
    qInstallMessageHandler(previous);
    ASSERT_EQ(g_logged.size(), 1);
    EXPECT_TRUE(g_logged[0].contains(QStringLiteral("\"cond\" in "))) << g_logged[0].toStdString();
}
