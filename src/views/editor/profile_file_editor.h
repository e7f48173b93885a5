#pragma once

#include "models/profile.h"

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

namespace kolven::reactive {
class ProviderContainer;
}

namespace kolven::views::editor {

// Where a core's complaint about a configuration points ("line 5", "line 5, column 3"): 1-based
// line and column (1 when it names no column); none when it names no line.
[[nodiscard]] std::optional<std::pair<int, int>> complaintPlace(const QString& complaint);

// A profile's configuration file on the editor page: the last edited bytes when there are any,
// else the stored file. Saving hands the bytes to the core's configuration check: a complaint is
// shown as the "Tip" alert, the caret goes where it points and the edit stays; none closes the
// page and gives the bytes back (the caller stores them). Leaving with unsaved edits asks
// "Cache the changes?": confirm runs the check, decline drops the edits.
QCoro::Task<std::optional<QByteArray>> openProfileFileEditor(QWidget* context, reactive::ProviderContainer& container,
                                                            models::Profile profile,
                                                            std::optional<QByteArray> lastEdited = std::nullopt);

} // namespace kolven::views::editor
