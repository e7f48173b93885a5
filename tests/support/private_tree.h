#pragma once

// What in a data folder another account could read or change, for the tests that walk the
// folder after a run: the folder and every folder below it must be 0700, every file 0600.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

namespace kolven::testing {

// Each entry under root (root itself included) whose mode is not the user's alone, as
// "<path relative to root> <octal mode>" ("." for root). Links are reported by their own
// path and never followed; a missing root is reported as ". missing".
inline QStringList entriesNotPrivate(const QString& root)
{
    QStringList found;
    auto check = [&found, &root](const QString& path) {
        struct stat st {};
        const QString name = path == root ? QStringLiteral(".") : QDir(root).relativeFilePath(path);
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
            found << name + QStringLiteral(" missing");
            return;
        }
        const mode_t mode = st.st_mode & 07777;
        const bool isPrivate = S_ISDIR(st.st_mode) ? mode == 0700 : S_ISREG(st.st_mode) && mode == 0600;
        if (!isPrivate)
            found << name + u' ' + QString::number(mode, 8);
    };
    check(root);
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        check(it.next());
    found.sort();
    return found;
}

} // namespace kolven::testing
