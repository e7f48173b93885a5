#include "util/rule_target.h"

namespace kolven::util {

QString ruleTargetName(RuleTarget target)
{
    switch (target) {
    case RuleTarget::DIRECT: return QStringLiteral("DIRECT");
    case RuleTarget::REJECT: return QStringLiteral("REJECT");
    case RuleTarget::REJECT_DROP: return QStringLiteral("REJECT-DROP");
    case RuleTarget::PASS: return QStringLiteral("PASS");
    case RuleTarget::PASS_RULE: return QStringLiteral("PASS-RULE");
    case RuleTarget::COMPATIBLE: return QStringLiteral("COMPATIBLE");
    }
    return {};
}

const QStringList& baseTargetNames()
{
    static const QStringList names = [] {
        QStringList out;
        for (auto t : {RuleTarget::DIRECT, RuleTarget::REJECT, RuleTarget::REJECT_DROP, RuleTarget::PASS,
                       RuleTarget::PASS_RULE, RuleTarget::COMPATIBLE})
            out << ruleTargetName(t);
        return out;
    }();
    return names;
}

const QSet<QString>& baseTargets()
{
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
