// The installed font families as the appearance settings list them.
#include "manager/system_font_families.h"

#include "platform/runtime/task.h"
#include "platform/runtime/common_print.h"

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::manager;

TEST(SystemFontFamiliesTest, NamesAreTrimmedDeduplicatedCaseBlindAndSortedWithoutHiddenOnes)
{
    // Of names that differ only in case or outer blanks the first spelling stays: Helvetica over
    // helvetica, arial over ARIAL. Names starting with a dot and empty ones go. Sorting ignores
    // case, or Baskerville would come before arial.
    const QStringList sorted = sortFontFamilies({QStringLiteral("  Helvetica "), QStringLiteral("helvetica"),
                                                 QStringLiteral("Baskerville"), QStringLiteral(".SF NS"),
                                                 QStringLiteral("arial"), QStringLiteral(""), QStringLiteral("ARIAL")});
    EXPECT_EQ(sorted, (QStringList{QStringLiteral("arial"), QStringLiteral("Baskerville"), QStringLiteral("Helvetica")}));
}

TEST(SystemFontFamiliesTest, ReadsInstalledFamiliesAndAFailingReadGivesNoneWithOneWarning)
{
    const QStringList installed = runtime::blockOn(loadSystemFontFamilies());
    EXPECT_FALSE(installed.isEmpty()) << "the setup installs fonts";
    // Sorting the result again changes nothing, so the loader's list already follows the rules
    // tested above.
    EXPECT_EQ(installed, sortFontFamilies(installed));

    // The reader is shared by the whole process; it is put back at the end so later loads do not
    // meet the failing one.
    FontFamiliesReader saved = systemFontFamiliesReader();
    systemFontFamiliesReader() = []() -> QCoro::Task<QStringList> {
        throw std::runtime_error("font manager gone");
        // Never reached, but its presence makes the lambda a coroutine, so the exception travels
        // in the task and surfaces when that is awaited.
        co_return QStringList();
    };
    runtime::ScopedLogCapture log;
    EXPECT_TRUE(runtime::blockOn(loadSystemFontFamilies()).isEmpty());
    EXPECT_EQ(log.count(QStringLiteral("loadSystemFontFamilies: font manager gone")), 1);
    systemFontFamiliesReader() = saved;
}
