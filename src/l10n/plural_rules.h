#pragma once

#include <QString>
#include <QStringView>

namespace kolven::l10n {

enum class PluralCategory { zero, one, two, few, many, other };

// The operands the plural rules read, as CLDR defines them: the integer part of the count
// (truncated, so French 1.5 is "one" and Russian 0.5 has i = 0), and the number of fraction
// digits of its shortest decimal text (at most 3).
struct PluralOperands {
    double n = 0;
    qint64 i = 0;
    int v = 0;
};

[[nodiscard]] PluralOperands pluralOperands(double count);

// Languages with a rule of their own: en, es, fr, ja, ko, ru, zh. Any other language
// is classed by the English rule.
[[nodiscard]] bool hasPluralRule(QStringView language);
[[nodiscard]] PluralCategory pluralCategory(QStringView language, double count);

// Which of the given forms a count takes: exactly 1 takes "one" when there is one;
// otherwise the language's category decides (two and few share "few"; zero falls to
// "other"), and a missing form gives "other". Returns one of the four pointers.
[[nodiscard]] const char* choosePluralForm(double count, QStringView language, const char* one, const char* few,
                                           const char* many, const char* other);

} // namespace kolven::l10n
