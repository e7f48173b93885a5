/*
 * Turns exceptions into text for the user. Registered formatters are asked first, in order of
 * registration, and the first one that returns a text wins; then a MessageException gives its
 * message, and what() is the last resort.
 */
#include "util/message_exception.h"

#include <mutex>
#include <vector>

namespace kolven::util {

namespace {
std::mutex g_formattersMutex;
std::vector<ErrorFormatter>& formatters()
{
    static std::vector<ErrorFormatter> f;
    return f;
}
} // namespace

void registerErrorFormatter(ErrorFormatter formatter)
{
    std::lock_guard lock(g_formattersMutex);
    formatters().push_back(std::move(formatter));
}

QString errorText(const std::exception& e)
{
    // Formatters run on a copy, outside the lock, so one may itself call errorText without
    // deadlocking.
    std::vector<ErrorFormatter> copy;
    {
        std::lock_guard lock(g_formattersMutex);
        copy = formatters();
    }
    for (const auto& f : copy)
        if (auto text = f(e))
            return *text;
    if (const auto* m = dynamic_cast<const MessageException*>(&e))
        return m->message();
    return QString::fromUtf8(e.what());
}

QString errorText(std::exception_ptr e)
{
    if (!e)
        return {};
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return errorText(ex);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace kolven::util
