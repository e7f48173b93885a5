#pragma once

#include "gallery.h"

#include "vantor_ui/theme/elision.h"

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
// Renders the whole run in a locale (--locale; "" for English): later shots return to it after
// another language. Set before the first picture, so that what they return to is the run's own
// default, not the language of whichever picture came first.
void setRunLocale(const QString& name);
// Back to the language the run started in (English unless --locale named one).
void useRunLocale();
// Starts the spinners' shared stopwatch on the held clocks (once, before the first picture), so
// that each picture can start its frames at the same phase of every spinner.
void startPictureClock();
// Renders one shot of an entry into an image at the shot's pixel ratio; the texts the kit cut
// while painting it go to cuts when given.
[[nodiscard]] QImage renderShot(const Entry& entry, const Shot& shot, QSize logicalSize,
                                std::vector<vantor_ui::Elision>* cuts = nullptr);
// The file beside a picture that lists the texts cut in it, for an entry whose texts fit.
[[nodiscard]] QString cutsFileOf(const QString& pictureFile);
// The pictures whose texts should fit and were cut, each with its cuts.
[[nodiscard]] QStringList picturesWithCuts(const QString& dir);
// The file name of a shot: <id>[-<variant>][-<locale>]-<state>-<light|dark>@<n>x.png
[[nodiscard]] QString fileNameOf(const Entry& entry, const Shot& shot);
// Writes index.html beside the pictures.
bool writeIndex(const QDir& out, const std::vector<Picture>& pictures);
// True when the image has more than one colour.
[[nodiscard]] bool hasContent(const QImage& image);
// The pictures of a focused or disabled state that are the very picture of
// the same entry at rest: a state the control does not show.
[[nodiscard]] QStringList statesShownAsRest(const QString& dir);

} // namespace gallery
