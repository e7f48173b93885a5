#pragma once

#include "models/enum_names.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kolven::models {

// Facets of the record views; stored nowhere.
enum class RecordFacetKind { network, rule, level, mitm, app, proxy, type, initiator, cache, rcode };
inline constexpr EnumNames<RecordFacetKind, 10> kRecordFacetKindNames {{"network", "rule", "level", "mitm", "app",
    "proxy", "type", "initiator", "cache", "rcode"}};

enum class RecordGrouping { app, host, rule, exit };
inline constexpr EnumNames<RecordGrouping, 4> kRecordGroupingNames {{"app", "host", "rule", "exit"}};

// One filter facet of the record table for records of type T.
template<typename T>
struct RecordFacet {
    RecordFacetKind kind;
    std::function<QStringList(const T&)> valuesOf;
    bool offersOptions = false;
    QStringList fixedOptions;
    std::function<std::optional<QString>(const QString&)> labelOf;

    [[nodiscard]] QString label(const QString& value) const
    {
        if (labelOf) {
            if (auto l = labelOf(value))
                return *l;
        }
        return value;
    }
};

// One grouping choice of the record table.
template<typename T>
struct RecordGrouper {
    RecordGrouping grouping;
    std::function<QString(const T&)> keyOf;
};

// One active filter.
struct RecordFilter {
    RecordFacetKind kind = RecordFacetKind::network;
    QString value;

    [[nodiscard]] QString toString() const
    {
        return QStringLiteral("RecordFilter(") + kRecordFacetKindNames.text(kind) + QStringLiteral(": ") + value
            + QLatin1Char(')');
    }
    friend bool operator==(const RecordFilter&, const RecordFilter&) = default;
};

} // namespace kolven::models
