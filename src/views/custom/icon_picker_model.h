#pragma once

// What the icon picker offers, free of widgets: the Suggested icons ranked from the icon sets and
// the recent icons, one source per icon set, the source shown first and a search across them.

#include "models/icon_set.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kolven::views::custom {

// Sets of this many icons and more are scored on a worker.
inline constexpr std::size_t kIconWorkerThreshold = 1000;
// The key of the Suggested source; an icon set's source is keyed by its id.
inline const QString kSuggestedSourceKey = QStringLiteral("recommended");

struct IconSource {
    QString key;
    QString title;
    std::vector<models::IconSetIcon> icons;
    friend bool operator==(const IconSource&, const IconSource&) = default;
};

// A recent address as an icon: no name for an inline image, else the address's last path segment.
[[nodiscard]] models::IconSetIcon recentIcon(const QString& url);
// The icon's label, or "Local image" for one without a name.
[[nodiscard]] QString iconLabelOf(const models::IconSetIcon& icon);
// Every icon of every set, in set order.
[[nodiscard]] std::vector<models::IconSetIcon> allSetIcons(const std::vector<models::IconSet>& sets);
// Suggested (when it has icons: the ranked matches, then the recent icons not among them), then
// one source per set with icons.
[[nodiscard]] std::vector<IconSource> iconSourcesOf(const std::vector<models::IconSet>& sets, const QStringList& recent,
                                                    const std::vector<models::IconMatch>& setMatches, const QString& name);
// The source shown until the user picks one: the first set holding the value, else the first source.
[[nodiscard]] std::optional<QString> initialIconSourceKey(const std::vector<IconSource>& sources, const QString& value);
// The icons of each source whose label matches the query, an address listed once (under the
// first source holding it); sources left empty are dropped.
[[nodiscard]] std::vector<IconSource> searchIconSources(const std::vector<IconSource>& sources, const QString& query);

// The current icon as the card over the grid tells it: a title and, where known, a second line.
struct IconDescription {
    QString title;
    std::optional<QString> subtitle;
};
[[nodiscard]] IconDescription describeIcon(const QString& value, const std::vector<models::IconSet>& sets);

} // namespace kolven::views::custom
