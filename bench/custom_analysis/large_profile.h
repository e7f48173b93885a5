/*
 * Runs the Python generator, reads its output through the profile importer and reshapes the plan
 * into the input of the issue check. Groups go in first, because rule targets and dialers are
 * taken from their names. Callers share the stored input by reference, so one that edits it must
 * work on a copy.
 */
#pragma once

// A large custom profile read from the shared generator (2000 groups over 3000 proxies, every
// tenth proxy dialing through a group) as the whole-profile check reads it; built once per
// rule count.

#include "providers/custom_issues.h"
#include "providers/custom_profile_import.h"
#include "support/test_paths.h"
#include "util/rule_target.h"

#include <QProcess>

#include <map>

namespace kolven::bench {

inline const providers::IssueInput& largeProfile(int rules)
{
    // References into a std::map survive later insertions, so an input handed out earlier stays
    // valid when another rule count is built.
    static std::map<int, providers::IssueInput> built;
    if (auto it = built.find(rules); it != built.end())
        return it->second;
    QProcess gen;
    gen.start(QStringLiteral("python3"), {QStringLiteral(KOLVEN_SHARED_DIR "/fixtures/make_large_profile.py"),
                                          QStringLiteral("--proxies"), QStringLiteral("3000"), QStringLiteral("--groups"),
                                          QStringLiteral("2000"), QStringLiteral("--rules"), QString::number(rules)});
    gen.waitForFinished(600'000);
    const providers::CustomProfileImport plan =
        providers::readCustomProfileImport(providers::CustomImportInput{{}, gen.readAllStandardOutput()});
    providers::IssueInput in;
    in.data.proxyGroups = plan.importedGroups;
    // Groups and rules share this counter: 2000 groups take 1 to 2000 and the rules go on from
    // 2001.
    qint64 id = 1;
    for (auto& g : in.data.proxyGroups)
        g.id = id++;
    for (const QString& t : util::baseTargetNames())
        in.data.ruleTargets.insert(t);
    for (const auto& g : in.data.proxyGroups)
        in.data.ruleTargets.insert(g.name);
    for (std::size_t i = 0; i < plan.importedProxies.size(); ++i) {
        models::CustomProxy p;
        p.id = 100000 + qint64(i);
        p.definition = plan.importedProxies[i];
        in.data.proxies.insert(p.name());
        if (i % 10 == 0 && !in.data.proxyGroups.empty()) {
            // The modulo wraps the proxies round the groups: with 2000 groups, proxy 2010 dials
            // through the group at index 10.
            in.data.dialers.insert(p.name(), in.data.proxyGroups[i % in.data.proxyGroups.size()].name);
            in.dialed.push_back(p);
        }
    }
    in.rules = plan.importedRules;
    for (auto& r : in.rules)
        r.id = id++;
    in.dnsProxies = {in.data.proxyGroups.front().name};
    return built.emplace(rules, std::move(in)).first->second;
}

} // namespace kolven::bench
