/*
 * Rewrites an old settings document in place and collects scripts, rules and profiles from it as
 * MigrationData. Old text ids become numbers through one IdTable, and the files named after them
 * are written under the new names. The order of the steps matters: scripts and rules get their ids
 * before the profiles that refer to them, and the current profile is resolved last. Wrong
 * container types throw, and files written before that stay on disk. oldToNowTask runs all of it
 * in a worker.
 */
#include "config/legacy_migration.h"

#include "platform/runtime/wall_clock.h"
#include "platform/runtime/atomic_file.h"
#include "platform/runtime/common_print.h"
#include "util/snowflake.h"
#include "models/format_error.h"
#include "platform/runtime/task.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <map>
#include <set>

namespace kolven::config {

namespace {

using models::Json;

using models::throwTypeError;

// A missing or null list is an empty one, while a value of another type fails the migration. The
// result refers into doc.
const Json& listAt(const Json& doc, const char* key)
{
    static const Json kEmpty = Json::array();
    auto it = doc.find(key);
    if (it == doc.end() || it->is_null())
        return kEmpty;
    if (!it->is_array())
        throwTypeError(QStringLiteral("\"%1\" is not a list").arg(QLatin1String(key)));
    return *it;
}

// A value that is not text counts as missing and never throws.
std::optional<QString> textAt(const Json& o, const char* key)
{
    auto it = o.find(key);
    if (it == o.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// Maps old ids to new ones for scripts, rules and profiles alike, so the same old text gives the
// same number throughout one migration. lookUp makes a number when there is none, for items being
// defined; find never does, so a reference to something that was not migrated stays unresolved.
class IdTable {
public:
    qint64 lookUp(const QString& old)
    {
        auto it = m_ids.find(old);
        if (it == m_ids.end())
            it = m_ids.emplace(old, util::snowflake().id()).first;
        return it->second;
    }
    [[nodiscard]] std::optional<qint64> find(const QString& old) const
    {
        auto it = m_ids.find(old);
        return it == m_ids.end() ? std::nullopt : std::optional<qint64>(it->second);
    }

private:
    std::map<QString, qint64> m_ids;
};

// The rule of an item; nothing for a rule line of a type this build does not know, which is
// logged and stays in the migrated document as it was, so that one such rule never fails the
// whole migration. Its new identifier goes to unknown, so that no disabled rule names it.
std::optional<models::Rule> ruleOf(Json& item, IdTable& ids, std::optional<qint64> profileId, std::set<qint64>& unknown)
{
    if (!item.is_object())
        throwTypeError(QStringLiteral("a rule item is not a map"));
    auto id = item.find("id");
    if (id == item.end() || !id->is_string())
        throwTypeError(QStringLiteral("a rule \"id\" is not text"));
    const qint64 newId = ids.lookUp(QString::fromStdString(id->get<std::string>()));
    // Written before the rule is parsed, so that a rule left out below still carries its new id in
    // the item.
    item["id"] = newId;
    const QString value = textAt(item, "value").value_or(QString());
    auto rule = models::Rule::tryParse(value, newId);
    if (!rule) {
        runtime::logWarning(QStringLiteral("Left out rule of unknown type: %1").arg(value));
        unknown.insert(newId);
        return std::nullopt;
    }
    rule->profileId = profileId;
    return rule;
}

} // namespace

// Changes doc itself, adding new keys beside the old ones, and returns a copy of it in configMap.
// Missing settings are carried over as null.
models::MigrationData migrateLegacyConfig(Json& doc, const QString& sourceDir, const QString& targetDir)
{
    if (!doc.is_object())
        throwTypeError(QStringLiteral("the settings document is not a map"));
    models::MigrationData data;
    IdTable ids;
    std::set<qint64> unknownRules;
    auto addRule = [&](Json& item, std::optional<qint64> profileId) {
        if (auto rule = ruleOf(item, ids, profileId, unknownRules))
            data.rules.push_back(std::move(*rule));
    };

    // 1-2
    if (doc.contains("accessControl") && !doc["accessControl"].is_null()) {
        if (!doc["accessControl"].is_object())
            throwTypeError(QStringLiteral("\"accessControl\" is not a map"));
        // The switch lay outside the map and moves into it. The map is then copied into vpnProps
        // before the next step reads it there: with isAccessControl true, accessControlProps ends
        // up with enable true.
        doc["accessControl"]["enable"] = doc.value("isAccessControl", Json());
        if (doc.contains("vpnProps") && doc["vpnProps"].is_object())
            doc["vpnProps"]["accessControl"] = doc["accessControl"];
    }
    if (doc.contains("vpnProps") && doc["vpnProps"].is_object())
        doc["vpnProps"]["accessControlProps"] = doc["vpnProps"].value("accessControl", Json());
    // 3-5
    doc["davProps"] = doc.value("dav", Json());
    // Missing and null settings both become an empty map, so that restoreStrategy can be set on
    // it.
    Json appSetting = doc.value("appSetting", Json::object());
    if (appSetting.is_null())
        appSetting = Json::object();
    if (!appSetting.is_object())
        throwTypeError(QStringLiteral("\"appSetting\" is not a map"));
    appSetting["restoreStrategy"] = appSetting.value("recoveryStrategy", Json());
    doc["appSettingProps"] = appSetting;
    doc["proxiesStyleProps"] = doc.value("proxiesStyle", Json());

    // 6
    Json scripts = listAt(doc, "scripts");
    // The list under scriptProps is used only when the top-level one is missing or empty.
    if (scripts.empty() && doc.contains("scriptProps") && doc["scriptProps"].is_object())
        scripts = listAt(doc["scriptProps"], "scripts");
    for (const Json& item : scripts) {
        if (!item.is_object())
            continue;
        const auto id = textAt(item, "id");
        const auto content = textAt(item, "content");
        const auto label = textAt(item, "label");
        // An incomplete script is skipped before it gets an id, so a profile naming it does not
        // resolve to a script without a file.
        if (!id || !content || !label)
            continue;
        const qint64 newId = ids.lookUp(*id);
        // The text goes only into the file named after the new id; the record below holds id,
        // label and time.
        runtime::safeWriteAsString(QDir(targetDir).filePath(QStringLiteral("scripts/%1.js").arg(newId)), *content);
        models::Script script;
        script.id = newId;
        script.label = *label;
        script.lastUpdateTime = runtime::currentDateTime();
        data.scripts.push_back(std::move(script));
    }

    // 7
    if (doc.contains("rules") && !doc["rules"].is_null()) {
        if (!doc["rules"].is_array())
            throwTypeError(QStringLiteral("\"rules\" is not a list"));
        // Rules of the top-level list belong to no profile. They come before the profiles, whose
        // disabledRuleIds name them by their old ids. Iterating by reference puts the new ids into
        // doc as well.
        for (Json& item : doc["rules"])
            addRule(item, std::nullopt);
    }

    // 8
    if (doc.contains("profiles") && !doc["profiles"].is_null()) {
        if (!doc["profiles"].is_array())
            throwTypeError(QStringLiteral("\"profiles\" is not a list"));
        for (Json& item : doc["profiles"]) {
            if (!item.is_object())
                throwTypeError(QStringLiteral("a profile item is not a map"));
            // A profile without a text id is left as it was in doc and is not added to the data.
            const auto oldId = textAt(item, "id");
            if (!oldId)
                continue;
            const qint64 newId = ids.lookUp(*oldId);
            item["id"] = newId;
            // A copy: the added rules get their new ids in data.rules, while the overwrite inside
            // the item keeps the old ones.
            const Json overwrite = item.value("overwrite", Json());
            if (overwrite.is_object()) {
                const Json& standard = overwrite.contains("standardOverwrite") ? overwrite["standardOverwrite"] : Json();
                if (standard.is_object()) {
                    Json added = standard.value("addedRules", Json::array());
                    if (added.is_array())
                        for (Json& rule : added)
                            addRule(rule, newId);
                    // Read after the added rules, so a profile can disable a rule of its own. Ids
                    // that no rule has been given so far are dropped: if "a" became 42 and "b" is
                    // unknown, only 42 is recorded.
                    const Json disabled = standard.value("disabledRuleIds", Json::array());
                    if (disabled.is_array())
                        for (const Json& ruleId : disabled)
                            if (ruleId.is_string())
                                if (auto known = ids.find(QString::fromStdString(ruleId.get<std::string>()));
                                    known && !unknownRules.count(*known))
                                    data.disabledRules.push_back(models::DisabledRule{newId, *known});
                }
                const Json& script = overwrite.contains("scriptOverwrite") ? overwrite["scriptOverwrite"] : Json();
                if (script.is_object()) {
                    const auto scriptId = textAt(script, "scriptId");
                    // Only looked up, never created: a script that was not migrated leaves
                    // scriptId null.
                    const auto known = scriptId ? ids.find(*scriptId) : std::nullopt;
                    item["scriptId"] = known ? Json(*known) : Json();
                }
                // A missing or different type counts as standard.
                item["extendType"] = textAt(overwrite, "type") == QStringLiteral("script") ? "script" : "standard";
            }
            // The type follows from the address alone: a profile without one, or with an empty
            // one, is a file.
            item["type"] = textAt(item, "url").value_or(QString()).isEmpty() ? "file" : "url";
            const QString from = QDir(sourceDir).filePath(QStringLiteral("profiles/%1.yaml").arg(*oldId));
            // A profile without a stored file is still migrated, just without a copy.
            if (QFileInfo::exists(from))
                runtime::safeCopy(from, QDir(targetDir).filePath(QStringLiteral("profiles/%1.yaml").arg(newId)));
            // Comes last, since it reads the id, type and script set on the item above.
            data.profiles.push_back(models::Profile::fromJson(item));
        }
    }

    // 9
    const auto current = textAt(doc, "currentProfileId");
    // Needs the ids given to the profiles above; an id not found there becomes null, leaving no
    // current profile.
    const auto currentId = current ? ids.find(*current) : std::nullopt;
    doc["currentProfileId"] = currentId ? Json(*currentId) : Json();

    // Copied only now, so that it holds all the changes made above.
    data.configMap = doc;
    return data;
}

// Source and target are the same directory, so the renamed profile copies lie beside the old
// files.
QCoro::Task<models::MigrationData> oldToNowTask(Json document, QString homeDir)
{
    // The lambda owns the document and the path, so the worker shares neither with the caller; it
    // is mutable because the migration rewrites the document.
    auto task = runtime::runInWorker([document = std::move(document), homeDir = std::move(homeDir)]() mutable {
        return migrateLegacyConfig(document, homeDir, homeDir);
    });
    co_return co_await std::move(task);
}

} // namespace kolven::config
