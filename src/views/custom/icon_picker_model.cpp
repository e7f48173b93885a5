/*
 * Turns icon sets and recently used addresses into the sources an icon picker shows, without
 * touching any widget. Recent addresses become icons, are scored by name and ranked together with
 * the set matches passed in; the result leads the list, followed by the sets. The functions for
 * the first source and for searching work on that finished list. Icons are compared by address
 * throughout.
 */
#include "views/custom/icon_picker_model.h"

#include "l10n/app_localizations.h"
#include "util/search_query.h"

#include <QSet>
#include <QUrl>

namespace kolven::views::custom {

using models::IconSetIcon;

models::IconSetIcon recentIcon(const QString& url)
{
    // Inline data can contain slashes, so it is not split into segments. The empty name is what
    // iconLabelOf() recognises.
    if (url.startsWith(QStringLiteral("data:")))
        return {QString(), url};
    // Taking the path drops any query: a path of /a/fox.png gives "fox.png". An address without a
    // path gets an empty name too.
    const QStringList segments = QUrl(url).path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return {segments.isEmpty() ? QString() : segments.last(), url};
}

QString iconLabelOf(const IconSetIcon& icon)
{
    return icon.name.isEmpty() ? l10n::currentAppLocalizations().localImage() : icon.label();
}

std::vector<IconSetIcon> allSetIcons(const std::vector<models::IconSet>& sets)
{
    std::vector<IconSetIcon> out;
    for (const models::IconSet& s : sets)
        out.insert(out.end(), s.icons.begin(), s.icons.end());
    return out;
}

std::vector<IconSource> iconSourcesOf(const std::vector<models::IconSet>& sets, const QStringList& recent,
                                      const std::vector<models::IconMatch>& setMatches, const QString& name)
{
    std::vector<IconSetIcon> recentIcons;
    recentIcons.reserve(std::size_t(recent.size()));
    for (const QString& url : recent)
        recentIcons.push_back(recentIcon(url));
    std::vector<models::IconMatch> matches = setMatches;
    const std::vector<models::IconMatch> recentMatches = models::iconsScoreFor(recentIcons, name);
    // Joined before ranking, so recent icons and set icons compete in one order.
    matches.insert(matches.end(), recentMatches.begin(), recentMatches.end());
    std::vector<IconSetIcon> suggested = models::rankIconMatches(matches);
    QSet<QString> listed;
    for (const IconSetIcon& i : suggested)
        listed.insert(i.url);
    // Recent icons that did not match the name follow the ranked ones. Adding to listed also drops
    // a repeated address.
    for (const IconSetIcon& i : recentIcons)
        if (!listed.contains(i.url)) {
            listed.insert(i.url);
            suggested.push_back(i);
        }
    std::vector<IconSource> out;
    if (!suggested.empty())
        out.push_back({kSuggestedSourceKey, l10n::currentAppLocalizations().recommendedIcons(), std::move(suggested)});
    for (const models::IconSet& s : sets)
        if (!s.icons.empty())
            out.push_back({QString::number(s.id), s.name, s.icons});
    return out;
}

std::optional<QString> initialIconSourceKey(const std::vector<IconSource>& sources, const QString& value)
{
    if (sources.empty())
        return std::nullopt;
    if (!value.isEmpty())
        for (const IconSource& s : sources) {
            // Suggested may repeat an icon of a set; skipping it opens the set that holds the
            // icon.
            if (s.key == kSuggestedSourceKey)
                continue;
            for (const IconSetIcon& i : s.icons)
                if (i.url == value)
                    return s.key;
        }
    return sources.front().key;
}

std::vector<IconSource> searchIconSources(const std::vector<IconSource>& sources, const QString& query)
{
    const util::SearchQuery q(query);
    QSet<QString> listed;
    std::vector<IconSource> out;
    for (const IconSource& s : sources) {
        IconSource found{s.key, s.title, {}};
        for (const IconSetIcon& i : s.icons) {
            // An address is marked as listed after its label matched, so the same address under
            // another name can still be found in a later source.
            if (listed.contains(i.url) || !q.matches({iconLabelOf(i)}))
                continue;
            listed.insert(i.url);
            found.icons.push_back(i);
        }
        if (!found.icons.empty())
            out.push_back(std::move(found));
    }
    return out;
}

IconDescription describeIcon(const QString& value, const std::vector<models::IconSet>& sets)
{
    // Sets are searched first, so an inline image belonging to a set shows that set's names.
    for (const models::IconSet& s : sets)
        for (const IconSetIcon& i : s.icons)
            if (i.url == value)
                return {i.label(), s.name};
    if (value.startsWith(QStringLiteral("data:")))
        return {l10n::currentAppLocalizations().localImage(), std::nullopt};
    const QUrl url(value);
    const QString file = recentIcon(value).name;
    // A dot at position 0 does not count as an extension: "fox.v2.png" becomes "fox.v2", but
    // ".png" stays whole.
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    QString title = (dot > 0 ? file.left(dot) : file).trimmed();
    if (title.isEmpty())
        title = value.trimmed();
    std::optional<QString> host;
    if (url.isValid() && !url.host().isEmpty())
        host = url.host();
    return {title, host};
}

} // namespace kolven::views::custom
