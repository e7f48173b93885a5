#pragma once

#include "l10n/catalogue_tables.h"

#include <QString>
#include <QStringView>

#include <initializer_list>
#include <optional>

namespace kolven::l10n {


// One argument of a parameterised message: an integer (inserted as its decimal digits and
// able to choose a plural form) or a text (inserted as given).
class MessageArg final {
public:
    MessageArg(qint64 number) : m_number(double(number)), m_whole(number), m_kind(Kind::whole) {}
    MessageArg(int number) : MessageArg(qint64(number)) {}
    // A count with a fraction (1.5): inserted in its shortest decimal form, with the decimal
    // sign of the message's language (1,5 in Russian).
    MessageArg(double number) : m_number(number), m_kind(Kind::fraction) {}
    MessageArg(const QString& text) : m_text(text) {}

    [[nodiscard]] bool isNumber() const { return m_kind != Kind::text; }
    [[nodiscard]] double number() const { return m_number; }
    [[nodiscard]] QString text(QStringView language = u"en") const;

private:
    enum class Kind { text, whole, fraction };
    QString m_text;
    double m_number = 0;
    qint64 m_whole = 0;
    Kind m_kind = Kind::text;
};

using MessageArgs = std::initializer_list<MessageArg>;

// One locale's catalogue: its name and, for each of the shared message keys, a fixed text
// or a message template. Made once per locale on first use and never released.
class MessageLookup final {
public:
    MessageLookup(int localeIndex);

    [[nodiscard]] const QString& localeName() const { return m_localeName; }
    [[nodiscard]] static int keyCount();
    // Key id in catalogue order, or -1 for a key outside the catalogue.
    [[nodiscard]] static int keyId(QStringView key);
    [[nodiscard]] static QString key(int id);

    // The entry of a key, or nullopt when this catalogue has none for it.
    [[nodiscard]] std::optional<EntryData> entry(int id) const;
    [[nodiscard]] std::optional<EntryData> entry(QStringView key) const { return entry(keyId(key)); }

    // The English catalogue, whose texts are also every accessor's fallback.
    [[nodiscard]] static const MessageLookup& english();

private:
    QString m_localeName;
    int m_localeIndex;
};

// Fills a template with its arguments, choosing plural forms by pluralLanguage's rule.
// Arguments are taken by position; an index beyond them inserts nothing.
[[nodiscard]] QString evaluateEntry(const EntryData& entry, MessageArgs args, QStringView pluralLanguage);
[[nodiscard]] QString evaluateEntry(const EntryData& entry, const MessageArg* args, std::size_t count,
                                    QStringView pluralLanguage);

} // namespace kolven::l10n
