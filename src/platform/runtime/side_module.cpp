#include "platform/runtime/side_module.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace kolven::runtime {

void* SideModule::resolve(QString* error)
{
    QMutexLocker lock(&m_mutex);
    if (!m_tried) {
        m_tried = true;
        const QString path = m_path.isEmpty() ? QCoreApplication::applicationDirPath() + QLatin1Char('/') + m_fileName : m_path;
        // The loader's own text for a missing file also names the other file names it tried.
        if (!QFileInfo::exists(path)) {
            m_error = path + QStringLiteral(" is not there");
        } else {
            m_library.setFileName(path);
            m_resolved = reinterpret_cast<void*>(m_library.resolve(m_entry));
            if (!m_resolved)
                m_error = m_library.errorString();
        }
    }
    if (!m_resolved && error)
        *error = m_error;
    return m_resolved;
}

bool SideModule::setPath(QString path)
{
    QMutexLocker lock(&m_mutex);
    if (m_resolved)
        return false;
    m_path = std::move(path);
    m_tried = false;
    m_error.clear();
    return true;
}

} // namespace kolven::runtime
