/*
 * Keeps the default locale and the lookup in one process-wide state and resolves locale names to
 * registered catalogues. CompositeMessageLookup::catalogueFor has verifiedLocale try ever looser
 * forms of a name against the registered names, then remembers the answer for the next call. A
 * lookup must be installed with initializeInternalMessageLookup before messageLookup() gives
 * anything but null. There is no locking.
 */
#include "l10n/intl.h"

#include <QLocale>

#include <memory>

namespace kolven::l10n::intl {

namespace {

struct State {
    std::optional<QString> defaultLocale;
    std::unique_ptr<CompositeMessageLookup> lookup;
};

State& state()
{
    static State s;
    return s;
}

// Finds the separator after a language of two or three letters: 2 for "zh-cn", 3 for "fil_PH", -1
// otherwise. The length tests guard the indexing.
int separatorIndex(const QString& name)
{
    if (name.size() < 3)
        return -1;
    if (name[2] == u'-' || name[2] == u'_')
        return 2;
    if (name.size() < 4)
        return -1;
    if (name[3] == u'-' || name[3] == u'_')
        return 3;
    return -1;
}

} // namespace

QString defaultLocale() { return state().defaultLocale.value_or(QStringLiteral("en_US")); }

void setDefaultLocale(const QString& name) { state().defaultLocale = name; }

QString canonicalizedLocale(const QString& name)
{
    if (name == u"C")
        return QStringLiteral("en_ISO");
    if (name.size() <= 4)
        return name;
    const int sep = separatorIndex(name);
    if (sep < 0)
        return name;
    // Everything after the first separator counts as the region, and only a short one is
    // upper-cased: "zh-cn" becomes "zh_CN", while "zh-Hans-CN" becomes "zh_Hans-CN".
    QString region = name.mid(sep + 1);
    if (region.size() < 4)
        region = region.toUpper();
    return name.left(sep) + u'_' + region;
}

QString shortLocale(const QString& name)
{
    if (name == u"invalid")
        return QStringLiteral("in");
    if (name.size() < 2)
        return name;
    const int sep = separatorIndex(name);
    if (sep < 0)
        return name.toLower();
    return name.left(sep).toLower();
}

std::optional<QString> languageAndRegion(const QString& name)
{
    // The shortest name with a script has ten characters, as in "zh_Hans_CN". There the rest is
    // "Hans_CN", its separator stands at index 4 and the region starts at 5.
    if (name.size() <= 9)
        return std::nullopt;
    const int sep = separatorIndex(name);
    if (sep < 0)
        return std::nullopt;
    const QString rest = name.mid(sep + 1);
    if (rest.size() < 6 || (rest[4] != u'_' && rest[4] != u'-'))
        return std::nullopt;
    QString region = rest.mid(5);
    if (region.size() < 4)
        region = region.toUpper();
    return name.left(sep) + u'_' + region;
}

std::optional<QString> legacyAlias(const QString& name)
{
    // Each pair is listed in both directions, because the search compares only the first member.
    static const std::pair<const char*, const char*> kAliases[] = {
        {"he", "iw"}, {"iw", "he"}, {"tl", "fil"}, {"fil", "tl"},
        {"id", "in"}, {"in", "id"}, {"nb", "no"}, {"no", "nb"},
    };
    for (const auto& [from, to] : kAliases) {
        if (name == QLatin1String(from))
            return QString::fromLatin1(to);
    }
    return std::nullopt;
}

std::optional<QString> verifiedLocale(const QString& name, const std::function<bool(const QString&)>& exists)
{
    const QString canonical = canonicalizedLocale(name);
    const QString language = shortLocale(name);
    // The order is the preference, from exact to loose. "he_IL" is tried as itself, then "he",
    // then "iw", and finally "fallback"; forms that do not apply are empty and skipped.
    const std::optional<QString> candidates[] = {
        name,
        canonical,
        languageAndRegion(name),
        language,
        legacyAlias(name),
        legacyAlias(language),
        legacyAlias(canonical),
        QStringLiteral("fallback"),
    };
    for (const auto& c : candidates) {
        if (c && exists(*c))
            return c;
    }
    return std::nullopt;
}

void CompositeMessageLookup::addLocale(const QString& name, const CatalogueFinder& finder)
{
    if (localeExists(name))
        return;
    const QString canonical = canonicalizedLocale(name);
    const MessageLookup* found = finder(canonical);
    if (!found)
        return;
    // The map stores plain pointers and never frees them, so a catalogue must outlive the lookup.
    m_available[name] = found;
    m_available[canonical] = found;
    // If this name was asked for before its registration, the remembered answer may be null or a
    // looser match. Forgetting it makes the next catalogueFor resolve the name again.
    if (m_lastLocale == name) {
        m_lastLocale.reset();
        m_lastLookup = nullptr;
    }
}

const MessageLookup* CompositeMessageLookup::catalogueFor(const QString& locale)
{
    if (m_lastLocale == locale)
        return m_lastLookup;
    const QString resolved =
        verifiedLocale(locale, [this](const QString& n) { return localeExists(n); }).value_or(locale);
    const auto it = m_available.find(resolved);
    // Misses are remembered as well, so repeated requests for an unresolved locale do not repeat
    // the search.
    m_lastLocale = locale;
    m_lastLookup = it == m_available.end() ? nullptr : it->second;
    return m_lastLookup;
}

CompositeMessageLookup* messageLookup() { return state().lookup.get(); }

void initializeInternalMessageLookup(const std::function<CompositeMessageLookup*()>& factory)
{
    // The first factory wins and later ones are not called. The state takes ownership of the
    // pointer, so the factory must return an object that can be deleted.
    if (!state().lookup)
        state().lookup.reset(factory());
}

void resetForTesting()
{
    state().defaultLocale.reset();
    // Loading a locale also changes Qt's default, so that is put back too. Destroying the lookup
    // invalidates pointers obtained earlier from messageLookup().
    QLocale::setDefault(QLocale::system());
    state().lookup.reset();
}

} // namespace kolven::l10n::intl
