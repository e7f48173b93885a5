/*
 * Finds message entries in the compiled-in tables and fills their templates. A MessageLookup holds
 * only a locale's index and name, while key ids are shared by all locales. A key goes through
 * keyId() to entry(), and the entry then goes to evaluateEntry(), where appendFilled() copies
 * plain text and replaces two-byte markers with arguments or plural phrases.
 */
#include "l10n/message_lookup.h"

#include "l10n/catalogue_tables.h"
#include "l10n/plural_rules.h"

#include <QLocale>

#include <cstring>

namespace kolven::l10n {

QString MessageArg::text(QStringView language) const
{
    switch (m_kind) {
    case Kind::text: return m_text;
    // Whole counts keep plain digits: the catalogues' short forms are written for them.
    case Kind::whole: return QString::number(m_whole);
    case Kind::fraction: {
        QLocale locale(language.toString());
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        return locale.toString(m_number, 'g', QLocale::FloatingPointShortest);
    }
    }
    return QString();
}

MessageLookup::MessageLookup(int localeIndex)
    : m_localeName(QString::fromLatin1(tables::localeName(localeIndex)))
    , m_localeIndex(localeIndex)
{
}

int MessageLookup::keyCount() { return tables::keyCount(); }

int MessageLookup::keyId(QStringView key)
{
    // Keys are ASCII in UTF-16 code-unit order, so a byte-wise binary search finds them.
    const QByteArray wanted = key.toLatin1();
    int lo = 0, hi = tables::keyCount();
    // The key, if present, lies in [lo, hi); hi is excluded, so the search ends when the two meet.
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        const int c = std::strcmp(tables::key(mid), wanted.constData());
        // strcmp() stops at the first zero byte, so a key with an embedded zero could match on its
        // front part. Comparing the lengths rejects it.
        if (c == 0)
            return key.size() == qsizetype(std::strlen(tables::key(mid))) ? mid : -1;
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return -1;
}

QString MessageLookup::key(int id)
{
    const char* k = tables::key(id);
    return k ? QString::fromLatin1(k) : QString();
}

std::optional<EntryData> MessageLookup::entry(int id) const
{
    // An unknown key arrives here as the id -1 from keyId(); a null text is what marks an entry as
    // absent.
    const EntryData e = tables::entry(m_localeIndex, id);
    if (!e.text)
        return std::nullopt;
    return e;
}

const MessageLookup& MessageLookup::english()
{
    static const MessageLookup kEnglish(0);
    return kEnglish;
}

namespace {

// Byte 1 and a digit insert that argument; byte 2 and a digit insert the plural form chosen for
// that phrase. A form may contain arguments but no further phrases, so the recursion goes one
// level deep.
void appendFilled(QString& out, const char* text, const EntryData& entry, const MessageArg* args, int argCount,
                  QStringView language, bool allowPhrases)
{
    const char* run = text;
    auto flush = [&](const char* end) {
        if (end > run)
            out += QString::fromUtf8(run, end - run);
    };
    const char* p = text;
    while (*p) {
        // At the end of the text p[1] is the terminating zero and fails the digit test. Bytes 1
        // and 2 never occur inside a multi-byte UTF-8 character, so cutting a run here splits
        // none.
        if ((*p == '\001' || (*p == '\002' && allowPhrases)) && p[1] >= '0' && p[1] <= '9') {
            flush(p);
            const int index = p[1] - '0';
            if (*p == '\001') {
                if (index < argCount)
                    out += args[index].text(language);
            } else if (index < entry.phraseCount) {
                const PhraseRow& ph = entry.phrases[index];
                // A phrase whose argument was not passed is counted as 0.
                const double count = int(ph.byArg) < argCount ? args[ph.byArg].number() : 0;
                const char* form = choosePluralForm(count, language, entry.at(ph.one), entry.at(ph.few),
                                                    entry.at(ph.many), entry.at(ph.other));
                if (form)
                    appendFilled(out, form, entry, args, argCount, language, false);
            }
            // The marker is skipped even when its index was out of range, so it does not show up
            // in the output.
            p += 2;
            run = p;
        } else {
            ++p;
        }
    }
    flush(p);
}

} // namespace

QString evaluateEntry(const EntryData& entry, MessageArgs args, QStringView pluralLanguage)
{
    return evaluateEntry(entry, args.begin(), args.size(), pluralLanguage);
}

QString evaluateEntry(const EntryData& entry, const MessageArg* args, std::size_t count, QStringView pluralLanguage)
{
    QString out;
    if (entry.text)
        appendFilled(out, entry.text, entry, args, int(count), pluralLanguage, true);
    return out;
}

} // namespace kolven::l10n
