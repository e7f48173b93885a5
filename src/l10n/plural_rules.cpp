/*
 * Chooses the plural form of a message for a count. choosePluralForm() asks pluralCategory(),
 * which splits the count with pluralOperands() and applies the language's rule. Languages are
 * compared as bare codes, so "zh_CN" would be classed by the English rule.
 */
#include "l10n/plural_rules.h"

#include <charconv>
#include <cmath>

namespace kolven::l10n {

// The sign is dropped: -2.25 gives n = 2.25, i = 2 and v = 2.
PluralOperands pluralOperands(double count)
{
    PluralOperands op;
    const double n = std::fabs(count);
    op.n = n;
    op.i = qint64(std::trunc(n));
    if (n == std::floor(n) || !std::isfinite(n))
        return op;
    char buf[64];
    // Without a precision, to_chars() writes the shortest digits that read back as the same value,
    // so 0.1 counts one fraction digit. A text too long for the buffer leaves v at 0.
    auto res = std::to_chars(buf, buf + sizeof buf, n, std::chars_format::fixed);
    if (res.ec != std::errc())
        return op;
    const std::string_view text(buf, res.ptr - buf);
    const auto dot = text.find('.');
    if (dot != std::string_view::npos)
        op.v = std::min<int>(3, int(text.size() - dot - 1));
    return op;
}

bool hasPluralRule(QStringView language)
{
    static const char* const kLanguages[] = {"en", "es", "fr", "ja", "ko", "ru", "zh"};
    for (const char* l : kLanguages) {
        if (language == QLatin1String(l))
            return true;
    }
    return false;
}

namespace {

// CLDR's "many" of Spanish and French: whole millions.
bool isWholeMillions(const PluralOperands& op)
{
    // Zero is also divisible by a million and has to be excluded: 2000000 qualifies, 0 and 1500000
    // do not.
    return op.v == 0 && op.i != 0 && op.i % 1000000 == 0;
}

} // namespace

PluralCategory pluralCategory(QStringView language, double count)
{
    const PluralOperands op = pluralOperands(count);
    if (language == u"ja" || language == u"ko" || language == u"zh")
        return PluralCategory::other;
    if (language == u"es") {
        if (op.n == 1)
            return PluralCategory::one;
        return isWholeMillions(op) ? PluralCategory::many : PluralCategory::other;
    }
    if (language == u"fr") {
        // The integer part decides here, so 0 and 1.5 are "one"; the Spanish rule above tests n
        // and gives "other" for both.
        if (op.i == 0 || op.i == 1)
            return PluralCategory::one;
        return isWholeMillions(op) ? PluralCategory::many : PluralCategory::other;
    }
    if (language == u"ru") {
        if (op.v != 0)
            return PluralCategory::other;
        // The last two digits set the teens apart: 21 is "one" but 11 "many", 22 is "few" but 112
        // "many".
        const qint64 m10 = op.i % 10, m100 = op.i % 100;
        if (m10 == 1 && m100 != 11)
            return PluralCategory::one;
        if (m10 >= 2 && m10 <= 4 && !(m100 >= 12 && m100 <= 14))
            return PluralCategory::few;
        return PluralCategory::many;
    }
    // English, and every language without a rule of its own.
    return op.i == 1 && op.v == 0 ? PluralCategory::one : PluralCategory::other;
}

const char* choosePluralForm(double count, QStringView language, const char* one, const char* few, const char* many,
                             const char* other)
{
    // This comes before the category because Japanese, Korean and Chinese class 1 as "other" and
    // would pass over a "one" form.
    if (count == 1 && one)
        return one;
    const char* chosen = nullptr;
    switch (pluralCategory(language, count)) {
    case PluralCategory::one: chosen = one; break;
    case PluralCategory::two:
    case PluralCategory::few: chosen = few; break;
    case PluralCategory::many: chosen = many; break;
    case PluralCategory::zero:
    case PluralCategory::other: break;
    }
    // The result is null when "other" is missing too; appendFilled() then inserts nothing.
    return chosen ? chosen : other;
}

} // namespace kolven::l10n
