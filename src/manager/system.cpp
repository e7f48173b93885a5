#include "manager/system.h"

#include <QRegularExpression>
#include <QSysInfo>

namespace kolven::manager {

namespace {

int leadingNumber(const QString& text)
{
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^(\\d+)")).match(text);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

} // namespace

System& System::instance()
{
    static System* system = new System();
    return *system;
}

System::System()
    : versionLookup([]() -> QCoro::Task<int> {
        int version = leadingNumber(QSysInfo::productVersion());
        if (version == 0)
            version = leadingNumber(QSysInfo::kernelVersion());
        co_return version;
    })
{
}

QCoro::Task<int> System::init()
{
    return versionLookup();
}

QCoro::Task<void> System::exit() { co_return; }

QCoro::Task<void> System::back() { co_return; }

} // namespace kolven::manager
