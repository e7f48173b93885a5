#pragma once

#include <QLibrary>
#include <QMutex>
#include <QString>

namespace kolven::runtime {

// A module that stands beside the executable and is loaded the first time its one entry is
// asked for, then kept for the process (code that ran from it cannot be unloaded). A module that
// cannot be loaded stays so and is reported by every ask. Thread-safe.
class SideModule final {
public:
    // Why the entry is not there: the file looked for and, when the file exists, the loader's
    // own reason (empty: no such file). The caller words it for the user.
    struct Failure {
        QString path;
        QString loaderError;
        [[nodiscard]] bool missing() const { return loaderError.isEmpty(); }
    };

    SideModule(QString fileName, const char* entry) : m_fileName(std::move(fileName)), m_entry(entry) { }

    // The entry, or null with the reason in `failure`.
    template <typename Entry>
    [[nodiscard]] Entry entry(Failure* failure = nullptr)
    {
        return reinterpret_cast<Entry>(resolve(failure));
    }
    // Loads from `path` instead of beside the executable (empty: beside it again); false once loaded.
    bool setPath(QString path);

private:
    void* resolve(Failure* failure);

    QMutex m_mutex;
    QString m_fileName;
    const char* m_entry;
    QString m_path;
    QLibrary m_library;
    bool m_tried = false;
    void* m_resolved = nullptr;
    Failure m_failure;
};

} // namespace kolven::runtime
