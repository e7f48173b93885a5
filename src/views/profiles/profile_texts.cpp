/*
 * Holds the rules behind the profile screens as functions of their arguments: card texts, input
 * checks, link splitting, grid and scroll arithmetic, and the order after sorting. They keep no
 * state between calls apart from one constant pattern, so they can be called in any order. For an
 * edit, profileEditIssue judges the input and editedProfile turns it into a profile without
 * judging it.
 */
#include "views/profiles/profile_texts.h"

#include "util/format.h"
#include "util/string_extension.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace kolven::views::profiles {

using models::Profile;
using models::ProfileType;

QString profileKindText(ProfileType type, const l10n::AppLocalizations& t)
{
    switch (type) {
    case ProfileType::file: return t.local();
    case ProfileType::url: return t.remote();
    case ProfileType::custom: return t.custom();
    }
    return t.local();
}

QString profileSubtitle(const Profile& profile, const l10n::AppLocalizations& t)
{
    // Usage needs a total above 0; without one the card falls back to the kind of profile. Upload
    // and download count together: 1 GB up and 2 GB down of 10 GB shows 3 of 10.
    if (profile.type == ProfileType::url && profile.subscriptionInfo && profile.subscriptionInfo->total > 0) {
        const auto& s = *profile.subscriptionInfo;
        return util::traffic(double(s.upload + s.download)).show() + QStringLiteral(" / ")
            + util::traffic(double(s.total)).show();
    }
    return profileKindText(profile.type, t);
}

// The expiry is in seconds since the epoch; 0 or less means there is none to show.
std::optional<QDateTime> profileExpiry(const Profile& profile)
{
    if (profile.type != ProfileType::url || !profile.subscriptionInfo || profile.subscriptionInfo->expire <= 0)
        return std::nullopt;
    return QDateTime::fromSecsSinceEpoch(profile.subscriptionInfo->expire);
}

std::optional<QString> validateProfileName(const l10n::AppLocalizations& t, const QString& text)
{
    if (text.isEmpty())
        return t.profileNameNullValidationDesc();
    return std::nullopt;
}

std::optional<QString> validateProfileLink(const l10n::AppLocalizations& t, const QString& text)
{
    if (text.isEmpty())
        return t.linkEmpty();
    if (!util::isUrl(text) && !util::isShareLink(text))
        return t.invalidLinkTip();
    return std::nullopt;
}

namespace {

QStringList pieces(const QString& text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return text.split(blanks, Qt::SkipEmptyParts);
}

} // namespace

QStringList profileLinksOf(const QString& text, const QSet<QString>& knownUrls)
{
    const QStringList all = pieces(text);
    // A single piece is returned even if its link is already known; only a list is filtered. With
    // b known, "a b a" gives just a, while "b" alone gives b.
    if (all.size() < 2)
        return all;
    QStringList out;
    for (const QString& link : all)
        if (!knownUrls.contains(link) && !out.contains(link))
            out << link;
    return out;
}

// n columns need n widths and n - 1 gaps, so one spacing is added to the width before dividing.
// With width 700, spacing 16 and scale 1: (700 - 32 + 16) / 316 = 2.16, so 2 columns. Very narrow
// widths still get 1, wide ones at most 3.
int profilesColumnsFor(double width, double spacing, double adaptiveScale)
{
    const double denom = 300 * adaptiveScale + spacing;
    if (denom <= 0)
        return 1;
    return std::clamp(int(std::floor((width - 32 + spacing) / denom)), 1, 3);
}

// The row is fully in view for offsets from low (its bottom at the viewport's end) to rowOffset,
// and then nothing moves. Otherwise the middle of that range is the target. Index 9 in 2 columns
// is row 4; with spacing 16, height 60, insets 16 and viewport 200, rowOffset is 304 and low 180,
// so offset 0 scrolls to 242.
std::optional<double> revealOffset(const RevealGeometry& g)
{
    const int columns = std::max(1, g.columns);
    const int row = g.index / columns;
    const double rowOffset = row * (g.spacing + g.itemHeight);
    const double low = g.insets + rowOffset + g.itemHeight - g.viewportHeight;
    if (low <= g.offset && g.offset <= rowOffset)
        return std::nullopt;
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires.
    return std::clamp((rowOffset + low) / 2, g.minExtent, std::max(g.minExtent, g.maxExtent));
}

// The sheet gives only the order; the profiles come from current, so changes made meanwhile are
// kept. Sheet 3, 1, 2 with current 1, 3, 4 gives 3, 1, 4: the removed 2 drops out and the new 4
// goes last.
std::vector<Profile> sortedProfileOrder(const std::vector<Profile>& sheet, const std::vector<Profile>& current)
{
    std::vector<Profile> out;
    std::unordered_set<qint64> inSheet;
    for (const Profile& p : sheet) {
        inSheet.insert(p.id);
        const auto it = std::find_if(current.begin(), current.end(), [&](const Profile& c) { return c.id == p.id; });
        if (it != current.end())
            out.push_back(*it);
    }
    for (const Profile& c : current)
        if (!inSheet.count(c.id))
            out.push_back(c);
    return out;
}

// Returns the first problem only, in the order name, link, interval. The interval counts only for
// a url profile with auto update on.
std::optional<ProfileIssue> profileEditIssue(const l10n::AppLocalizations& t, ProfileType type,
                                             const ProfileEditInput& input)
{
    if (auto message = validateProfileName(t, input.label))
        return ProfileIssue{ProfileField::label, *message};
    if (type != ProfileType::url)
        return std::nullopt;
    if (input.url.isEmpty())
        return ProfileIssue{ProfileField::url, t.profileUrlNullValidationDesc()};
    if (!util::isUrl(input.url))
        return ProfileIssue{ProfileField::url, t.profileUrlInvalidValidationDesc()};
    if (!input.autoUpdate)
        return std::nullopt;
    if (input.interval.isEmpty())
        return ProfileIssue{ProfileField::autoUpdateInterval, t.profileAutoUpdateIntervalNullValidationDesc()};
    bool ok = false;
    const qint64 minutes = input.interval.toLongLong(&ok);
    if (!ok || minutes < 1)
        return ProfileIssue{ProfileField::autoUpdateInterval, t.profileAutoUpdateIntervalInvalidValidationDesc()};
    return std::nullopt;
}

Profile editedProfile(const Profile& base, const ProfileEditInput& input, const QString& ageSecretKey)
{
    Profile next = base;
    bool ok = false;
    const qint64 minutes = input.interval.toLongLong(&ok);
    // An interval that isn't a whole number of at least 1 keeps the base's duration, as can happen
    // with auto update off, when the field isn't checked.
    if (ok && minutes >= 1)
        next.autoUpdateDuration = std::chrono::minutes(minutes);
    next.label = input.label;
    next.url = input.url;
    next.ageSecretKey = ageSecretKey.trimmed();
    next.autoUpdate = input.autoUpdate;
    return next;
}

} // namespace kolven::views::profiles
