#pragma once

#include <QString>

#include <optional>

class QLocale;

namespace kolven::l10n {

// A locale as the UI layer hands it over: a language code, an optional script code and an
// optional country code. Deprecated codes are replaced when a Locale is made (language
// "iw" reads as "he", country "DD" as "DE"), so codes are always compared as read.
class Locale final {
public:
    Locale() = default;
    explicit Locale(const QString& language, std::optional<QString> country = std::nullopt);
    static Locale fromSubtags(const QString& language, std::optional<QString> script = std::nullopt,
                              std::optional<QString> country = std::nullopt);
    static Locale fromQLocale(const QLocale& locale);

    [[nodiscard]] const QString& languageCode() const { return m_language; }
    [[nodiscard]] const std::optional<QString>& scriptCode() const { return m_script; }
    [[nodiscard]] const std::optional<QString>& countryCode() const { return m_country; }

    // Present, non-empty codes joined with "_": en, zh_CN, zh_Hans_CN.
    [[nodiscard]] QString toString() const;

    bool operator==(const Locale&) const = default;

    // The replacement the IANA subtag registry gives a deprecated code, else the code.
    [[nodiscard]] static QString replaceDeprecatedLanguage(const QString& code);
    [[nodiscard]] static QString replaceDeprecatedRegion(const QString& code);

private:
    QString m_language;
    std::optional<QString> m_script;
    std::optional<QString> m_country;
};

} // namespace kolven::l10n
