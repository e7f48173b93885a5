#pragma once

#include "platform/runtime/error.h"
#include "platform/runtime/side_module.h"

#include <QImage>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace kolven::providers {

// The QR decoder module beside the executable could not be loaded (or lacks its entry), said
// in the user's language with the file or the loader's reason.
class QrDecoderUnavailable final : public runtime::Error {
public:
    explicit QrDecoderUnavailable(const runtime::SideModule::Failure& failure);
};

// The texts of the QR codes found in an image, in the decoder's reading order; a code that
// carries no text gives none. The decoder module is loaded at the first image; throws
// QrDecoderUnavailable when it cannot be, and "Please upload a valid QR code" when the decoder
// fails on the image.
[[nodiscard]] std::vector<std::optional<QString>> qrCodeTextsOf(const QImage& image);

// Reads the decoder from `path` instead of beside the executable; false once a decoder is loaded.
bool setQrDecoderModule(QString path);

// Chooses the profile link among decoded texts; the deep-link layer's rule is installed by the
// shell (web address, share link, or the address inside an install link).
using QrLinkChooser = std::function<std::optional<QString>(const std::vector<std::optional<QString>>&)>;

// The profile link of a picked image; fails with "Please upload a valid QR code" when no code
// holds one (also for an image that cannot be read), with QrDecoderUnavailable when the decoder
// module is missing.
[[nodiscard]] QString pickConfigQrCodeFromImage(const QImage& image, const QrLinkChooser& choose);

} // namespace kolven::providers
