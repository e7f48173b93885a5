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
    SideModule(QString fileName, const char* entry) : m_fileName(std::move(fileName)), m_entry(entry) { }

    // The entry, or null with the loader's reason in `error`.
    template <typename Entry>
    [[nodiscard]] Entry entry(QString* error = nullptr)
    {
        return reinterpret_cast<Entry>(resolve(error));
    }
    // Loads from `path` instead of beside the executable (empty: beside it again); false once loaded.
    bool setPath(QString path);

private:
    void* resolve(QString* error);

    QMutex m_mutex;
    QString m_fileName;
    const char* m_entry;
    QString m_path;
    QLibrary m_library;
    bool m_tried = false;
    void* m_resolved = nullptr;
    QString m_error;
};

} // namespace kolven::runtime
