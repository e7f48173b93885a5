// Foundation: the colour roles of the scheme, the type scale and font fallback.
#include "gallery.h"

#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/font_fallback.h"
#include "vantor_ui/theme/kit_widget.h"
#include "vantor_ui/theme/measure.h"

#include <QPainter>
#include <QPainterPath>

namespace {

using namespace vantor_ui;

// Draws one line of text and leaves the font and pen set on the painter, so code that strokes
// afterwards has to set its own pen. A line that does not fit is neither wrapped nor shortened,
// and QPainter clips it to the rectangle.
void drawText(QPainter& p, const QRectF& r, const QString& text, const TextStyle& style, const Color& color,
              Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    p.setFont(style.toFont());
    p.setPen(color.toQColor());
    p.drawText(r, static_cast<int>(align) | Qt::TextSingleLine, text);
}

// Reads the scheme anew in each paint, so nothing has to be refreshed when the scheme changes.
// Twenty roles in four columns give five rows, 5 * 58 + 4 * 10 = 330 high; a sixth row would reach
// 398, just inside the 400 registered below.
class RoleSwatches final : public KitWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        const ColorScheme s = scheme();
        struct Role {
            const char* name;
            Color color;
            Color on;
        };
        // Each fill is paired with the colour its text is drawn in. The surface containers share
        // onSurface, while outline, success, warning and destructive borrow surface as their text
        // colour. The array order is the grid order, row by row.
        const Role roles[] = {
            {"primary", s.primary, s.onPrimary},
            {"primaryContainer", s.primaryContainer, s.onPrimaryContainer},
            {"secondary", s.secondary, s.onSecondary},
            {"secondaryContainer", s.secondaryContainer, s.onSecondaryContainer},
            {"tertiary", s.tertiary, s.onTertiary},
            {"tertiaryContainer", s.tertiaryContainer, s.onTertiaryContainer},
            {"error", s.error, s.onError},
            {"errorContainer", s.errorContainer, s.onErrorContainer},
            {"surface", s.surface, s.onSurface},
            {"surfaceContainerLowest", s.surfaceContainerLowest, s.onSurface},
            {"surfaceContainerLow", s.surfaceContainerLow, s.onSurface},
            {"surfaceContainer", s.surfaceContainer, s.onSurface},
            {"surfaceContainerHigh", s.surfaceContainerHigh, s.onSurface},
            {"surfaceContainerHighest", s.surfaceContainerHighest, s.onSurface},
            {"inverseSurface", s.inverseSurface, s.inverseOnSurface},
            {"outline", s.outline, s.surface},
            {"success", ColorSchemeExtension::success(s), s.surface},
            {"warning", ColorSchemeExtension::warning(s), s.surface},
            {"destructive", ColorSchemeExtension::destructive(s), s.surface},
            {"inversePrimary", s.inversePrimary, s.inverseSurface},
        };
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const TextStyle label = textStyleOf(AppTextStyle::caption1, this, true);
        const TextStyle hex = textStyleOf(AppTextStyle::caption2, this);
        const int columns = 4;
        const double gap = 10.0;
        // Gaps lie only between columns, hence one fewer than the columns: a width of 840 gives
        // (840 - 30) / 4 = 202.5 per cell.
        const double w = (width() - gap * (columns - 1)) / columns;
        const double h = 58.0;
        int i = 0;
        for (const Role& r : roles) {
            // The remainder picks the column and the integer division the row. With the 840 width,
            // i = 5 is column 1 of row 1, at x 212.5 and y 68.
            const QRectF cell((i % columns) * (w + gap), (i / columns) * (h + gap), w, h);
            QPainterPath path;
            path.addRoundedRect(cell, 12, 12);
            p.fillPath(path, r.color.toQColor());
            // The comparison is by colour value, not by role, so another role that resolves to one
            // of these two colours is outlined too. The painter has no brush set, so drawPath adds
            // only the stroke and leaves the fill as it is.
            if (r.color == s.surface || r.color == s.surfaceContainerLowest) {
                p.setPen(QPen(s.outlineVariant.toQColor(), 1));
                p.drawPath(path);
            }
            // Name and hex value share this one rectangle, 42 high, and are kept apart only by
            // their top and bottom alignment.
            const QRectF text = cell.adjusted(10, 8, -10, -8);
            drawText(p, text, QString::fromLatin1(r.name), label, r.on, Qt::AlignLeft | Qt::AlignTop);
            drawText(p, text, ColorExtension::hex(r.color), hex, r.on.withAlpha(0.8), Qt::AlignLeft | Qt::AlignBottom);
            ++i;
        }
    }
};

// Stacks one row per text style, each as tall as that style's measured text, so the total height
// follows the style list. Rows beyond the widget's height are cut off without any notice.
class TypeScale final : public KitWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        const ColorScheme s = scheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const TextStyle caption = textStyleOf(AppTextStyle::caption1, this);
        const MeasureRef measure = MeasureScope::of(this);
        double y = 0;
        for (AppTextStyle style : allAppTextStyles()) {
            const AppTextStyleSpec& spec = specOf(style);
            const double line = measure->textHeight(style);
            // Skips the first 13 characters of the returned name, so this offset depends on the
            // format of appTextStyleName. A name of 13 characters or fewer would leave the label
            // without a name.
            const QString name = appTextStyleName(style).mid(13);
            drawText(p, QRectF(0, y, 120, line), QStringLiteral("%1  %2/%3").arg(name).arg(spec.size).arg(spec.lineHeight),
                     caption, s.onSurfaceVariant);
            const TextStyle ts = textStyleOf(style, this);
            drawText(p, QRectF(124, y, width() - 124, line), QStringLiteral("Proxy groups"), ts, s.onSurface);
            // The measured string and style must be the same as those just drawn, because the bold
            // sample is placed from this width. If it measures 80, "Bold" starts at 124 + 80 + 14
            // = 218.
            const double regularWidth = measure->computeTextSize(QStringLiteral("Proxy groups"), ts).width();
            // The rectangle is as wide as the whole widget and so runs past its right edge; the
            // widget's own clipping ends it there.
            drawText(p, QRectF(124 + regularWidth + 14, y, width(), line), QStringLiteral("Bold"),
                     textStyleOf(style, this, true), s.primary);
            y += line + 4;
        }
    }
};

