#pragma once

#include <QImage>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace kolven::providers {

// The texts of the QR codes found in an image, in the decoder's reading order; a code that
// carries no text gives none.
[[nodiscard]] std::vector<std::optional<QString>> qrCodeTextsOf(const QImage& image);

// Chooses the profile link among decoded texts; the deep-link layer's rule is installed by the
// shell (web address, share link, or the address inside an install link).
using QrLinkChooser = std::function<std::optional<QString>(const std::vector<std::optional<QString>>&)>;

// The profile link of a picked image; fails with "Please upload a valid QR code" when no code
// holds one (also for an image that cannot be read).
[[nodiscard]] QString pickConfigQrCodeFromImage(const QImage& image, const QrLinkChooser& choose);

} // namespace kolven::providers
