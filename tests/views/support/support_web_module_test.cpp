// The web engine's module is loaded when support first needs its view. Without it (not shipped,
// or a file that is no such module) the support page says so in the user's language, naming the
// file, and a view asked for in the background fails its load instead of the application.
#include "support_engine.h"

#include "views/support/live_support_page.h"
#include "views/support/support_web_view.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kolven::views::support {
namespace {

using xboard::testing::LiveSupportWorld;
using xboard::testing::pumpUntil;

TEST(SupportWebModuleTest, WithoutALoadableModuleThePageSaysWhichFileFailed)
{
    ASSERT_TRUE(testing::kEngineSetUp);
    QTemporaryDir dir;
    const QString notAModule = dir.filePath(QStringLiteral("kolven_support_web.so"));
    {
        QFile file(notAModule);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a library");
    }
    const struct {
        const char* name;
        QString path;
    } cases[] = {
        {"missing", dir.filePath(QStringLiteral("absent/kolven_support_web.so"))},
        {"not a module", notAModule},
    };
    const l10n::AppLocalizations t = l10n::currentAppLocalizations();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!setSupportWebModule(c.path))
            GTEST_SKIP() << "this process already runs the web engine";
        EXPECT_FALSE(supportWebEngineAvailable());
        const QString problem = supportWebEngineProblem();
        EXPECT_TRUE(problem.contains(QLatin1String("kolven_support_web.so"))) << problem.toStdString();
        if (!QFileInfo::exists(c.path))
            EXPECT_EQ(problem, t.supportViewMissing(c.path));
        LiveSupportWorld w(supportWebViews(QStringLiteral("KVMAC/test")), testing::shippedAsset);
        auto page = std::make_unique<LiveSupportPage>(w.client);
        page->resize(420, 640);
        page->show();
        ASSERT_TRUE(pumpUntil([&] { return w.client->transport() != nullptr || w.client->failure(); }));
        EXPECT_EQ(page->stateText(), problem);

        // The background host asks for the view all the same: the load fails, nothing else.
        if (auto transport = w.client->transport(); transport && !transport->attached()) {
            SupportWebElement element(transport);
            EXPECT_TRUE(pumpUntil([&] { return w.client->failure().has_value(); }));
        }
        EXPECT_EQ(page->stateText(), problem);
    }
    setSupportWebModule(QString());
}

} // namespace
} // namespace kolven::views::support
