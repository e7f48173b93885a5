/*
 * Turns an exception into text to show, taking a MessageException's own QString and otherwise
 * reading what() as UTF-8.
 */
#include "common/util/message_exception.h"

namespace kolven::util {

QString errorText(const std::exception& e)
{
    if (const auto* m = dynamic_cast<const MessageException*>(&e))
        return m->message();
    return QString::fromUtf8(e.what());
}

QString errorText(std::exception_ptr e)
{
    // Rethrowing a null pointer is undefined, so it gives empty text.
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
