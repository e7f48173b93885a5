/*
 * Finds the operating system error code in a launch failure and tells whether it is one of three
 * policy codes. The code is found by rethrowing the stored exception and matching its type, and
 * failures of other types give none.
 */
#include "core/launch_policy.h"

#include "core/core_process_launcher.h"
#include "core/desktop_core_lifecycle.h"
#include "core/helper_service.h"

#include <QRegularExpression>

namespace kolven::core {

std::optional<int> launchOsError(const std::exception_ptr& error)
{
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const DesktopCoreFailure& f) {
        // Looks through the wrapper at its cause. Nested wrappers are unwound one by one, and an
        // empty cause ends at the null check above.
        return launchOsError(f.cause);
    } catch (const ProcessStartError& e) {
        if (e.osError() != 0)
            return e.osError();
    } catch (const HelperServiceException& e) {
        if (e.code() != QString::fromUtf8("processLaunchFailed"))
            return std::nullopt;
        const auto it = e.details().find("osError");
        if (it != e.details().end() && it->is_number_integer())
            return static_cast<int>(it->get<std::int64_t>());
        // Used only without an integer detail: "os error 1260" gives 1260, while a number too
        // large for int leaves ok false and gives no code.
        static const QRegularExpression number(QString::fromUtf8("os error (-?\\d+)"));
        const auto m = number.match(e.message());
        bool ok = false;
        const int code = m.hasMatch() ? m.captured(1).toInt(&ok) : 0;
        if (ok)
            return code;
    } catch (...) {
        // Not a failure with an exit code in its message.
    }
    return std::nullopt;
}

bool isPolicyBlockedLaunch(const std::exception_ptr& error)
{
    const auto code = launchOsError(error);
    return code && (*code == 225 || *code == 577 || *code == 1260);
}

QString toString(SmartAppControlState state)
{
    switch (state) {
    case SmartAppControlState::unknown:
        break;
    }
    return QString::fromUtf8("SmartAppControlState.unknown");
}

SmartAppControlState readSmartAppControlState() { return SmartAppControlState::unknown; }

SmartAppControlStateReader& smartAppControlStateReader()
{
    // Returned by reference, so an assignment by one caller changes the reader for the whole
    // process.
    static SmartAppControlStateReader reader = readSmartAppControlState;
    return reader;
}

} // namespace kolven::core
