#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace kolven::test_support {

// Collects the Qt warnings logged while it collects (one collector at a time) and puts the
// previous message handler back when it stops.
class WarningCollector final {
public:
    WarningCollector()
    {
        texts().clear();
        m_previous = qInstallMessageHandler(&collect);
    }
    ~WarningCollector() { stop(); }
    WarningCollector(const WarningCollector&) = delete;
    WarningCollector& operator=(const WarningCollector&) = delete;

    void stop()
    {
        if (!m_collecting)
            return;
        m_collecting = false;
        qInstallMessageHandler(m_previous);
    }
    // The collected warnings that contain part.
    [[nodiscard]] QStringList containing(const QString& part) const { return texts().filter(part); }

private:
    static QStringList& texts()
    {
        static QStringList warnings;
        return warnings;
    }
    static void collect(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        if (type == QtWarningMsg)
            texts().push_back(text);
    }
    QtMessageHandler m_previous = nullptr;
    bool m_collecting = true;
};

} // namespace kolven::test_support
