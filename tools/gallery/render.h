#pragma once

#include "gallery.h"

#include <QDir>
#include <QImage>

namespace gallery {

struct Picture {
    const Entry* entry;
    Shot shot;
    QString file; // relative to the output folder
    QSize logicalSize;
};

// Renders every later shot in a locale ("ja", "zh_CN", ...): its messages, and its script's face
// first in the font fallback.
void useLocale(const QString& name);
// Renders one shot of an entry into an image at the shot's pixel ratio.
[[nodiscard]] QImage renderShot(const Entry& entry, const Shot& shot, QSize logicalSize);
// The file name of a shot: <id>[-<variant>]-<state>-<light|dark>@<n>x.png
[[nodiscard]] QString fileNameOf(const Entry& entry, const Shot& shot);
// Writes index.html beside the pictures.
bool writeIndex(const QDir& out, const std::vector<Picture>& pictures);
// True when the image has more than one colour.
[[nodiscard]] bool hasContent(const QImage& image);
// The pictures of a focused, hovered, pressed or disabled state that are the very picture of
// the same entry at rest: a state the control does not show.
[[nodiscard]] QStringList statesShownAsRest(const QString& dir);

} // namespace gallery
