/*
 * Reads icon-set documents and picks the icons whose names best fit a query. parseIconSet checks
 * the document's shape and keeps the usable entries. For a search, iconsScoreFor passes the names
 * to matchIconNames, iconsScoredBy joins the scored positions back to the icons, and
 * rankIconMatches drops repeated URLs, sorts and caps the result. Names and queries both go
 * through compactIconName, so they are compared without case, blanks or punctuation.
 */
#include "models/icon_set.h"

#include "models/record_fields.h"

#include <QUrl>

#include <algorithm>
#include <set>

namespace kolven::models {

namespace {

// Cut before the last "." when it is not the first character.
QString withoutExtension(const QString& name)
{
    // A name such as ".png" has its dot at 0 and stays whole, while "a.b.png" becomes "a.b".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

const fieldtable::LazyRecordFields<IconSetIcon> kIconSetIconFields {[] {
    return fieldtable::RecordFields<IconSetIcon> {"IconSetIcon", "icon", {
        {"name", &IconSetIcon::name, fieldtable::Need::required},
        {"url", &IconSetIcon::url, fieldtable::Need::required},
    }};
}};

} // namespace

KOLVEN_RECORD_BY_FIELDS(IconSetIcon, kIconSetIconFields)

QString IconSetIcon::label() const
{
    // Cheap enough to compute on demand: one scan of a short name.
    return withoutExtension(name).replace(QLatin1Char('_'), QLatin1Char(' '));
}

QString IconSet::toString() const
{
    return text::Record("IconSet")
        .add("id", id)
        .add("name", name)
        .add("url", url)
        .add("icons", icons)
        .add("lastUpdateTime", lastUpdateTime)
        .add("order", order)
        .str();
}

std::pair<std::vector<IconSetIcon>, QString> parseIconSet(const QString& text)
{
    const Json doc = json::parse(text.toUtf8());
    // json::at yields null for a document that is not an object, so this lookup may run before the
    // shape is checked.
    const Json& icons = json::at(doc, "icons");
    if (!doc.is_object() || !icons.is_array())
        throw FormatError(QStringLiteral("Not an icon set"));
    std::vector<IconSetIcon> out;
    std::set<QString> seen;
    for (const auto& e : icons) {
        if (!e.is_object())
            continue;
        const Json& urlValue = json::at(e, "url");
        if (!urlValue.is_string())
            continue;
        const QString urlText = json::qtext(urlValue);
        const QUrl url(urlText, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        // Unusable entries are skipped rather than failing the whole set. Repeats are found by
        // exact URL text, so two spellings of one address both stay.
        if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
            || url.host().isEmpty() || seen.count(urlText))
            continue;
        seen.insert(urlText);
        QString name;
        const Json& nameValue = json::at(e, "name");
        if (nameValue.is_string() && !json::qtext(nameValue).trimmed().isEmpty()) {
            name = json::qtext(nameValue).trimmed();
        } else {
            // Without a usable name the last decoded path segment serves: "/a/My%20Icon.png" gives
            // "My Icon.png". A URL without a path leaves the name empty.
            const QStringList segments = url.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
            if (!segments.isEmpty())
                name = segments.last();
        }
        out.push_back({name, urlText});
    }
    if (out.empty())
        throw FormatError(QStringLiteral("An icon set without icons"));
    const Json& setName = json::at(doc, "name");
    return {out, setName.is_string() ? json::qtext(setName).trimmed() : QString()};
}

QString compactIconName(const QString& text)
{
    QString out;
    const QString lower = text.toLower();
    out.reserve(lower.size());
    for (QChar c : lower)
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            out += c;
    return out;
}

std::vector<IconNameMatch> matchIconNames(const QStringList& names, const QString& query)
{
    std::vector<IconNameMatch> out;
    const QString q = compactIconName(query);
    if (q.isEmpty())
        return out;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString n = compactIconName(withoutExtension(names[i]));
        if (n.isEmpty())
            continue;
        // The first rule that fits wins. The query "Hong Kong 01" compacts to "hongkong01" and
        // contains "hongkong", which scores 2; the query "hk" is too short to score against
        // "hkflag".
        int score = 0;
        if (n == q)
            score = 3;
        else if (n.size() >= 3 && q.contains(n))
            score = 2;
        else if (q.size() >= 3 && n.contains(q))
            score = 1;
        if (score > 0)
            out.push_back({i, n.size(), score});
    }
    return out;
}

// Each index must be a position in icons, since operator[] does not check it. The names behind the
// matches must therefore have stood in the same order as icons.
std::vector<IconMatch> iconsScoredBy(const std::vector<IconSetIcon>& icons, const std::vector<IconNameMatch>& matches)
{
    std::vector<IconMatch> out;
    out.reserve(matches.size());
    for (const auto& m : matches)
        out.push_back({icons[static_cast<std::size_t>(m.index)], m.length, m.score});
    return out;
}

std::vector<IconMatch> iconsScoreFor(const std::vector<IconSetIcon>& icons, const QString& query)
{
    QStringList names;
    names.reserve(static_cast<qsizetype>(icons.size()));
    for (const auto& i : icons)
        names << i.name;
    return iconsScoredBy(icons, matchIconNames(names, query));
}

std::vector<IconSetIcon> rankIconMatches(const std::vector<IconMatch>& matches)
{
    // Repeats go before sorting, so the copy that came first in matches is kept even when a later
    // one scored higher.
    std::vector<IconMatch> kept;
    std::set<QString> urls;
    for (const auto& m : matches)
        if (urls.insert(m.icon.url).second)
            kept.push_back(m);
    // The sort is stable, so icons with equal score and length keep their input order.
    std::stable_sort(kept.begin(), kept.end(), [](const IconMatch& a, const IconMatch& b) {
        if (a.score != b.score)
            return a.score > b.score;
        return a.length < b.length;
    });
    std::vector<IconSetIcon> out;
    for (std::size_t i = 0; i < kept.size() && i < 24; ++i)
        out.push_back(kept[i].icon);
    return out;
}

} // namespace kolven::models
