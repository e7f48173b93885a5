/*
 * Finds the system's major version from the leading digits of its version strings; init() runs
 * whatever versionLookup holds, which the constructor sets to that lookup.
 */
#include "manager/system.h"

#include <QSysInfo>

namespace kolven::manager {

namespace {

// Read by hand: the start would otherwise load the regular-expression engine for this alone.
int leadingNumber(const QString& text)
{
    qsizetype digits = 0;
    while (digits < text.size() && text[digits] >= u'0' && text[digits] <= u'9')
        ++digits;
    // "22.04" gives 22; text without a leading digit, or a number too large for int, gives 0.
    return digits ? QStringView(text).left(digits).toInt() : 0;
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
        // Zero means no usable number, so the kernel's version is tried: "6.8.0" gives 6.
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