// Draws one row per locale with a fallback list built for that locale, then an emoji row with a
// list of its own. Rows are 30 high and 32 apart.
class FontFallbackSample final : public KitWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        const ColorScheme s = scheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const TextStyle caption = textStyleOf(AppTextStyle::footnote, this);
        TextStyle body = textStyleOf(AppTextStyle::title3, this);
        struct Line {
            const char* label;
            const char* locale;
            QString text;
        };
        // The label is what gets drawn, the locale string is what QLocale parses; they happen to
        // be equal in these rows. Escaped texts are UTF-8 bytes and need fromUtf8, since
        // fromLatin1 would turn each byte into a character of its own.
        const Line lines[] = {
            {"en", "en", QStringLiteral("Rule mode · 128 ms")},
            {"zh_CN", "zh_CN", QString::fromUtf8("\xe8\xa7\x84\xe5\x88\x99\xe6\xa8\xa1\xe5\xbc\x8f \xe9\xaa\xa8\xe8\xbf\x94\xe7\xbb\x9f")},
            {"zh_TW", "zh_TW", QString::fromUtf8("\xe8\xa6\x8f\xe5\x89\x87\xe6\xa8\xa1\xe5\xbc\x8f \xe9\xaa\xa8\xe8\xbf\x94\xe7\xb5\xb1")},
            {"ja", "ja", QString::fromUtf8("\xe3\x83\xab\xe3\x83\xbc\xe3\x83\xab\xe3\x83\xa2\xe3\x83\xbc\xe3\x83\x89 \xe9\xaa\xa8\xe8\xbf\x94")},
            {"ko", "ko", QString::fromUtf8("\xea\xb7\x9c\xec\xb9\x99 \xeb\xaa\xa8\xeb\x93\x9c")},
        };
        double y = 0;
        for (const Line& l : lines) {
            // A fresh copy for each row keeps the fallback list of one locale from carrying over
            // into the next.
            TextStyle ts = body;
            QStringList fallbacks{QStringLiteral("DejaVu Sans")};
            // Locale and platform are passed explicitly, so the request does not vary with the
            // machine that renders the page. The regional families go behind DejaVu Sans, which
            // therefore comes first in the fallback order.
            fallbacks << appFontFamilyFallback(std::nullopt, {QLocale(QLatin1String(l.locale))}, TargetPlatform::gnuLinux);
            ts.fontFamilyFallback = fallbacks;
            drawText(p, QRectF(0, y, 60, 30), QString::fromLatin1(l.label), caption, s.onSurfaceVariant);
            drawText(p, QRectF(64, y, width() - 64, 30), l.text, ts, s.onSurface);
            y += 32;
        }
        // Starts from the unmodified body style, so if EmojiFont::of yields nothing, the row is
        // still drawn with the fallbacks that style came with.
        TextStyle emoji = body;
        // Text runs take the text face; only emoji fall through to the emoji font.
        if (auto font = EmojiFont::of(this))
            emoji.fontFamilyFallback = QStringList{QStringLiteral("DejaVu Sans"), font->family};
        // Here y still holds the value left by the loop, 5 * 32 = 160, which puts the emoji row
        // directly under the last locale.
        drawText(p, QRectF(0, y, 60, 30), QStringLiteral("emoji"), caption, s.onSurfaceVariant);
        drawText(p, QRectF(64, y, width() - 64, 30),
                 QString::fromUtf8("Tokyo \xf0\x9f\x87\xaf\xf0\x9f\x87\xb5  Seoul \xf0\x9f\x87\xb0\xf0\x9f\x87\xb7  \xe2\x9a\xa1\xef\xb8\x8f"),
                 emoji, s.onSurface);
    }
};

// A namespace-scope object, so it is constructed during static initialization, in no guaranteed
// order relative to other source files. Nothing refers to it by name, and a linker may drop it if
// this object file sits unreferenced in a static library. Each make callback returns a new widget
// without a parent, which the receiver has to own.
const gallery::Registrar registrar([] {
    gallery::add({.page = QStringLiteral("Foundation"),
                  .id = QStringLiteral("colour-roles"),
                  .title = QStringLiteral("Colour roles of the default scheme"),
                  .size = {840, 400},
                  .make = [](const gallery::Shot&) { return new RoleSwatches(); }});
    gallery::add({.page = QStringLiteral("Foundation"),
                  .id = QStringLiteral("type-scale"),
                  .title = QStringLiteral("Type scale, regular and emphasized"),
                  .size = {560, 480},
                  .make = [](const gallery::Shot&) { return new TypeScale(); }});
    // The last row of this sample ends at 160 + 30 = 190, so the height of 250 leaves room for one
    // more locale at 32.
    gallery::add({.page = QStringLiteral("Foundation"),
                  .id = QStringLiteral("font-fallback"),
                  .title = QStringLiteral("Regional CJK families and the emoji font"),
                  .size = {460, 250},
                  .make = [](const gallery::Shot&) { return new FontFallbackSample(); }});
});

} // namespace
