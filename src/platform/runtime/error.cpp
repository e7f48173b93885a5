/*
 * Builds the application's exceptions and reads a code or display text back out of any caught
 * failure, giving empty strings for a null pointer.
 */
#include "platform/runtime/error.h"

#include <QLoggingCategory>

namespace kolven::runtime {

namespace {
Q_LOGGING_CATEGORY(lcAssert, "kolven.assert")
} // namespace

// The base class is initialised first, so it copies message before the move below takes it.
Error::Error(QString code, QString message)
    : std::runtime_error(message.toStdString())
    , m_code(std::move(code))
    , m_message(std::move(message))
    , m_what(std::runtime_error::what())
{
}

QString errorCode(const std::exception_ptr& e)
{
    if (!e)
        return {};
    try {
        // An exception_ptr cannot be inspected directly; rethrowing lets the handlers sort it by
        // type.
        std::rethrow_exception(e);
    } catch (const Error& x) {
        return x.code();
    } catch (...) {
        return {}; // not one of ours: it has no code
    }
}

QString errorText(const std::exception& e)
{
    // Goes through the virtual text(), so a subclass's own wording wins over what().
    if (const auto* ours = dynamic_cast<const Error*>(&e))
        return ours->text();
    return QString::fromUtf8(e.what());
}

QString errorText(const std::exception_ptr& e)
{
    if (!e)
        return {};
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return errorText(x);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

TaskDropped::TaskDropped() : Error(QStringLiteral("task_dropped"), QStringLiteral("the task's owner went before it finished")) { }

void softAssertFailed(const char* condition, const char* file, int line) noexcept
{
    qCCritical(lcAssert, "SOFT ASSERT: \"%s\" in %s:%d", condition, file, line);
}

} // namespace kolven::runtime
