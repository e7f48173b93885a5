#pragma once

#include "models/json_fields.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace kolven::models {

struct IconSetIcon {
    QString name;
    QString url;

    [[nodiscard]] static IconSetIcon fromJson(const json::Json& o);
    [[nodiscard]] json::Json toJson() const;
    [[nodiscard]] QString toString() const;
    // The name without its extension, "_" as blanks.
    [[nodiscard]] QString label() const;
    friend bool operator==(const IconSetIcon&, const IconSetIcon&) = default;
};

struct IconSet {
    qint64 id = 0;
    QString name;
    QString url;
    std::vector<IconSetIcon> icons;
    QDateTime lastUpdateTime;
    std::optional<qint64> order;

    [[nodiscard]] QString toString() const;
    [[nodiscard]] QString cover() const { return icons.empty() ? QString() : icons.front().url; }
    [[nodiscard]] QString updatingKey() const { return QStringLiteral("icon_set_") + QString::number(id); }
    friend bool operator==(const IconSet&, const IconSet&) = default;
};

// Reads an icon-set document: the icons with http(s) URLs, first occurrence of each URL, and
// the set's name. Fails with "Not an icon set" or "An icon set without icons".
[[nodiscard]] std::pair<std::vector<IconSetIcon>, QString> parseIconSet(const QString& text);

struct IconNameMatch {
    qsizetype index = 0;
    qsizetype length = 0;
    int score = 0;
    friend bool operator==(const IconNameMatch&, const IconNameMatch&) = default;
};

struct IconMatch {
    IconSetIcon icon;
    qsizetype length = 0;
    int score = 0;
    friend bool operator==(const IconMatch&, const IconMatch&) = default;
};

// Lower-cased and stripped of everything but a-z and 0-9.
[[nodiscard]] QString compactIconName(const QString& text);
// 3 exact, 2 query contains name (name >= 3), 1 name contains query (query >= 3).
[[nodiscard]] std::vector<IconNameMatch> matchIconNames(const QStringList& names, const QString& query);
[[nodiscard]] std::vector<IconMatch> iconsScoredBy(const std::vector<IconSetIcon>& icons,
    const std::vector<IconNameMatch>& matches);
[[nodiscard]] std::vector<IconMatch> iconsScoreFor(const std::vector<IconSetIcon>& icons, const QString& query);
// The best distinct icons (first occurrence of a URL wins), by score then shorter name, at most 24.
[[nodiscard]] std::vector<IconSetIcon> rankIconMatches(const std::vector<IconMatch>& matches);

} // namespace kolven::models
