// Which stored settings let the window open on the start-up screen before the start has read them.
#include "manager/startup_window.h"
#include "platform/prefs/preferences.h"
#include "support/case_names.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kolven;

namespace {

// One state of the preference file and the window it should lead to.
struct StoredCase {
    const char* name;
    const char* file; // the preference file's text; null for none
    // Empty means the window is not opened early. Default WindowProps mean it is opened without a
    // stored geometry, so the two must not be confused.
    std::optional<models::WindowProps> expected;
};

models::WindowProps geometry(double width, double height, double left, double top)
{
    models::WindowProps p;
    p.width = width;
    p.height = height;
    p.left = left;
    p.top = top;
    return p;
}

// The settings are a JSON text stored as a string inside the JSON file, hence the doubled quoting;
// a row with a plain object in that place is refused. Anything that can't be read with certainty,
// such as a missing or newer version or broken text, gives no early window, while an absent or
// empty store counts as a first start.
const StoredCase kStoredCases[] = {
    {"no file is a first start", nullptr, models::WindowProps {}},
    {"an empty store is a first start", "{}", models::WindowProps {}},
    {"the current version without settings", R"({"version":1})", models::WindowProps {}},
    {"the stored geometry",
     R"({"version":1,"config":"{\"appSettingProps\":{\"silentLaunch\":false},\"windowGeometry\":{\"width\":1000,\"height\":700,\"left\":40,\"top\":50}}"})",
     geometry(1000, 700, 40, 50)},
    {"a silent launch keeps it hidden",
     R"({"version":1,"config":"{\"appSettingProps\":{\"silentLaunch\":true},\"windowGeometry\":{\"width\":1000,\"height\":700}}"})",
     std::nullopt},
    {"settings not yet migrated", R"({"config":"{\"appSettingProps\":{}}"})", std::nullopt},
    {"a newer data version", R"({"version":2,"config":"{}"})", std::nullopt},
    {"the old layout", R"({"version":1,"config":"{\"proxiesStyle\":{},\"appSettingProps\":{\"silentLaunch\":true}}"})",
     std::nullopt},
    {"settings that are not JSON", R"({"version":1,"config":"{\"appSettingProps\":"})", std::nullopt},
    {"settings that are not a text", R"({"version":1,"config":{"appSettingProps":{}}})", std::nullopt},
    {"a version that is not a number", R"({"version":"1"})", std::nullopt},
};

class StartupWindowOf : public ::testing::TestWithParam<StoredCase> { };

TEST_P(StartupWindowOf, OpensOnlyWhereTheStartWouldShowIt)
{
    const StoredCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shared_preferences.json"));
    // With no text the file is never created, so the store is opened on a path that does not
    // exist.
    if (c.file) {
        // The file lives in this inner block so that its destructor flushes and closes it before
        // the store reads the same path.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.file);
    }
    const auto store = prefs::PreferenceStore::open(path);
    EXPECT_EQ(manager::startupWindowProps(*store), c.expected);
}

INSTANTIATE_TEST_SUITE_P(StoredSettings, StartupWindowOf, ::testing::ValuesIn(kStoredCases), kolven::case_tables::CaseName());

} // namespace
