/*
 * Keeps the texts of each group type in one table, from which parsing, storing and display all
 * read. Parsing accepts several spellings, while storing uses one.
 */
#include "models/group_type.h"

#include "models/format_error.h"

#include <array>

namespace kolven::models {

namespace {

struct GroupTypeRow {
    GroupType type;
    const char* name;
    const char* stored;
    std::array<const char*, 2> accepted;
};

// row() uses the type's value as an index, so the rows must stand in the enumeration's order and
// cover all its members.
constexpr std::array<GroupTypeRow, 5> kRows {{
    {GroupType::Selector, "Selector", "select", {"select", "selector"}},
    {GroupType::URLTest, "URLTest", "url-test", {"url-test", "urltest"}},
    {GroupType::Fallback, "Fallback", "fallback", {"fallback", nullptr}},
    {GroupType::LoadBalance, "LoadBalance", "load-balance", {"load-balance", "loadbalance"}},
    {GroupType::Relay, "Relay", "relay", {"relay", nullptr}},
}};

const GroupTypeRow& row(GroupType type) { return kRows[static_cast<std::size_t>(type)]; }

} // namespace

GroupType groupTypeParse(const QString& text)
{
    // Case is ignored, so URLTest becomes urltest and matches the second spelling of its row. Null
    // entries only pad rows with one spelling and are skipped.
    const QString lower = text.toLower();
    for (const auto& r : kRows)
        for (const char* a : r.accepted)
            if (a && lower == QLatin1String(a))
                return r.type;
    throw FormatError(QStringLiteral("Unimplemented group type: %1").arg(text));
}

QString groupTypeStored(GroupType type) { return QString::fromLatin1(row(type).stored); }

QString groupTypeName(GroupType type) { return QString::fromLatin1(row(type).name); }

QString groupTypeText(GroupType type) { return QStringLiteral("GroupType.") + groupTypeName(type); }

// Relay is left out of this choice, although it still parses and appears in groupTypeValueList.
const std::vector<GroupType>& groupTypeSelectableValues()
{
    static const std::vector<GroupType> kValues {GroupType::Selector, GroupType::URLTest, GroupType::Fallback,
        GroupType::LoadBalance};
    return kValues;
}

const QStringList& groupTypeValueList()
{
    static const QStringList kNames = [] {
        QStringList names;
        for (const auto& r : kRows)
            names << QString::fromLatin1(r.name);
        return names;
    }();
    return kNames;
}

// Group::getCurrentSelectedName relies on this to prefer the reported member over the stored one.
bool groupTypeIsComputedSelected(GroupType type) { return type == GroupType::URLTest || type == GroupType::Fallback; }

} // namespace kolven::models
