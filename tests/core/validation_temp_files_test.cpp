// A configuration validated from bytes goes through a temporary file inside the private data
// folder, readable by the user alone while the core reads it, that never outlives the
// validation, whatever the core answers.
#include "core/core_controller.h"
#include "core/core_paths.h"

#include "platform/runtime/task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kolven;
using namespace kolven::core;

namespace {

// Stands in for the core and records what the file looked like during the call. Path and mode must
// be captured here, since the file has to be gone before the test can look at it.
class ValidatingCore final : public CoreHandlerInterface {
public:
    enum class Answer { valid, invalid, refused } answer = Answer::valid;
    QString seenPath;
    mode_t seenMode = 0;
    QCoro::Task<Json> callCore(CoreMethod method, const Json& arguments, std::optional<std::chrono::milliseconds>) override
    {
        seenPath = QString::fromStdString(arguments.value("path", std::string()));
        struct stat st {};
        // A failed stat leaves seenMode at 0, so a file missing during the call shows up as a
        // mismatch with 0600.
        if (::stat(QFile::encodeName(seenPath).constData(), &st) == 0)
            seenMode = st.st_mode & 07777;
        const Answer a = answer;
        // Thrown inside a coroutine, the exception is kept in the task and comes out where the
        // task is awaited.
        if (a == Answer::refused)
            throw CoreMethodException(QStringLiteral("core_unavailable"), QStringLiteral("gone"));
        // A null result stands for a valid configuration, a string for the core's complaint.
        Json result = a == Answer::valid ? Json() : Json("configuration has no proxies");
        co_return result;
    }
};

QStringList leftovers(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden);
}

} // namespace

TEST(ValidationTempFiles, EveryOutcomeRemovesTheTemporaryFile)
{
    QTemporaryDir home;
    const QString previousHome = CorePaths::homeDirPath();
    CorePaths::setHomeDirPath(home.path());
    for (auto answer : {ValidatingCore::Answer::valid, ValidatingCore::Answer::invalid, ValidatingCore::Answer::refused}) {
        ValidatingCore core;
        core.answer = answer;
        CoreController controller(core);
        try {
            (void)runtime::blockOn(controller.validateConfigWithData(QByteArray("proxies: []\n")));
        } catch (const CoreMethodException&) {
            // Only a refused call may end in an exception; an invalid configuration has to come
            // back as a normal result.
            EXPECT_EQ(answer, ValidatingCore::Answer::refused);
        }
        EXPECT_TRUE(core.seenPath.startsWith(home.path() + u'/')) << core.seenPath.toStdString();
        EXPECT_EQ(core.seenMode, mode_t(0600));
        EXPECT_FALSE(QFile::exists(core.seenPath)) << core.seenPath.toStdString();
    }
    EXPECT_EQ(leftovers(home.path()), QStringList());
    // The home path is static state that outlives this test, so it is put back before the
    // temporary folder goes away.
    CorePaths::setHomeDirPath(previousHome);
}
