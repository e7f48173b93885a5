#pragma once

#include <QString>

namespace kolven::database {

// Where the database layer shows a failure to the user; the dialogs service installs itself here.
// The key names the localised message; the English text is its fallback.
class FailureBanner {
public:
    virtual ~FailureBanner() = default;
    virtual void showError(const QString& messageKey, const QString& englishText) = 0;

    // nullptr removes the installed banner; failures are then only logged.
    static void install(FailureBanner* banner);
    [[nodiscard]] static FailureBanner* current();
};

inline const QString kDatabaseWriteFailedTip = QStringLiteral("databaseWriteFailedTip");
inline const QString kDatabaseWriteFailedTipEnglish = QStringLiteral("Failed to save the change; it has been rolled back");

} // namespace kolven::database
