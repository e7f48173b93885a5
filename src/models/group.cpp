#include "models/group.h"

#include "models/record_text.h"

#include <map>
#include <mutex>

namespace kolven::models {

Group Group::fromJson(const Json& o)
{
    json::requireObject(o, "group");
    Group g;
    g.type = groupTypeParse(json::requiredText(o, "type"));
    const Json& all = json::at(o, "all");
    if (!all.is_null()) {
        if (!all.is_array())
            json::failType("all", "array", all);
        for (const auto& p : all) {
            json::requireObject(p, "all");
            g.all.push_back(Proxy::fromJson(p));
        }
    }
    g.now = json::optText(o, "now");
    g.hidden = json::optBool(o, "hidden");
    g.testUrl = json::optText(o, "testUrl");
    g.icon = json::text(o, "icon");
    g.name = json::requiredText(o, "name");
    return g;
}

Json Group::toJson() const
{
    Json o = Json::object();
    o["type"] = groupTypeStored(type).toStdString();
    Json members = Json::array();
    for (const auto& p : all)
        members.push_back(p.toJson());
    o["all"] = std::move(members);
    o["now"] = json::optStr(now);
    o["hidden"] = json::opt(hidden);
    o["testUrl"] = json::optStr(testUrl);
    o["icon"] = json::str(icon);
    o["name"] = json::str(name);
    return o;
}

QString Group::toString() const
{
    return text::Record("Group")
        .add("type", groupTypeText(type))
        .add("all", all)
        .add("now", now)
        .add("hidden", hidden)
        .add("testUrl", testUrl)
        .add("icon", icon)
        .add("name", name)
        .str();
}

bool Group::isMember(const QString& candidate) const
{
    if (all.empty())
        return true;
    for (const auto& p : all)
        if (p.name == candidate)
            return true;
    return false;
}

QString Group::getCurrentSelectedName(const QString& stored) const
{
    if (groupTypeIsComputedSelected(type))
        return now && !now->isEmpty() ? *now : stored;
    if (!stored.isEmpty() && isMember(stored))
        return stored;
    return now.value_or(QString());
}

namespace {

struct GroupIndex {
    std::weak_ptr<const std::vector<Group>> list;
    std::shared_ptr<const std::map<QString, std::size_t>> byName;
};

} // namespace

const Group* getGroup(const GroupList& groups, const QString& name)
{
    if (!groups || groups->empty())
        return nullptr;
    static std::mutex mutex;
    static std::vector<GroupIndex> indexes;
    std::shared_ptr<const std::map<QString, std::size_t>> byName;
    {
        std::lock_guard lock(mutex);
        std::erase_if(indexes, [](const GroupIndex& i) { return i.list.expired(); });
        for (const auto& i : indexes)
            if (i.list.lock() == groups)
                byName = i.byName;
        if (!byName) {
            auto built = std::make_shared<std::map<QString, std::size_t>>();
            for (std::size_t i = 0; i < groups->size(); ++i)
                (*built)[(*groups)[i].name] = i;
            byName = built;
            if (indexes.size() >= 8)
                indexes.erase(indexes.begin());
            indexes.push_back({groups, byName});
        }
    }
    auto it = byName->find(name);
    if (it == byName->end())
        return nullptr;
    return &(*groups)[it->second];
}

} // namespace kolven::models
