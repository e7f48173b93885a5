/*
 * Lists the installed font families, tidied and sorted. loadSystemFontFamilies() calls the reader
 * held by systemFontFamiliesReader(), whose default queries and sorts in a worker, and turns a
 * failure into an empty list.
 */
#include "manager/system_font_families.h"

#include "platform/runtime/task.h"
#include "platform/runtime/common_print.h"

#include <QFontDatabase>
#include <QSet>

#include <algorithm>

namespace kolven::manager {

QStringList sortFontFamilies(const QStringList& names)
{
    QStringList kept;
    QSet<QString> seen;
    for (const QString& raw : names) {
        const QString name = raw.trimmed();
        if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
            continue;
        // Names differing just in case count as one and the first spelling stays: "Arial", "arial"
        // keeps "Arial".
        const QString key = name.toLower();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        kept.push_back(name);
    }
    // Lowercased names are compared by code unit, so the order does not depend on the locale;
    // accented letters come after z.
    std::stable_sort(kept.begin(), kept.end(), [](const QString& a, const QString& b) {
        return QString::compare(a.toLower(), b.toLower(), Qt::CaseSensitive) < 0;
    });
    return kept;
}

FontFamiliesReader& systemFontFamiliesReader()
{
    // fontconfig stands for CoreText here; the font database is thread-safe.
    static FontFamiliesReader reader = [] {
        return runtime::runInWorker([] { return sortFontFamilies(QFontDatabase::families()); });
    };
    // Returned by reference, so assigning to it replaces the reader for later loads.
    return reader;
}

QCoro::Task<QStringList> loadSystemFontFamilies()
{
    try {
        // Called inside the try, so a reader that throws before giving a task also ends in the
        // empty list.
        auto task = systemFontFamiliesReader()();
        co_return co_await std::move(task);
    } catch (const std::exception& e) {
        runtime::logWarning(QStringLiteral("loadSystemFontFamilies: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        runtime::logWarning(QStringLiteral("loadSystemFontFamilies: unknown error"));
    }
    co_return QStringList();
}

} // namespace kolven::manager
