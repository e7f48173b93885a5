#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>

namespace kolven::util {

// Text helpers shared by the screens and services. None of them fails: they answer absent,
// false, the empty text or the text unchanged.

// The text as an http, https or ftp address with a host. A user info holding more than one "@"
// (an e-mail address as the user name) is read with the earlier ones written as "%40".
[[nodiscard]] std::optional<QUrl> webUri(const QString& text);
[[nodiscard]] bool isUrl(const QString& text);
// What a log line or a failure report may say of an address that can carry a token in its path,
// query or user information: its host only, or "<no host>".
[[nodiscard]] QString hostForLog(const QString& url);
// One line of the form scheme://rest with a known share-link scheme (any case).
[[nodiscard]] bool isShareLink(const QString& text);
// The text before its last "."; unchanged without a dot or when the only dot leads.
[[nodiscard]] QString fileStem(const QString& text);
// MD5 of the UTF-8 bytes as 32 lowercase hexadecimal digits.
[[nodiscard]] QString toMd5(const QString& text);
// Last non-empty path segment of the text as an address; empty when there is none.
[[nodiscard]] QString urlFileName(const QString& text);
// Two ASCII letters become their regional-indicator flag; anything else stays.
[[nodiscard]] QString countryFlagEmoji(const QString& text);
// Bytes of the Base64 payload after the first "base64," (up to the end of that line).
[[nodiscard]] std::optional<QByteArray> getBase64(const QString& text);
[[nodiscard]] bool isSvg(const QString& text);
// Parts between runs of commas, blanks and semicolons when there are two or more; otherwise a
// one-item list holding the text itself.
[[nodiscard]] QStringList splitByMultipleSeparators(const QString& text);
// The first n UTF-16 units (the whole text when shorter).
[[nodiscard]] QString take(const QString& text, int n);
// Like take, but never ends on the high half of a surrogate pair, so a cut label keeps valid text.
[[nodiscard]] QString takeWhole(const QString& text, int n);
// The text trimmed when present and not blank, else the first non-blank of the others, trimmed,
// else the empty text.
[[nodiscard]] QString takeFirstValid(const std::optional<QString>& text,
                                     std::initializer_list<std::optional<QString>> others);

inline constexpr int kMaxLabelLength = 64;

// A label, at most 64 UTF-16 units, that isTaken reports free: the label (or the fallback when it
// is blank), else with "(n)" appended or its trailing counter raised.
[[nodiscard]] QString uniqueLabelFor(const QString& label, const QString& fallback,
                                     const std::function<bool(const QString&)>& isTaken);

// Names handed out one by one, each the first of name, name-01, name-02, ... not yet taken. The
// next number to try is kept per name: names are only ever added, so every number below it is
// still taken, and many names of one base cost no more than one each.
class NumberedNames final {
public:
    explicit NumberedNames(QSet<QString> taken = {}) : m_taken(std::move(taken)) { }

    [[nodiscard]] QString take(const QString& name);
    [[nodiscard]] bool contains(const QString& name) const { return m_taken.contains(name); }
    void insert(const QString& name) { m_taken.insert(name); }

private:
    QSet<QString> m_taken;
    QHash<QString, int> m_next;
};

// name, "-" and the number with at least two digits.
[[nodiscard]] QString numberedName(const QString& name, int number);

// n characters from [a-zA-Z0-9], drawn by a cryptographically secure generator.
[[nodiscard]] QString generateRandomSecret(int n);

} // namespace kolven::util
