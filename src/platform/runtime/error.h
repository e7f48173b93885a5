#pragma once

#include <QString>

#include <exception>
#include <stdexcept>
#include <string>

namespace kolven::runtime {

// The one base of the application's failures. It carries the string code callers branch on
// (never the message) and the short text that logs and banners show; a layer that words its
// failures differently overrides text(), so the same failure reads the same everywhere. It is a
// std::runtime_error, so code that catches those still catches every failure of ours.
//
//     throw Error(QStringLiteral("profile_missing"), QStringLiteral("the profile is gone"));
//     ...
//     } catch (...) {
//         if (errorCode(std::current_exception()) == u"profile_missing") ...
//         logWarning(errorText(std::current_exception()));
//     }
class Error : public std::runtime_error {
public:
    Error(QString code, QString message);

    [[nodiscard]] const QString& code() const noexcept { return m_code; }
    [[nodiscard]] const QString& message() const noexcept { return m_message; }
    // The short text for logs and banners; the message unless a layer words it otherwise.
    [[nodiscard]] virtual QString text() const { return m_message; }
    [[nodiscard]] const char* what() const noexcept override { return m_what.c_str(); }

protected:
    // For a class whose text() differs from its message: what() should read the same.
    void setWhat(const QString& text) { m_what = text.toStdString(); }

private:
    QString m_code;
    QString m_message;
    std::string m_what;
};

// The code of an Error, empty for anything else (and for no failure at all).
[[nodiscard]] QString errorCode(const std::exception_ptr& e);
// The short text of any failure: an Error's text(), another exception's what(), or "unknown error";
// empty for no failure.
[[nodiscard]] QString errorText(const std::exception_ptr& e);
[[nodiscard]] QString errorText(const std::exception& e);

// A task was dropped because its owner went before it finished: whoever still awaited it sees this.
class TaskDropped final : public Error {
public:
    TaskDropped();
};

// Reports a broken expectation: logs it with its place. Used through KOLVEN_ASSERT.
void softAssertFailed(const char* condition, const char* file, int line) noexcept;

} // namespace kolven::runtime

// A programmer error is logged and handled, never a crash in a release build:
//     KOLVEN_ASSERT(index < m_rows.size(), return);
//     KOLVEN_ASSERT(handler, co_return std::nullopt);
// The action runs only when the condition is false.
#define KOLVEN_ASSERT(cond, action)                                                                                   \
    if (Q_LIKELY(cond)) {                                                                                             \
    } else {                                                                                                          \
        ::kolven::runtime::softAssertFailed(#cond, __FILE__, __LINE__);                                               \
        action;                                                                                                       \
    }                                                                                                                 \
    do {                                                                                                              \
    } while (0)
