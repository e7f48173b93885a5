/*
 * Wipes the stored data in a fixed order: preferences, database connection, then the files
 * themselves. The database is closed first so its file is not deleted while in use.
 */
#include "manager/clear_app_data.h"

#include "database/app_database.h"
#include "manager/app_path.h"
#include "platform/prefs/preferences.h"
#include "platform/runtime/atomic_file.h"
#include "platform/runtime/common_print.h"
#include "platform/runtime/error.h"

#include <QDir>
#include <QFileInfo>

namespace kolven::manager {

void clearDataDirectory(const QString& dataDir)
{
    QDir dir(dataDir);
    if (!dir.exists())
        return;
    // An unreadable directory would list as empty, and the removal would then seem to succeed with
    // everything still there.
    if (!QFileInfo(dataDir).isReadable() || !QFileInfo(dataDir).isExecutable())
        throw runtime::FileSystemException(QStringLiteral("Cannot read the data directory"), dataDir);
    // Hidden and System bring in dot files and broken symbolic links, which the default listing
    // omits.
    const QFileInfoList entries = dir.entryInfoList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (entry.fileName() == QStringLiteral("Marvok.lock"))
            continue;
        // isDir follows symbolic links, so a link to a directory is removed as a file and its
        // target stays untouched.
        const bool removed = entry.isDir() && !entry.isSymLink() ? QDir(entry.absoluteFilePath()).removeRecursively()
                                                                 : QFile::remove(entry.absoluteFilePath());
        if (!removed)
            throw runtime::FileSystemException(QStringLiteral("Cannot delete"), entry.absoluteFilePath());
    }
}

QCoro::Task<void> clearAppData()
{
    co_await prefs::Preferences::instance().clearPreferences();
    std::exception_ptr closeFailure;
    try {
        co_await database::AppDatabase::instance().close();
    } catch (...) {
        closeFailure = std::current_exception();
    }
    if (closeFailure)
        runtime::logWarning(QStringLiteral("close database failed: ") + runtime::errorText(closeFailure));
    clearDataDirectory(co_await appPath().homeDirPath());
}

} // namespace kolven::manager
