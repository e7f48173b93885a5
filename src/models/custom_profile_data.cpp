/*
 * Answers which names a custom profile's rules may point to, and renders the profile's names and
 * its check results as text. isRuleTarget asks the declared targets first and falls back on
 * namedProxies, which builds its set on first use and keeps it in the instance.
 */
#include "models/custom_profile_data.h"

#include <QSet>

namespace kolven::models {

const StringSet& CustomProfileData::namedProxies() const
{
    // Held while building, so concurrent first calls compute the set once. Later changes to
    // proxies or proxyGroups do not refresh it, so fill both before the first call; the returned
    // reference lasts until the record is destroyed or assigned to.
    std::lock_guard lock(m_cache.mutex);
    if (!m_cache.named) {
        // Hashed look-ups: a large profile lists hundreds of thousands of members.
        const QSet<QString> known(proxies.begin(), proxies.end());
        QSet<QString> seen;
        std::vector<QString> named;
        for (const auto& g : proxyGroups) {
            if (!g.proxies)
                continue;
            for (const QString& member : *g.proxies) {
                // With proxies a, b, c and groups listing b, x, a and then a, b, the result is b,
                // a: x is no custom proxy, and seen drops the repeats so that fromDistinct gets
                // distinct names.
                if (known.contains(member) && !seen.contains(member)) {
                    seen.insert(member);
                    named.push_back(member);
                }
            }
        }
        m_cache.named = std::make_unique<StringSet>(StringSet::fromDistinct(std::move(named)));
    }
    return *m_cache.named;
}

bool CustomProfileData::isRuleTarget(const QString& name) const
{
    return ruleTargets.contains(name) || name == QLatin1String("GLOBAL") || namedProxies().contains(name);
}

QString CustomProfileData::toString() const
{
    QStringList groups;
    for (const auto& g : proxyGroups)
        groups << g.toString();
    return text::Record("CustomProfileData")
        .add("proxyGroups", text::show(groups))
        .add("proxyProviders", proxyProviders)
        .add("ruleProviders", ruleProviders)
        .add("ruleTargets", ruleTargets)
        .add("proxies", proxies)
        .add("dialers", dialers)
        .str();
}

namespace {

QString issuesText(const IssueList& list)
{
    QStringList parts;
    for (const auto& i : list)
        parts << customIssueText(i);
    return text::show(parts);
}

QString mapText(const std::map<qint64, IssueList>& map)
{
    QStringList parts;
    // The map yields its ids in ascending order, so equal maps give equal text.
    for (const auto& [id, list] : map)
        parts << QString::number(id) + QStringLiteral(": ") + issuesText(list);
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

} // namespace

QString CustomProfileIssues::toString() const
{
    return text::Record("CustomProfileIssues")
        .add("proxyGroups", mapText(proxyGroups))
        .add("rules", mapText(rules))
        .add("dialers", mapText(dialers))
        .add("dns", issuesText(dns))
        .add("ntp", issuesText(ntp))
        .str();
}

} // namespace kolven::models
