/*
 * Parses several modules and joins their results with the settings' host names into one rule set
 * plus a list of routing lines. Argument lists, skipped lines and resource URLs of the modules are
 * not carried over.
 */
#include "config/mitm_merge.h"

#include "config/config_build.h"

namespace kolven::config {

std::pair<models::MitmRules, QStringList> mergeMitmContents(const QStringList& hostnames,
                                                            const std::vector<MitmModuleContent>& contents)
{
    models::MitmRules rules;
    QStringList ruleLines;
    rules.hostname = hostnames;
    // Needs its own pass: with settings host a, a first module inserting b and adding c, and a
    // second inserting d, the order is a, b, d, c.
    for (const MitmModuleContent& c : contents)
        rules.hostname += c.insertedHostnames;
    for (const MitmModuleContent& c : contents) {
        rules.hostname += c.hostnames;
        rules.urlRewrite += c.urlRewrites;
        rules.headerRewrite += c.headerRewrites;
        rules.bodyRewrite += c.bodyRewrites;
        rules.mapLocal += c.mapLocals;
        rules.script += c.scripts;
        ruleLines += c.rules;
    }
    return {std::move(rules), std::move(ruleLines)};
}

MitmMerge mergeMitmModules(const QStringList& settingsHostnames, const std::vector<MitmModuleSource>& modules)
{
    std::vector<MitmModuleContent> contents;
    contents.reserve(modules.size());
    for (const MitmModuleSource& m : modules)
        contents.push_back(parseMitmModule(m.text, m.values, m.resources));
    auto [rules, ruleLines] = mergeMitmContents(settingsHostnames, contents);
    return MitmMerge{std::move(rules), std::move(ruleLines)};
}

} // namespace kolven::config
