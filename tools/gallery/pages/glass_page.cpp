// Glass: panes over a busy backdrop painted without a capture and captured at both qualities,
// and the goo joining of neighbouring panes.
#include "gallery.h"

#include "vantor_ui/glass/glass_host.h"
#include "vantor_ui/glass/glass_pane.h"
#include "vantor_ui/glass/goo_surface.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

using namespace vantor_ui;

// Something worth blurring: coloured blocks, stripes and a list of rows in the scheme's colours.
class GlassBackdrop final : public KitWidget {
public:
    // The rows flag only adds the text list at the right edge; blocks and stripes are painted
    // either way.
    explicit GlassBackdrop(bool rows, QWidget* parent) : KitWidget(parent), m_rows(rows) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ColorScheme s = scheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), s.surface.toQColor());
        const QColor blocks[] = {s.primary.toQColor(), s.tertiaryContainer.toQColor(), s.secondary.toQColor(),
                                 s.errorContainer.toQColor(), s.primaryContainer.toQColor(), s.tertiary.toQColor()};
        // The bound has to match the number of colours above. Three blocks per row: i = 4 lands in
        // column 1 of row 1, at x 108 and y 110. The last column ends at 280.
        for (int i = 0; i < 6; ++i) {
            const QRectF r(16 + (i % 3) * 92, 14 + (i / 3) * 96, 80, 80);
            AppShape::all(18).fill(p, r, blocks[i]);
        }
        // Without this the stripes would be stroked with an outline as well, which matters on bars
        // only 3 high.
        p.setPen(Qt::NoPen);
        // Stripes run from y 210 to 304, a bar of 3 in every 7, alternating between the two
        // colours. The dock and the lens of the glass scene lie over this band.
        for (int i = 0; i < 14; ++i) {
            QColor c = (i % 2 ? s.onSurface : s.primary).toQColor();
            c.setAlphaF(0.35f);
            p.setBrush(c);
            p.drawRect(QRectF(0, 210 + i * 7, width(), 3));
        }
        if (!m_rows)
            return;
        QFont title = textStyleOf(AppTextStyle::headline, this, true).toFont();
        QFont body = textStyleOf(AppTextStyle::footnote, this).toFont();
        // The loop below counts to five by hand, so it has to change together with this list.
        static const char* rows[] = {"Tokyo 03", "Frankfurt", "Singapore relay", "Direct", "Los Angeles 2"};
        for (int i = 0; i < 5; ++i) {
            // Rows step by 40, and the last one ends at 172 + 34 = 206, just above the stripes. At
            // a width of 440 the text starts at x 290, clear of the blocks. The delays are made up
            // from the index: 40, 77, 114 and so on.
            const double y = 12 + i * 40;
            p.setFont(title);
            p.setPen(s.onSurface.toQColor());
            p.drawText(QRectF(width() - 150, y, 140, 20), Qt::AlignLeft | Qt::TextSingleLine, QLatin1String(rows[i]));
            p.setFont(body);
            p.setPen(s.onSurfaceVariant.toQColor());
            p.drawText(QRectF(width() - 150, y + 18, 140, 16), Qt::AlignLeft | Qt::TextSingleLine,
                       QStringLiteral("%1 ms").arg(40 + i * 37));
        }
    }

private:
    bool m_rows;
};

// A title and a caption on a pane, in the scheme's text colours.
class GlassLabel final : public KitWidget {
public:
    // Takes no parent, so a caller must put the label into a layout or call setParent; otherwise
    // it stays a separate top-level widget that nobody deletes.
    GlassLabel(QString title, QString caption, Qt::Alignment align = Qt::AlignLeft)
        : m_title(std::move(title)), m_caption(std::move(caption)), m_align(align)
    {
        // Mouse events pass through to the widget underneath, so a label does not keep them from
        // the pane it covers.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ColorScheme s = scheme();
        QPainter p(this);
        // With a caption the title takes the upper part and the two meet 2 below the middle. At
        // height 64, h is 34 and the title's top is 32 - 34 + 2 = 0; it sits on the bottom of that
        // box, and the caption hangs from y 34. Without a caption the title is centred over the
        // full height.
        const double h = m_caption.isEmpty() ? height() : height() / 2.0 + 2;
        p.setFont(textStyleOf(AppTextStyle::subheadline, this, true).toFont());
        p.setPen(s.onSurface.toQColor());
        p.drawText(QRectF(0, m_caption.isEmpty() ? 0 : height() / 2.0 - h + 2, width(), h),
                   m_align | (m_caption.isEmpty() ? Qt::AlignVCenter : Qt::AlignBottom) | Qt::TextSingleLine, m_title);
        if (m_caption.isEmpty())
            return;
        p.setFont(textStyleOf(AppTextStyle::caption1, this).toFont());
        p.setPen(s.onSurfaceVariant.toQColor());
        p.drawText(QRectF(0, height() / 2.0 + 2, width(), height() / 2.0 - 2), m_align | Qt::AlignTop | Qt::TextSingleLine,
                   m_caption);
    }

private:
    QString m_title;
    QString m_caption;
    Qt::Alignment m_align;
};

