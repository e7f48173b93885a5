#pragma once

#include <QString>
#include <QStringView>

#include <initializer_list>

namespace kolven::l10n {

struct EntryData;

// One argument of a parameterised message: an integer (inserted as its decimal digits and
// able to choose a plural form) or a text (inserted as given).
class MessageArg final {
public:
    MessageArg(qint64 number) : m_number(number), m_isNumber(true) {}
    MessageArg(int number) : MessageArg(qint64(number)) {}
    MessageArg(const QString& text) : m_text(text) {}

    [[nodiscard]] bool isNumber() const { return m_isNumber; }
    [[nodiscard]] qint64 number() const { return m_number; }
    [[nodiscard]] QString text() const { return m_isNumber ? QString::number(m_number) : m_text; }

private:
    QString m_text;
    qint64 m_number = 0;
    bool m_isNumber = false;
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

    // The entry of a key, or nullptr when this catalogue has none for it.
    [[nodiscard]] const EntryData* entry(int id) const;
    [[nodiscard]] const EntryData* entry(QStringView key) const { return entry(keyId(key)); }

    // The English catalogue, whose texts are also every accessor's fallback.
    [[nodiscard]] static const MessageLookup& english();

private:
    QString m_localeName;
    const EntryData* m_entries;
};

// Fills a template with its arguments, choosing plural forms by pluralLanguage's rule.
// Arguments are taken by position; an index beyond them inserts nothing.
[[nodiscard]] QString evaluateEntry(const EntryData& entry, MessageArgs args, QStringView pluralLanguage);
[[nodiscard]] QString evaluateEntry(const EntryData& entry, const MessageArg* args, std::size_t count,
                                    QStringView pluralLanguage);

} // namespace kolven::l10n
