/*
 * Derives its lists and sets from one name table: the base list copies it in order, the longer
 * list appends GLOBAL, and each set is filled from its list. They are built on first use and then
 * shared by reference.
 */
#include "util/rule_target.h"

#include "platform/runtime/enum_table.h"

#include <array>

namespace kolven::util {

namespace {

// The targets' names, indexed by the member's value.
constexpr std::array<const char*, 6> kTargetNames {"DIRECT", "REJECT", "REJECT-DROP", "PASS", "PASS-RULE", "COMPATIBLE"};

} // namespace

QString ruleTargetName(RuleTarget target) { return QString::fromLatin1(runtime::enumEntry(kTargetNames, target, "")); }

const QStringList& baseTargetNames()
{
    static const QStringList names = [] {
        QStringList out;
        for (const char* name : kTargetNames)
            out << QString::fromLatin1(name);
        return out;
    }();
    return names;
}

const QSet<QString>& baseTargets()
{
    // Both iterators must come from one list, which holds because baseTargetNames() returns a
    // reference to its static.
    static const QSet<QString> set(baseTargetNames().begin(), baseTargetNames().end());
    return set;
}

const QStringList& ruleTargetNames()
{
    static const QStringList names = baseTargetNames() + QStringList{QStringLiteral("GLOBAL")};
    return names;
}

const QSet<QString>& ruleTargets()
{
    static const QSet<QString> set(ruleTargetNames().begin(), ruleTargetNames().end());
    return set;
}

} // namespace kolven::util
