#include "core/core_errors.h"

namespace kolven::core {

CoreMethodException::CoreMethodException(QString code, QString message, Json details)
    : m_code(std::move(code)), m_message(std::move(message)), m_details(std::move(details))
{
    m_what = toString().toStdString();
}

bool CoreMethodException::isCoreUnavailable() const
{
    return m_code == QString::fromUtf8("transport_disconnected") || m_code == QString::fromUtf8("transport_error") || m_code == QString::fromUtf8("core_unavailable");
}

QString CoreMethodException::toString() const
{
    const QString details = m_details.is_string() ? QString::fromStdString(m_details.get<std::string>())
                                                  : QString::fromStdString(m_details.dump());
    return QString::fromUtf8("CoreMethodException(") + m_code + QString::fromUtf8(", ") + m_message + QString::fromUtf8(", ") + details + QString::fromUtf8(")");
}

QString errorText(const std::exception_ptr& e)
{
    if (!e)
        return QString::fromUtf8("null");
    try {
        std::rethrow_exception(e);
    } catch (const CoreMethodException& x) {
        return x.toString();
    } catch (const StateError& x) {
        return x.message();
    } catch (const TimeoutError& x) {
        return x.message();
    } catch (const std::exception& x) {
        return QString::fromUtf8(x.what());
    } catch (...) {
        return QString::fromUtf8("unknown error");
    }
}

util::LogLevel coreFailureLogLevel(const std::exception_ptr& e)
{
    try {
        std::rethrow_exception(e);
    } catch (const TimeoutError&) {
        return util::LogLevel::debug;
    } catch (const CoreMethodException& x) {
        return x.isCoreUnavailable() ? util::LogLevel::debug : util::LogLevel::warning;
    } catch (...) {
        return util::LogLevel::warning;
    }
}

bool isUnansweredCoreError(const std::exception_ptr& e)
{
    try {
        std::rethrow_exception(e);
    } catch (const TimeoutError&) {
        return true;
    } catch (const CoreMethodException& x) {
        return x.code() == QString::fromUtf8("no_response") || x.code() == QString::fromUtf8("core_unavailable");
    } catch (...) {
        return false;
    }
}

} // namespace kolven::core