// Ownership follows the widget tree: the parent owns the pane, and adding the content to the
// pane's layout makes it the pane's child. There is no vertical margin, so the content can use the
// full height and has to place its text itself.
GlassPane* paneWith(QWidget* parent, const LiquidGlassStyle& style, QWidget* content, int padding = 0)
{
    auto* pane = new GlassPane(style, parent);
    auto* l = new QHBoxLayout(pane);
    l->setContentsMargins(padding, 0, padding, 0);
    l->addWidget(content);
    return pane;
}

// The stage: backdrop, a navigation dock, a floating status pane with its shadow and rim, a
// menu and a lens. Without a quality no host captures and each pane paints its frost.
QWidget* glassScene(const gallery::Shot& shot, std::optional<LiquidGlassQuality> quality)
{
    auto* root = new QWidget();
    root->setFixedSize(440, 320);
    // With no quality, neither scope nor host is installed on the root, and the rest of the scene
    // is built by the same code. The host is given the pixel ratio of the shot explicitly.
    if (quality) {
        LiquidGlassScope::install(root, quality);
        GlassHost::install(root)->setDevicePixelRatio(shot.devicePixelRatio);
    }
    // Created before the panes because later siblings stack above earlier ones in Qt; created
    // last, it would cover them.
    auto* backdrop = new GlassBackdrop(true, root);
    backdrop->setGeometry(root->rect());
    // The root is a plain QWidget, so the scheme is taken from the shot's brightness. It is copied
    // by value and passed to the style and shadow functions below.
    const ColorScheme s = *ThemeData::defaultScheme(shot.brightness);

    auto* dock = new GlassPane(LiquidGlassStyle::pill(s), root);
    auto* dockRow = new QHBoxLayout(dock);
    dockRow->setContentsMargins(18, 0, 18, 0);
    for (const char* item : {"Home", "Proxies", "Profiles", "Settings"})
        dockRow->addWidget(new GlassLabel(QLatin1String(item), {}, Qt::AlignHCenter));
    dock->setGeometry(40, 252, 360, 52);

    // Spans x 28 to 248 and y 118 to 182, across the lower row of blocks, so its surface has
    // strong colour edges behind it. The side padding of 18 keeps the text away from the corners
    // of radius 22.
    auto* status = paneWith(root, LiquidGlassStyle::regular(s),
                            new GlassLabel(QStringLiteral("Connected"), QStringLiteral("Tokyo 03 · 48 ms")), 18);
    status->setBorderRadius(AppRadius::all(22));
    status->setShadows(menuShadows(s));
    status->setRim(LiquidGlassRim{0.08, 0.12, 0.05, 0.9});
    status->setGlassGeometry(QRect(28, 118, 220, 64));

    // Covers x 256 to 424 and y 96 to 208, over the text list and part of the last column of
    // blocks. The three labels share the 100 left between the vertical margins, with no spacing
    // between them.
    auto* menu = new GlassPane(LiquidGlassStyle::menu(s), root);
    menu->setBorderRadius(AppRadius::all(16));
    auto* rows = new QVBoxLayout(menu);
    rows->setContentsMargins(14, 6, 14, 6);
    rows->setSpacing(0);
    for (const char* item : {"Copy address", "Test delay", "Share"})
        rows->addWidget(new GlassLabel(QLatin1String(item), {}));
    menu->setGlassGeometry(QRect(256, 96, 168, 112));

    // Its square straddles the start of the stripes at y 210, so it has both plain surface and
    // stripes behind it.
    auto* lens = new GlassPane(LiquidGlassStyle::lens(s), root);
    lens->setGeometry(14, 196, 48, 48);
    return root;
}

