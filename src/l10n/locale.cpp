/*
 * Builds locale values with deprecated language and region codes already replaced, and writes them
 * as text joined by underscores. The replacement happens in the constructor that takes a language;
 * fromSubtags() goes through it and fromQLocale() goes through fromSubtags(), so a locale gets the
 * same codes by each of these routes. Script codes are stored as given.
 */
#include "l10n/locale.h"

#include <QLocale>
#include <QStringList>

#include <utility>

namespace kolven::l10n {

namespace {

// Deprecated language subtags of the IANA Language Subtag Registry with their preferred values.
const std::pair<const char*, const char*> kDeprecatedLanguages[] = {
    {"in", "id"}, {"iw", "he"}, {"ji", "yi"}, {"jw", "jv"}, {"mo", "ro"},
    {"aam", "aas"}, {"adp", "dz"}, {"aue", "ktz"}, {"ayx", "nun"}, {"bgm", "bcg"},
    {"bjd", "drl"}, {"ccq", "rki"}, {"cjr", "mom"}, {"cka", "cmr"}, {"cmk", "xch"},
    {"coy", "pij"}, {"cqu", "quh"}, {"drh", "khk"}, {"drw", "prs"}, {"gav", "dev"},
    {"gfx", "vaj"}, {"ggn", "gvr"}, {"gti", "nyc"}, {"guv", "duz"}, {"hrr", "jal"},
    {"ibi", "opa"}, {"ilw", "gal"}, {"jeg", "oyb"}, {"kgc", "tdf"}, {"kgh", "kml"},
    {"koj", "kwv"}, {"krm", "bmf"}, {"ktr", "dtp"}, {"kvs", "gdj"}, {"kwq", "yam"},
    {"kxe", "tvd"}, {"kzj", "dtp"}, {"kzt", "dtp"}, {"lii", "raq"}, {"lmm", "rmx"},
    {"meg", "cir"}, {"mst", "mry"}, {"mwj", "vaj"}, {"myt", "mry"}, {"nad", "xny"},
    {"ncp", "kdz"}, {"nnx", "ngv"}, {"nts", "pij"}, {"oun", "vaj"}, {"pcr", "adx"},
    {"pmc", "huw"}, {"pmu", "phr"}, {"ppa", "bfy"}, {"ppr", "lcq"}, {"pry", "prt"},
    {"puz", "pub"}, {"sca", "hle"}, {"skk", "oyb"}, {"tdu", "dtp"}, {"thc", "tpo"},
    {"thx", "oyb"}, {"tie", "ras"}, {"tkk", "twm"}, {"tlw", "weo"}, {"tmp", "tyj"},
    {"tne", "kak"}, {"tnf", "prs"}, {"tsf", "taj"}, {"uok", "ema"}, {"xba", "cax"},
    {"xia", "acn"}, {"xkh", "waw"}, {"xsj", "suj"}, {"ybd", "rki"}, {"yma", "lrr"},
    {"ymt", "mtm"}, {"yos", "zom"}, {"yuu", "yug"},
};

const std::pair<const char*, const char*> kDeprecatedRegions[] = {
    {"BU", "MM"}, {"DD", "DE"}, {"FX", "FR"}, {"TP", "TL"}, {"YD", "YE"}, {"ZR", "CD"},
};

// Returns the replacement from the first matching row, or the code itself. The comparison is
// case-sensitive, so "DD" becomes "DE" but "dd" stays. A replacement is not looked up again, so
// each row must name the final code.
template<std::size_t N>
QString replaced(const std::pair<const char*, const char*> (&table)[N], const QString& code)
{
    for (const auto& [from, to] : table) {
        if (code == QLatin1String(from))
            return QString::fromLatin1(to);
    }
    return code;
}

} // namespace

QString Locale::replaceDeprecatedLanguage(const QString& code) { return replaced(kDeprecatedLanguages, code); }
QString Locale::replaceDeprecatedRegion(const QString& code) { return replaced(kDeprecatedRegions, code); }

Locale::Locale(const QString& language, std::optional<QString> country)
    : m_language(replaceDeprecatedLanguage(language))
{
    // No country stays no country. An empty string stays a present but empty code: toString()
    // leaves it out, yet operator== tells it from a missing one.
    if (country)
        m_country = replaceDeprecatedRegion(*country);
}

Locale Locale::fromSubtags(const QString& language, std::optional<QString> script, std::optional<QString> country)
{
    Locale l(language, std::move(country));
    l.m_script = std::move(script);
    return l;
}

Locale Locale::fromQLocale(const QLocale& locale)
{
    // Qt fills in likely scripts (zh_CN is Hans); keep a script only where the name shows one.
    std::optional<QString> script;
    std::optional<QString> country;
    const QStringList parts = locale.bcp47Name().split(u'-');
    // In a BCP 47 tag a script has four letters and a region has two letters or three digits, so
    // the length tells which of them the second part is.
    if (parts.size() >= 2 && parts[1].size() == 4)
        script = parts[1];
    // The short name may leave out a likely territory, so the country comes from territory() and
    // not from the parts above.
    if (locale.territory() != QLocale::AnyTerritory)
        country = QLocale::territoryToCode(locale.territory());
    return fromSubtags(QLocale::languageToCode(locale.language()), script, country);
}

QString Locale::toString() const
{
    QString out = m_language;
    // Each separator is added with its code, so a missing or empty script leaves no double
    // underscore: zh, an empty script and CN give zh_CN.
    if (m_script && !m_script->isEmpty())
        out += u'_' + *m_script;
    if (m_country && !m_country->isEmpty())
        out += u'_' + *m_country;
    return out;
}

} // namespace kolven::l10n
