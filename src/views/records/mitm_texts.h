#pragma once

#include "models/mitm_exchange.h"

#include <QByteArray>
#include <QString>

namespace kolven::l10n {
class AppLocalizations;
}

namespace kolven::views::records {

// "999 ms" below a second, else seconds with one decimal: "1.5 s".
[[nodiscard]] QString mitmMillis(qint64 ms);
// The path and query of a URL for display; the text itself when it is no URL with an authority.
[[nodiscard]] QString mitmPathOf(const QString& url);
[[nodiscard]] QString mitmActionLabel(const l10n::AppLocalizations& t, const models::MitmAction& action);
[[nodiscard]] QString mitmStatusText(const l10n::AppLocalizations& t, bool pending, int status);
// "<host>-<id>.har", KOLVEN in place of a missing host.
[[nodiscard]] QString mitmHarFileName(const QString& url, qint64 id);

// The hex dump's line format: offset digits (at least 6), one line, bytes per line for a width.
[[nodiscard]] int mitmHexOffsetDigits(qint64 byteCount);
[[nodiscard]] QString mitmHexLine(const QByteArray& bytes, qint64 first, int perLine);
[[nodiscard]] int mitmHexPerLine(double available, double charWidth, qint64 byteCount);

// Which entries an exchange's menu offers, from what is known before the exchange is fetched.
struct MitmMenuShape {
    bool copyResponse = false;
    bool copyResponseBody = false;
    bool addMapLocal = false;
};
[[nodiscard]] MitmMenuShape mitmMenuShape(bool pending, qint64 responseSize, int status);

} // namespace kolven::views::records
