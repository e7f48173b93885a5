#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace kolven::util {

// The core's built-in rule targets.
enum class RuleTarget { DIRECT, REJECT, REJECT_DROP, PASS, PASS_RULE, COMPATIBLE };

[[nodiscard]] QString ruleTargetName(RuleTarget target);

// The six target names in member order.
[[nodiscard]] const QStringList& baseTargetNames();
[[nodiscard]] const QSet<QString>& baseTargets();
// The six names followed by "GLOBAL".
[[nodiscard]] const QStringList& ruleTargetNames();
[[nodiscard]] const QSet<QString>& ruleTargets();

} // namespace kolven::util
