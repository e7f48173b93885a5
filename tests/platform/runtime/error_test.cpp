// One error base: code and text read the same from the object and from an exception_ptr.
#include "platform/runtime/error.h"

#include "support/case_names.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <stdexcept>

using namespace kolven::runtime;

namespace {

// An Error whose text differs from the "404" it hands to its base. setWhat is called in this
// constructor because a virtual call made while the base is being built would not reach this
// text().
class Worded final : public Error {
public:
    Worded() : Error(QStringLiteral("http_status"), QStringLiteral("404")) { setWhat(text()); }
    QString text() const override { return QStringLiteral("HTTP 404"); }
};

// Takes the exception by its own type, so a derived error is stored whole and not cut down to its
// base. It accepts an int just as well.
template<typename E>
std::exception_ptr thrown(E e)
{
    return std::make_exception_ptr(std::move(e));
}

// The macro's second argument runs inside this function when the condition is false, so the result
// tells which way it went: 1 when it held, -1 when it didn't.
int softFailures(bool cond)
{
    KOLVEN_ASSERT(cond, return -1);
    return 1;
}

} // namespace

namespace {

struct FailureCase {
    const char* name;
    std::exception_ptr e;
    QString code;
    QString text;
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

} // namespace

class ErrorOfEveryKind : public ::testing::TestWithParam<FailureCase> { };

TEST_P(ErrorOfEveryKind, HasItsCodeAndText)
{
    EXPECT_EQ(errorCode(GetParam().e), GetParam().code);
    EXPECT_EQ(errorText(GetParam().e), GetParam().text);
}

// The worded row expects "HTTP 404", so the overridden text() has to win over the stored "404".
// Whatever isn't an Error has an empty code, and a null pointer gives an empty text too, unlike
// the int, which reads "unknown error".
INSTANTIATE_TEST_SUITE_P(
    Error, ErrorOfEveryKind,
    ::testing::Values(FailureCase{"error", thrown(Error(QStringLiteral("config_rejected"), QStringLiteral("bad port"))),
                                  QStringLiteral("config_rejected"), QStringLiteral("bad port")},
                      FailureCase{"worded error", thrown(Worded()), QStringLiteral("http_status"), QStringLiteral("HTTP 404")},
                      FailureCase{"dropped task", thrown(TaskDropped()), QStringLiteral("task_dropped"),
                                  QStringLiteral("the task's owner went before it finished")},
                      FailureCase{"standard exception", thrown(std::runtime_error("disk full")), QString(),
                                  QStringLiteral("disk full")},
                      FailureCase{"not an exception", thrown(42), QString(), QStringLiteral("unknown error")},
                      FailureCase{"nothing thrown", nullptr, QString(), QString()}),
    kolven::case_tables::CaseName());

TEST(Error, WhatSaysTheText)
{
    // what() says what the text says, for code that only knows std::exception.
    const Worded w;
    EXPECT_STREQ(w.what(), "HTTP 404");
    EXPECT_EQ(errorText(static_cast<const std::exception&>(w)), QStringLiteral("HTTP 404"));
}

// Global because a Qt message handler is a plain function pointer, so the lambda installed below
// can't capture anything.
QStringList g_logged;

TEST(Error, SoftAssertLogsAndRunsItsAction)
{
    g_logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
        g_logged << m;
    });
    EXPECT_EQ(softFailures(true), 1);
    EXPECT_EQ(softFailures(false), -1);
    // Put back before the first ASSERT, which would leave the test early with the handler still
    // installed.
    qInstallMessageHandler(previous);
    // One entry for two calls: the condition that held logged nothing.
    ASSERT_EQ(g_logged.size(), 1);
    EXPECT_TRUE(g_logged[0].contains(QStringLiteral("\"cond\" in "))) << g_logged[0].toStdString();
}
