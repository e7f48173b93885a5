/*
 * Checks that failures from the core, util and runtime layers can be read through the same two
 * functions, one giving a code and the other a text. A table supplies one exception per row, and a
 * single parameterised test reads each of them. A plain standard exception is included to show
 * that it yields its text with an empty code.
 */
#include "core/core_errors.h"
#include "platform/runtime/error.h"
#include "platform/runtime/atomic_file.h"
#include "util/message_exception.h"

#include "support/case_names.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kolven;

namespace {

// An empty code is compared as it stands, while an empty text means only that some text must be
// present, as in the file row.
struct Case {
    const char* name;
    std::function<std::exception_ptr()> make;
    QString code;
    QString text;
};

} // namespace

// Each layer's failure carries its code on the one base, and its text reads the same through
// the runtime, the util forward and the core forward (the form logs and banners show).
class EveryLayersFailure : public ::testing::TestWithParam<Case> { };

TEST_P(EveryLayersFailure, ReadsOneCodeAndOneText)
{
    const Case& c = GetParam();
    const std::exception_ptr e = c.make();
    // Works on the exception_ptr alone, without the caller knowing the type inside.
    EXPECT_EQ(runtime::errorCode(e), c.code);
    const QString text = runtime::errorText(e);
    EXPECT_FALSE(text.isEmpty());
    if (!c.text.isEmpty())
        EXPECT_EQ(text, c.text);
    // Code that still catches the standard base catches ours.
    EXPECT_NO_THROW(try { std::rethrow_exception(e); } catch (const std::runtime_error&) { });
}

// The expected texts show how each type joins its parts: the argument row is built from "mode" and
// "Unknown" and reads "Unknown: mode".
INSTANTIATE_TEST_SUITE_P(CoreErrors, EveryLayersFailure, ::testing::ValuesIn(std::vector<Case>{
    {"core call", [] { return std::make_exception_ptr(core::CoreMethodException(QStringLiteral("no_response"), QStringLiteral("late"))); },
     QStringLiteral("no_response"), QStringLiteral("CoreMethodException(no_response, late, null)")},
    {"core timeout", [] { return std::make_exception_ptr(core::TimeoutError(QStringLiteral("waited"), std::chrono::milliseconds(5))); },
     QStringLiteral("timeout"), QStringLiteral("waited")},
    {"message", [] { return std::make_exception_ptr(util::MessageException(QStringLiteral("shown"))); },
     QStringLiteral("message"), QStringLiteral("shown")},
    {"file", [] { return std::make_exception_ptr(runtime::FileSystemException(QStringLiteral("Cannot open"), QStringLiteral("/x"))); },
     QStringLiteral("file_system"), {}},
    {"argument", [] { return std::make_exception_ptr(core::InvalidArgument(QStringLiteral("mode"), QStringLiteral("Unknown"))); },
     QStringLiteral("invalid_argument"), QStringLiteral("Unknown: mode")},
    {"foreign", [] { return std::make_exception_ptr(std::runtime_error("plain")); }, {}, QStringLiteral("plain")},
}), kolven::case_tables::CaseName());

// A null exception_ptr must not be rethrown, so it needs an answer of its own: an empty text.
TEST(CoreErrors, NoFailureHasNoText)
{
    EXPECT_TRUE(runtime::errorText(std::exception_ptr()).isEmpty());
}
