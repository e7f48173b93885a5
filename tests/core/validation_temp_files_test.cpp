// A configuration validated from bytes goes through a temporary file that never outlives the
// validation, whatever the core answers.
#include "core/core_controller.h"

#include "platform/runtime/task.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::core;

namespace {

class ValidatingCore final : public CoreHandlerInterface {
public:
    enum class Answer { valid, invalid, refused } answer = Answer::valid;
    QString seenPath;
    QCoro::Task<Json> callCore(CoreMethod method, const Json& arguments, std::optional<std::chrono::milliseconds>) override
    {
        seenPath = QString::fromStdString(arguments.value("path", std::string()));
        const Answer a = answer;
        if (a == Answer::refused)
            throw CoreMethodException(QStringLiteral("core_unavailable"), QStringLiteral("gone"));
        Json result = a == Answer::valid ? Json() : Json("configuration has no proxies");
        co_return result;
    }
};

QStringList leftovers()
{
    return QDir(QDir::tempPath()).entryList({QStringLiteral("kolven-validate-*")}, QDir::Files);
}

} // namespace

TEST(ValidationTempFiles, EveryOutcomeRemovesTheTemporaryFile)
{
    const QStringList before = leftovers();
    for (auto answer : {ValidatingCore::Answer::valid, ValidatingCore::Answer::invalid, ValidatingCore::Answer::refused}) {
        ValidatingCore core;
        core.answer = answer;
        CoreController controller(core);
        try {
            (void)runtime::blockOn(controller.validateConfigWithData(QByteArray("proxies: []\n")));
        } catch (const CoreMethodException&) {
            EXPECT_EQ(answer, ValidatingCore::Answer::refused);
        }
        EXPECT_FALSE(core.seenPath.isEmpty());
        EXPECT_FALSE(QFile::exists(core.seenPath)) << core.seenPath.toStdString();
    }
    EXPECT_EQ(leftovers(), before);
}
