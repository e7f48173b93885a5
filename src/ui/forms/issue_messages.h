#pragma once

#include "models/custom_issue.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class QWidget;

namespace kolven::ui {

// The text the user reads for one problem of a custom profile, in the current language.
[[nodiscard]] QString customIssueMessage(const models::CustomIssue& issue);
// One issue: its message; several: each as "• message" on its own line, in order; none: empty.
[[nodiscard]] QString customIssuesMessage(const std::vector<models::CustomIssue>& issues);
// The list message of texts: one as it is, several bulleted one per line.
[[nodiscard]] QString bulletedMessage(const QStringList& messages);

// Tells why a save is refused: an alert titled "Can't save" with one "Confirm" button.
QCoro::Task<std::optional<bool>> showSaveBlocked(QWidget* context, QString text);

} // namespace kolven::ui
