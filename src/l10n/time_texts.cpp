/*
 * Puts the age of a value into localised words: util::ageOf picks the kind and the count, and a
 * switch picks the message for that kind in its full or compact wording.
 */
#include "l10n/time_texts.h"

#include "util/format.h"
#include "l10n/app_localizations.h"

namespace kolven::l10n {

QString lastUpdateTimeDesc(const AppLocalizations& l, const QDateTime& value, const QDateTime& now, bool compact)
{
    const util::Age age = util::ageOf(value, now);
    switch (age.kind) {
    case util::AgeKind::unknown: return l.unknown();
    case util::AgeKind::justNow: return l.justNow();
    case util::AgeKind::minutesAgo: return compact ? l.minutesAgoShort(age.count) : l.minutesAgo(age.count);
    case util::AgeKind::hoursAgo: return compact ? l.hoursAgoShort(age.count) : l.hoursAgo(age.count);
    case util::AgeKind::daysAgo: return compact ? l.daysAgoShort(age.count) : l.daysAgo(age.count);
    case util::AgeKind::monthsAgo: return compact ? l.monthsAgoShort(age.count) : l.monthsAgo(age.count);
    case util::AgeKind::yearsAgo: return compact ? l.yearsAgoShort(age.count) : l.yearsAgo(age.count);
    }
    // Reached only by a kind outside the cases above; with no default in the switch, the compiler
    // can warn when a new kind has no text.
    return l.unknown();
}

QString lastUpdateTimeInSentence(const AppLocalizations& l, const QDateTime& value, const QDateTime& now)
{
    // The ages read the same inside a sentence except the two that stand alone as a capitalised word.
    switch (util::ageOf(value, now).kind) {
    case util::AgeKind::unknown: return l.unknownInSentence();
    case util::AgeKind::justNow: return l.justNowInSentence();
    // Measured a second time inside the call; passing the same now keeps that age in step with the
    // one tested here.
    default: return lastUpdateTimeDesc(l, value, now);
    }
}

} // namespace kolven::l10n
