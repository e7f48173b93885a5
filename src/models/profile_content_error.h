#pragma once

#include "util/message_exception.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace kolven::models {

// A profile's bytes that cannot become its file: the old file stays as it was. The message is
// the checker's own words (for the log); the reason and line let the user read what was wrong
// and where, in their language.
class ProfileContentError final : public util::MessageException {
public:
    enum class Reason { empty, webPage, syntax, noProxies, cutShort, notConfiguration };

    ProfileContentError(Reason reason, const QString& detail, std::optional<int> line = std::nullopt);

    // What the checker answered, read for its reason and the line it names.
    [[nodiscard]] static ProfileContentError fromCheck(const QString& detail);
    // Empty bytes or a web page are rejected before any check; none for anything else.
    [[nodiscard]] static std::optional<ProfileContentError> precheck(const QByteArray& bytes);

    [[nodiscard]] Reason reason() const { return m_reason; }
    [[nodiscard]] std::optional<int> line() const { return m_line; }

private:
    Reason m_reason;
    std::optional<int> m_line;
};

} // namespace kolven::models
