#include "platform/runtime/side_module.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace kolven::runtime {

void* SideModule::resolve(Failure* failure)
{
    QMutexLocker lock(&m_mutex);
    if (!m_tried) {
        m_tried = true;
        const QString path = m_path.isEmpty() ? QCoreApplication::applicationDirPath() + QLatin1Char('/') + m_fileName : m_path;
        m_failure = {path, QString()};
        // The loader's own text for a missing file also names the other file names it tried.
        if (QFileInfo::exists(path)) {
            m_library.setFileName(path);
            m_resolved = reinterpret_cast<void*>(m_library.resolve(m_entry));
            if (!m_resolved) {
                m_failure.loaderError = m_library.errorString();
                // A loader with nothing to say still must not read as a missing file.
                if (m_failure.loaderError.isEmpty())
                    m_failure.loaderError = path;
            }
        }
    }
    if (!m_resolved && failure)
        *failure = m_failure;
    return m_resolved;
}

bool SideModule::setPath(QString path)
{
    QMutexLocker lock(&m_mutex);
    if (m_resolved)
        return false;
    m_path = std::move(path);
    m_tried = false;
    m_failure = {};
    return true;
}

} // namespace kolven::runtime
