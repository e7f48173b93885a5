/*
 * Resolves which proxy group represents the panel in the current mode, then walks the selections
 * from that group down to the name shown as its node.
 */
#include "xboard/node_selection.h"

#include <set>

namespace kolven::xboard {

std::optional<QString> xboardPrimaryGroupName(const models::GroupList& groups, models::Mode mode)
{
    const QString global = QStringLiteral("GLOBAL");
    if (mode == models::Mode::direct || !groups)
        return std::nullopt;
    if (mode == models::Mode::global) {
        const models::Group* group = models::getGroup(groups, global);
        return group ? std::optional<QString>(group->name) : std::nullopt;
    }
    // Fallback for lists without a visible Selector: the first visible group of another type, or
    // nothing when all are hidden or GLOBAL.
    std::optional<QString> first;
    for (const models::Group& group : *groups) {
        if (group.hidden.value_or(false) || group.name == global)
            continue;
        if (group.type == models::GroupType::Selector)
            return group.name;
        if (!first)
            first = group.name;
    }
    return first;
}

XBoardNodeSelection xboardNodeSelection(const models::GroupList& groups, models::Mode mode,
    const std::map<QString, QString>& selected)
{
    if (mode == models::Mode::direct)
        return {std::nullopt, QStringLiteral("DIRECT")};
    const std::optional<QString> primary = xboardPrimaryGroupName(groups, mode);
    if (!primary || !models::getGroup(groups, *primary))
        return {};
    QString name = *primary;
    std::set<QString> visited;
    while (const models::Group* group = models::getGroup(groups, name)) {
        // With A selecting B and B selecting A, the third pass meets A again and ends the walk;
        // the group is still reported, only the node is empty.
        if (!visited.insert(name).second)
            return {primary, std::nullopt};
        if (group->type != models::GroupType::Selector)
            return {primary, name};
        const auto it = selected.find(name);
        name = group->getCurrentSelectedName(it == selected.end() ? QString() : it->second);
        if (name.isEmpty())
            return {primary, std::nullopt};
    }
    // The loop ended because no group bears this name, so it is taken as a node without checking
    // that it exists.
    return {primary, name};
}

} // namespace kolven::xboard