// Two and three pills joined at rest and with the middle one pressed, as glass and flat.
QWidget* gooScene(const gallery::Shot& shot)
{
    auto* root = new QWidget();
    root->setFixedSize(440, 300);
    LiquidGlassScope::install(root, LiquidGlassQuality::ultra);
    GlassHost::install(root)->setDevicePixelRatio(shot.devicePixelRatio);
    // Leaves out the text list, which would start at x 290 and run under the captions placed at x
    // 352.
    auto* backdrop = new GlassBackdrop(false, root);
    backdrop->setGeometry(root->rect());
    const ColorScheme s = *ThemeData::defaultScheme(shot.brightness);

    // Here y is the top of the pills, not of the surface: the surface starts 16 higher and the
    // panes sit 16 down inside it. For y 110 the surface begins at 94 and the pills at 110, with
    // 24 free below them. The lambda captures the locals by reference, so it must not outlive this
    // function.
    auto row = [&](double y, int count, int lifted, std::optional<LiquidGlassStyle> glass, const QString& caption) {
        auto* surface = new GooSurface(glass, s.secondaryContainer, root);
        surface->setGeometry(0, static_cast<int>(y) - 16, 440, 84);
        surface->setShadows(menuShadows(s, 0.8));
        const char* names[] = {"Search", "Filter", "Sort"};
        // A count above three would read past the names array.
        for (int i = 0; i < count; ++i) {
            auto* pane = new GooPane(new GlassLabel(QLatin1String(names[i]), {}, Qt::AlignHCenter), surface);
            // A step of 104 with a width of 102 leaves 2 between neighbours. Three pills end at 24
            // + 208 + 102 = 334, short of the caption.
            pane->setGeometry(24 + i * 104, 16, 102, 44);
            // Only the pane whose index equals lifted is raised; -1 matches none and gives a row
            // at rest.
            pane->setLift(i == lifted ? 1.0 : 0.0);
        }
        auto* label = new GlassLabel(caption, {}, Qt::AlignLeft);
        // The label was built without a parent, so this both places it in the scene and hands its
        // ownership to the root. Its box is centred on the pills: y + 4 + 18 equals y + 22.
        label->setParent(root);
        label->setGeometry(352, static_cast<int>(y) + 4, 84, 36);
    };
    // The surfaces take y 2 to 86, 94 to 178 and 186 to 270, so they do not overlap. The last row
    // passes no glass style, leaving the surface with the secondaryContainer colour given to it.
    row(18, 2, -1, LiquidGlassStyle::pill(s), QStringLiteral("blend 8"));
    row(110, 3, 1, LiquidGlassStyle::pill(s), QStringLiteral("blend 16"));
    row(202, 3, 1, std::nullopt, QStringLiteral("flat"));
    return root;
}

// The first three entries build the same scene and differ only in the quality passed on. Each size
// repeats the fixed size set inside the scene function, so both have to be changed together.
const gallery::Registrar registrar([] {
    gallery::add({.page = QStringLiteral("Glass"),
                  .id = QStringLiteral("glass-painted"),
                  .title = QStringLiteral("Glass panes, painted without a backdrop (glass off)"),
                  .size = {440, 320},
                  .make = [](const gallery::Shot& shot) { return glassScene(shot, std::nullopt); },
                  .settleFrames = 4,
                  .fullBleed = true});
    gallery::add({.page = QStringLiteral("Glass"),
                  .id = QStringLiteral("glass-standard"),
                  .title = QStringLiteral("Glass panes over a captured backdrop, standard quality"),
                  .size = {440, 320},
                  .make = [](const gallery::Shot& shot) { return glassScene(shot, LiquidGlassQuality::standard); },
                  .settleFrames = 4,
                  .fullBleed = true});
    gallery::add({.page = QStringLiteral("Glass"),
                  .id = QStringLiteral("glass-ultra"),
                  .title = QStringLiteral("Glass panes over a captured backdrop, ultra quality"),
                  .size = {440, 320},
                  .make = [](const gallery::Shot& shot) { return glassScene(shot, LiquidGlassQuality::ultra); },
                  .settleFrames = 4,
                  .fullBleed = true});
    gallery::add({.page = QStringLiteral("Glass"),
                  .id = QStringLiteral("goo"),
                  .title = QStringLiteral("Goo: neighbouring panes joined, at rest and pressed"),
                  .size = {440, 300},
                  .make = [](const gallery::Shot& shot) { return gooScene(shot); },
                  .settleFrames = 4,
                  .fullBleed = true});
});

} // namespace
