#pragma once

#include "l10n/app_localizations.h"
#include "models/profile.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kolven::views::profiles {

// "Local", "Remote" or "Custom".
[[nodiscard]] QString profileKindText(models::ProfileType type, const l10n::AppLocalizations& t);
// A subscription with a total shows "<used> / <total>"; everything else its kind.
[[nodiscard]] QString profileSubtitle(const models::Profile& profile, const l10n::AppLocalizations& t);
// The expiry shown beside a subscription's name; none unless it is set.
[[nodiscard]] std::optional<QDateTime> profileExpiry(const models::Profile& profile);

// The one rule for a profile's name: missing or empty is refused. Not trimmed: a name of blanks
// passes and storage gives the profile its default label.
[[nodiscard]] std::optional<QString> validateProfileName(const l10n::AppLocalizations& t, const QString& text);
// The add form's rule for each link, as typed: empty, or neither a web address nor a share link.
[[nodiscard]] std::optional<QString> validateProfileLink(const l10n::AppLocalizations& t, const QString& text);
// The links of the add form: one per line (blanks between them separate too), empty pieces
// dropped. Batches (two or more) leave out the links a stored profile already has.
[[nodiscard]] QStringList profileLinksOf(const QString& text, const QSet<QString>& knownUrls);

// Grid columns: floor((width − 32 + spacing) ÷ (300 × scale + spacing)) within 1..3.
[[nodiscard]] int profilesColumnsFor(double width, double spacing, double adaptiveScale);

// Where the grid scrolls to show the card at index: none while it is visible.
struct RevealGeometry {
    int index = 0;
    int columns = 1;
    double spacing = 0;
    double itemHeight = 0;
    double insets = 0; // top + bottom inset of the grid
    double viewportHeight = 0;
    double offset = 0;
    double minExtent = 0;
    double maxExtent = 0;
};
[[nodiscard]] std::optional<double> revealOffset(const RevealGeometry& g);

// The order the sort sheet saves: the sheet's profiles that still exist, in sheet order (taken
// from the current list), then the current ones the sheet did not hold, in their order.
[[nodiscard]] std::vector<models::Profile> sortedProfileOrder(const std::vector<models::Profile>& sheet,
                                                              const std::vector<models::Profile>& current);

// The profile editor's checks, first failing wins.
enum class ProfileField { label, url, autoUpdateInterval };
struct ProfileIssue {
    ProfileField field;
    QString message;
    bool operator==(const ProfileIssue&) const = default;
};
struct ProfileEditInput {
    QString label;
    QString url;
    QString interval;
    bool autoUpdate = false;
};
[[nodiscard]] std::optional<ProfileIssue> profileEditIssue(const l10n::AppLocalizations& t, models::ProfileType type,
                                                           const ProfileEditInput& input);
// The edited profile: base with the typed name and URL, the trimmed key, the switch, and the
// interval in minutes when it reads as a whole number of at least 1 (else the base's).
[[nodiscard]] models::Profile editedProfile(const models::Profile& base, const ProfileEditInput& input,
                                            const QString& ageSecretKey);

} // namespace kolven::views::profiles
