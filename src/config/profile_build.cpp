/*
 * Builds the YAML that the core is given for a profile. buildProfile starts from one of three
 * sources: the app's own proxies for a custom profile, the core's base for a plain subscription,
 * or the whole file when a script has to run over it. It then adds the providers found by
 * resolveInjectedProviders and hands everything to makeRealProfileTask. With a base, the text is
 * only an overlay over the subscription's file, so counts and digest are combined from both.
 */
#include "config/profile_build.h"

#include "config/config_build_input.h"
#include "models/renaming.h"
#include "platform/runtime/task.h"
#include "platform/runtime/common_print.h"
#include "util/string_extension.h"

#include <QDir>

#include <memory>
#include <set>

namespace kolven::config {

using models::Json;

// Emits only proxies that some group lists by name. Dialers arrive by proxy id but are followed by
// name, because a dialer value is itself a proxy name.
models::Json membersPayload(const std::vector<models::CustomProxy>& proxies, const std::map<qint64, QString>& dialers,
                            const std::vector<models::ProxyGroup>& groups)
{
    std::set<QString> members;
    // A group need not have a proxy list, so the optional is tested before it is read.
    for (const auto& g : groups)
        if (g.proxies)
            members.insert(g.proxies->begin(), g.proxies->end());
    std::map<QString, QString> targetOf;
    for (const auto& p : proxies)
        if (members.count(p.name()))
            if (auto it = dialers.find(p.id); it != dialers.end())
                targetOf[p.name()] = it->second;
    // A dialer closes a loop when its chain of dialers reaches the proxy again.
    auto closes = [&targetOf](const QString& name) {
        // The set of seen names ends a walk that runs into a loop further along. With A to B, B to
        // C and C to B, the walk from A stops at the second B and returns false, so A keeps its
        // dialer, while B and C each find themselves again and lose theirs.
        std::set<QString> seen{name};
        for (auto it = targetOf.find(name); it != targetOf.end(); it = targetOf.find(it->second)) {
            if (it->second == name)
                return true;
            if (!seen.insert(it->second).second)
                return false;
        }
        return false;
    };
    Json out = Json::array();
    for (const auto& p : proxies) {
        const QString name = p.name();
        if (!members.count(name))
            continue;
        Json definition = p.definition;
        // A dialer written in the definition itself is removed first, so only the dialers passed
        // in have an effect.
        definition.erase("dialer-proxy");
        if (auto it = targetOf.find(name); it != targetOf.end()) {
            if (closes(name))
                runtime::logWarning(QStringLiteral("Dropped the dialer of %1: %2 leads back to it").arg(name, it->second));
            else
                definition["dialer-proxy"] = it->second.toStdString();
        }
        out.push_back(std::move(definition));
    }
    return out;
}

// Works on a copy, so the saved settings keep what the user chose.
models::PatchClashConfig effectivePatchConfig(const models::PatchClashConfig& settings, bool safeMode, bool tunAuthorized)
{
    models::PatchClashConfig c = settings;
    // Safe mode returns early, so the adjustments below, including the forced geo update, do not
    // apply to it.
    if (safeMode) {
        c.tun.enable = false;
        c.externalController = models::ExternalControllerStatus::close;
        c.geoAutoUpdate = false;
        return c;
    }
    // Tun needs both the user's setting and the authorization; without the latter it is off in the
    // result only.
    c.tun.enable = settings.tun.enable && tunAuthorized;
    if (c.findProcessMode == models::FindProcessMode::off)
        c.findProcessMode = models::FindProcessMode::strict;
    // The external controller is never left open without a secret.
    if (c.secret.isEmpty())
        c.externalController = models::ExternalControllerStatus::close;
    // Outside safe mode these two values replace whatever the settings hold.
    c.geoAutoUpdate = true;
    c.geoUpdateInterval = 720;
    return c;
}

// Id 12 gives 12.yaml in the given folder. The path is only composed; whether the file exists is
// not checked.
QString profileFilePath(const QString& profilesPath, qint64 id)
{
    return QDir(profilesPath).filePath(QString::number(id) + QStringLiteral(".yaml"));
}

// Collects the provider and rule-set names in use and defines only those. The arguments are taken
// by value because the loops below keep references into them while the coroutine is suspended.
QCoro::Task<InjectedProviders> resolveInjectedProviders(models::SetupState state, std::vector<models::ProxyGroup> groups,
                                                        std::vector<models::Rule> rules, ProfileBuildContext context)
{
    std::set<QString> usedProxyProviders;
    for (const auto& g : groups)
        if (g.use)
            usedProxyProviders.insert(g.use->begin(), g.use->end());
    std::set<QString> usedRuleSets;
    for (const auto& r : rules)
        for (const QString& name : models::RuleReferences::ruleSets(r))
            usedRuleSets.insert(name);
    // Rule sets named in the overrides count only for a custom profile.
    if (state.profileType == models::ProfileType::custom)
        for (const QString& name : models::ProfileOverridesReferences::ruleSets(state.overrides))
            usedRuleSets.insert(name);
    InjectedProviders out;
    // Without any reference no provider is prepared. buildProfile passes empty groups and rules
    // for a profile that is not custom, so such a profile leaves here.
    if (usedProxyProviders.empty() && usedRuleSets.empty())
        co_return out;
    for (const auto& [name, profileId] : state.profileProviders) {
        if (!usedProxyProviders.count(name))
            continue;
        Json entry{{"type", "file"}, {"path", profileFilePath(context.profilesPath, profileId).toStdString()}};
        if (const auto* options = state.overrides.proxyProviders.find(name)) {
            const Json definition = options->definition(); // kept alive for the loop
            // The options are written over the entry, so a key they define replaces the one set
            // above.
            for (const auto& [key, value] : definition.items())
                entry[key] = value;
        }
        out.proxies[name.toStdString()] = std::move(entry);
    }
    for (const auto& stored : state.clashProviders) {
        if (!usedRuleSets.count(stored.label))
            continue;
        models::ClashProvider prepared = stored;
        // The preparation is optional and is awaited for one provider after another. Without it
        // the stored provider is used as it is.
        if (context.prepareRuleProvider)
            prepared = co_await context.prepareRuleProvider(stored);
        // The path comes from the prepared copy, because preparing may change whether the provider
        // is compiled.
        const QString path = prepared.isCompiled() ? prepared.compiledPath(context.dataDir) : prepared.path(context.dataDir);
        out.rules[prepared.label.toStdString()] = prepared.definition(path);
    }
    co_return out;
}

// Without a profile id the result is empty. All inputs are taken by value because they are used
// after several suspensions.
QCoro::Task<ProfileBuildResult> buildProfile(core::CoreController controller, models::PatchClashConfig settings,
                                             models::SetupState state, ProfileBuildContext context)
{
    if (!state.profileId)
        co_return ProfileBuildResult{std::nullopt, {}, QString(), QString()};
    const qint64 id = *state.profileId;
    const bool custom = state.profileType == models::ProfileType::custom;
    std::optional<QString> script;
    if (!custom && state.extendType == models::ExtendType::script && state.script) {
        try {
            script = co_await state.script->content(context.dataDir);
        } catch (...) {
            script.reset(); // an unreadable script counts as none
        }
    }
    // An empty script counts as none, which lets the profile take the cheaper route through the
    // base.
    const bool runsScript = script && !script->isEmpty();

    std::optional<std::pair<models::ProfileBase, QString>> base;
    if (!custom && !runsScript)
        base = co_await controller.getProfileBase(id);

    Json raw = Json::object();
    // The base's counts of what its configuration map leaves out; the file's whole count otherwise.
    ConfigCounts baseCounted;
    // The context may supply its own way to build the proxy list; membersPayload is the default.
    if (custom) {
        auto payload = context.appProxiesPayload ? context.appProxiesPayload : membersPayload;
        raw["proxies"] = payload(state.appProxies, state.proxyDialers, state.proxyGroups);
    } else if (base) {
        // The rules the base's map still holds reach the generated document and are counted there.
        const auto holds = [&config = base->first.config](const char* key) {
            const auto it = config.find(key);
            return it != config.end() && it->is_array();
        };
        // Rules still in the map are counted in the generated document, so the base contributes 0
        // for them to avoid counting them twice. This has to come before the move below, since
        // holds looks into the same map.
        baseCounted = ConfigCounts{base->first.proxyGroups, base->first.proxies, holds("rules") ? 0 : base->first.rules};
        raw = std::move(base->first.config); // large for big subscriptions: moved, not copied
        // The build never changes a subscription's own proxies and groups, and the core lays the
        // overlay over its file key by key: left out, they stay the file's, and the overlay of a
        // 400,000-proxy subscription stays small enough for one frame.
        // Freeing a large list takes long enough to stall the UI thread: a worker frees it, and
        // the build waits for that, so the build's own memory can reuse what was freed.
        auto dropped = std::make_shared<std::pair<Json, Json>>();
        if (auto it = raw.find("proxies"); it != raw.end())
            dropped->first = std::move(*it);
        if (auto it = raw.find("proxy-groups"); it != raw.end())
            dropped->second = std::move(*it);
        raw.erase("proxies");
        raw.erase("proxy-groups");
        // The pointer is moved into the lambda, which leaves no owner in this coroutine. A copy
        // kept here would hold the lists alive past the worker's reset and bring the freeing back
        // to this thread.
        co_await runtime::runInWorker([held = std::move(dropped)]() mutable { held.reset(); });
    } else {
        // A script may read or change any part of the configuration, so here the whole file is
        // loaded and there is no base.
        raw = co_await controller.readConfig(id);
    }
    std::vector<models::ProxyGroup> groups = custom ? state.proxyGroups : std::vector<models::ProxyGroup>{};
    std::vector<models::Rule> rules = custom ? state.rules : std::vector<models::Rule>{};
    if (runsScript) {
        // A configuration that is not an object is replaced by an empty one, because asMap needs a
        // map.
        util::Plain plain = util::plainFromJson(raw.is_object() ? raw : Json::object());
        util::PlainMap map = std::move(plain.asMap());
        util::PlainMap evaluated = co_await handleEvaluate(*script, map);
        raw = util::plainToJson(util::Plain(std::move(evaluated)));
    }
    // Groups and rules are passed as copies, since the build input below still needs them.
    InjectedProviders injected = co_await resolveInjectedProviders(state, groups, rules, context);

    std::optional<QString> matchTarget = state.matchTarget;
    // A base's match rules are used only if the state has no target or a blank one; a target
    // chosen there wins.
    if (base && (!state.matchTarget || state.matchTarget->trimmed().isEmpty()))
        matchTarget = lastMatchTarget(base->first.matchRules);

    models::MakeRealProfileState input;
    input.profilesPath = context.profilesPath;
    input.profileId = id;
    input.rawConfig = std::move(raw);
    input.realPatchConfig = settings;
    input.overrides = state.overrides;
    input.bypassPrivateRoute = context.network.bypassPrivateRoute;
    input.keepEmptyDnsOverrides = !custom;
    input.defaultDirectDns = state.profileType == models::ProfileType::url;
    input.appendSystemDns = context.network.appendSystemDns;
    input.proxyGroups = std::move(groups);
    input.rules = std::move(rules);
    input.addedRules = state.addedRules;
    input.defaultUA = context.userAgent;
    input.authentication = context.network.authentication.credentials();
    input.injectedProxyProviders = std::move(injected.proxies);
    input.injectedRuleProviders = std::move(injected.rules);
    input.matchTarget = matchTarget;
    input.safeMode = context.safeMode;
    input.mitmModules = state.mitmModules;
    // The input is moved, so the large tree in it is not duplicated. Neither raw nor input may be
    // read after this.
    RealProfile generated = co_await makeRealProfileTask(std::move(input));

    // The build's tree is gone by now: the text's UTF-16 form no longer sits beside it.
    QString yaml = QString::fromUtf8(generated.yaml);
    // The UTF-8 bytes are released as soon as the QString exists, so the two forms are not both
    // held to the end.
    generated.yaml = QByteArray();
    // Without a base the generated text is the complete configuration, and its own counts and
    // digest are final.
    if (!base)
        co_return ProfileBuildResult{std::nullopt, generated.counts, generated.md5, std::move(yaml)};
    const models::ProfileBase& b = base->first;
    ProfileBuildResult out;
    // The copy shares its text with yaml, as QString is implicitly shared. It must come before
    // yaml is moved into the result below.
    out.base = models::SetupBase{base->second, yaml};
    // The overlay only counts what it holds itself. A base with 5000 rules outside its map and an
    // overlay with 3 gives 5003.
    out.counts = ConfigCounts{baseCounted.groups + generated.counts.groups, baseCounted.proxies + generated.counts.proxies,
                              baseCounted.rules + generated.counts.rules};
    // The base's digest goes into the hash, so a changed subscription gives a new value even when
    // the overlay stays the same.
    out.md5 = util::toMd5(generated.md5 + b.digest);
    out.yaml = std::move(yaml);
    co_return out;
}

} // namespace kolven::config
