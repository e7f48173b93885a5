#pragma once

// What the application asks of the QR decoder. The decoder lives in a module of its own
// ("kolven_qr_decoder", beside the executable), loaded the first time a picked image is read, so
// a start never maps the decoding library. This header needs Qt alone: the module links no
// library of ours.
#include <QImage>
#include <QString>

#include <optional>
#include <vector>

namespace kolven::providers {

// The codes of one image.
struct QrDecoded {
    // The texts of the QR codes found, in the decoder's reading order; a code that carries no
    // text gives none.
    std::vector<std::optional<QString>> texts;
    // Set when the decoder failed on the image (not for an image without codes).
    QString error;
};

} // namespace kolven::providers

// The module's one exported symbol; it never throws.
#define KOLVEN_QR_DECODER_ENTRY "kolvenQrDecode"
using KolvenQrDecodeEntry = void (*)(const QImage& image, kolven::providers::QrDecoded& out);
