/*
 * Describes failed core calls as exceptions and sorts caught ones by type and code, for logging
 * and for telling whether an answer came. Both sorting functions rethrow the given pointer to
 * recover the concrete type, so it must hold an exception; rethrowing a null one is undefined.
 */
#include "core/core_errors.h"

namespace kolven::core {

CoreMethodException::CoreMethodException(QString code, QString message, Json details)
    : runtime::Error(std::move(code), std::move(message)), m_details(std::move(details))
{
    // Runs in the body because toString() reads m_details, which is set only after the base is
    // constructed.
    setWhat(toString());
}

bool CoreMethodException::isCoreUnavailable() const
{
    return code() == u"transport_disconnected" || code() == u"transport_error" || code() == u"core_unavailable";
}

QString CoreMethodException::toString() const
{
    const QString details = m_details.is_string() ? QString::fromStdString(m_details.get<std::string>())
                                                  : QString::fromStdString(m_details.dump());
    return QString::fromUtf8("CoreMethodException(") + code() + QString::fromUtf8(", ") + message() + QString::fromUtf8(", ") + details + QString::fromUtf8(")");
}

runtime::LogLevel coreFailureLogLevel(const std::exception_ptr& e)
{
    try {
        std::rethrow_exception(e);
    } catch (const TimeoutError&) {
        return runtime::LogLevel::debug;
    } catch (const CoreMethodException& x) {
        return x.isCoreUnavailable() ? runtime::LogLevel::debug : runtime::LogLevel::warning;
    } catch (...) {
        return runtime::LogLevel::warning;
    }
}

bool isUnansweredCoreError(const std::exception_ptr& e)
{
    try {
        std::rethrow_exception(e);
    } catch (const TimeoutError&) {
        return true;
    } catch (const CoreMethodException& x) {
        // Narrower than isCoreUnavailable(): "transport_error" and "transport_disconnected" give
        // false here.
        return x.code() == QString::fromUtf8("no_response") || x.code() == QString::fromUtf8("core_unavailable");
    } catch (...) {
        return false;
    }
}

} // namespace kolven::core
