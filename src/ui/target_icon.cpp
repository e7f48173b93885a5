/*
 * Paints square icons and loads those that are given as text. The placeholder and the monogram
 * share helpers that size and centre a square by the ambient icon theme. CommonTargetIcon runs
 * through states: start() resets it for a new icon text, then takes embedded bytes, or a copy in
 * memory plus a subscribed load. Both routes pass through showBytes(), which decodes
 * asynchronously and ends on the image or the fallback. Each start raises m_generation, and the
 * callbacks that change the widget do nothing once their number is old.
 */
#include "ui/target_icon.h"

#include "ui/icon_cache.h"
#include "platform/runtime/common_print.h"
#include "util/string_extension.h"
#include "vantor_ui/glyphs/glyph_shapes.h"
#include "vantor_ui/surfaces/content_style.h"
#include "vantor_ui/surfaces/glyph_paint.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/runtime/smooth_painter.h"

#include <QPainter>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace kolven::ui {

using vantor_ui::Color;
using vantor_ui::GlyphRole;

const vantor_ui::Glyph& pictureGlyph()
{
    using V = vantor_ui::GlyphVertex;
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const vantor_ui::Glyph g(
        QStringLiteral("picture"),
        {std::make_shared<vantor_ui::GlyphBox>(GlyphRole::body, 3.0, 6.4, 17.6, 21.0, 2.6),
         vantor_ui::line({V{6.4, 3.0}, V{21.0, 3.0, 2.6}, V{21.0, 17.6}}),
         std::make_shared<vantor_ui::GlyphPolyline>(
             GlyphRole::detail,
             std::vector<V>{V{3.0, 17.2}, V{7.8, 12.4, 0.8}, V{12.2, 16.8, 0.8}, V{14.0, 15.0, 0.8}, V{17.6, 18.6}}),
         std::make_shared<vantor_ui::GlyphCircle>(GlyphRole::detail, 13.4, 10.6, 1.4, true)});
    return g;
}

double ambientIconSize(QWidget* context)
{
    return vantor_ui::IconTheme::of(context).size.value_or(24.0);
}

QString groupMonogramMark(const QString& name)
{
    // Finds the first letter or digit anywhere in the name, so a name like "* proxy" gives "P".
    static const QRegularExpression letterOrNumber(QStringLiteral("[\\p{L}\\p{N}]"));
    const auto match = letterOrNumber.match(name);
    if (match.hasMatch())
        return match.captured().toUpper();
    if (name.isEmpty())
        return {};
    // A visible character can span several UTF-16 units, as many emoji do; cutting at the grapheme
    // boundary keeps it whole where left(1) could split it.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    const qsizetype end = finder.toNextBoundary();
    return name.left(end > 0 ? end : 1);
}

namespace {

QSize targetIconSquare(QWidget* context)
{
    const int s = qRound(ambientIconSize(context));
    return {s, s};
}

// Where an icon paints within w: a centred square, as large as w allows up to the ambient icon size.
QRectF targetIconBox(QWidget* w)
{
    // In a widget of 40 x 20 with an icon size of 24 the square is 20 wide and starts at x = 10, y
    // = 0.
    const double s = std::min({static_cast<double>(w->width()), static_cast<double>(w->height()), ambientIconSize(w)});
    return {(w->width() - s) / 2, (w->height() - s) / 2, s, s};
}

void paintTargetPlaceholder(QPainter& p, QWidget* context, const vantor_ui::ColorScheme& scheme, const QRectF& box)
{
    const double size = std::min(box.width(), box.height());
    // A box of 24 gives a glyph of 16.8, leaving 3.6 free on each side.
    const double glyph = size * 0.7;
    const QRectF glyphBox(box.center().x() - glyph / 2, box.center().y() - glyph / 2, glyph, glyph);
    const Color color = Color::lerp(scheme.surface, scheme.onSurfaceVariant, 0.5);
    vantor_ui::paintGlyph(p, pictureGlyph(), glyphBox, color, 0.0);
    (void)context;
}

} // namespace

IconPlaceholder::IconPlaceholder(QWidget* parent)
    : KitWidget(parent)
{
}

QSize IconPlaceholder::sizeHint() const
{
    return targetIconSquare(const_cast<IconPlaceholder*>(this));
}

void IconPlaceholder::paintEvent(QPaintEvent*)
{
    vantor_ui::SmoothPainter p(this);
    paintTargetPlaceholder(p, this, scheme(), targetIconBox(this));
}

GroupMonogram::GroupMonogram(QString name, QWidget* parent)
    : KitWidget(parent)
    , m_mark(groupMonogramMark(name))
{
    setAccessibleName(name);
}

QSize GroupMonogram::sizeHint() const
{
    return targetIconSquare(const_cast<GroupMonogram*>(this));
}

void GroupMonogram::paintEvent(QPaintEvent*)
{
    vantor_ui::SmoothPainter p(this);
    const QRectF box = targetIconBox(this);
    // The mark is empty only for an empty name; a name of symbols alone still yields its first
    // character.
    if (m_mark.isEmpty()) {
        paintTargetPlaceholder(p, this, scheme(), box);
        return;
    }
    // The letter scales with the square: a box of 24 gives a font size of 14.88.
    const auto style = vantor_ui::customTextStyle(this, 1.0, box.width() * 0.62, 600);
    const auto icon = vantor_ui::IconTheme::of(this);
    p.setFont(style.toFont());
    // A colour set by the ambient icon theme wins over the scheme's.
    p.setPen(icon.color.value_or(scheme().onSurface).toQColor());
    // drawText with a plain string never interprets markup.
    p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, m_mark);
}

PackageIcon::PackageIcon(QString packageName, QWidget* parent)
    : KitWidget(parent)
{
    setFixedSize(24, 24);
    setPackageName(std::move(packageName));
}

void PackageIcon::setPackageName(QString packageName)
{
    m_packageName = std::move(packageName);
    // Counts every call, also one with an unchanged name; the constructor's own call makes it 1
    // from the start.
    ++m_requests;
}

CommonTargetIcon::CommonTargetIcon(QString icon, QWidget* fallback, QWidget* parent)
    : KitWidget(parent)
    , m_icon(std::move(icon))
    , m_fallback(fallback)
{
    // As a child the fallback is deleted with this widget. It stays hidden until the state calls
    // for it.
    if (m_fallback) {
        m_fallback->setParent(this);
        m_fallback->hide();
    }
    start();
}

void CommonTargetIcon::setIcon(QString icon)
{
    // The same text does not restart loading, so setting it again is no retry after a failure.
    if (icon == m_icon)
        return;
    m_icon = std::move(icon);
    start();
}

QSize CommonTargetIcon::sizeHint() const
{
    return targetIconSquare(const_cast<CommonTargetIcon*>(this));
}

void CommonTargetIcon::start()
{
    // Raised before anything else, so a decode still running for the old icon finds its number
    // outdated and cannot overwrite the new state.
    ++m_generation;
    delete m_subscription; // late bytes of the old address never reach the new one
    m_subscription = nullptr;
    m_failed = false;
    m_bytes.reset();
    m_image = QImage();
    if (m_icon.isEmpty()) {
        showFallback();
        return;
    }
    // Embedded data needs no subscription, and with remote false a failed decode leaves the cache
    // alone.
    if (auto bytes = decodeIcon(m_icon)) {
        showBytes(*bytes, false);
        return;
    }
    // Set before the cache is read, because even cached bytes are decoded asynchronously.
    setShowing(Showing::loading);
    // A cached copy is put on screen early, but the load below still runs, so changed bytes can
    // replace it.
    if (auto cached = remoteIcons().read(m_icon); cached && *cached)
        showBytes(**cached, true);
    m_subscription = new QObject(this);
    const int generation = m_generation;
    // A copy for the error callback, which does not touch this widget and has no generation check.
    const QString address = m_icon;
    IconFileCache::Callbacks callbacks;
    callbacks.onBytes = [this, generation](QByteArray bytes) {
        if (generation != m_generation)
            return;
        // The load may deliver what the cache already gave; equal bytes are not decoded twice.
        if (m_bytes && *m_bytes == bytes) {
            if (m_failed) // the same broken bytes again: keep them out of memory
                remoteIcons().remove(m_icon);
            return;
        }
        showBytes(bytes, true);
    };
    callbacks.onError = [address](const QString& error) {
        runtime::logInfo(QStringLiteral("Failed to read icon %1: %2").arg(address, error));
    };
    callbacks.onDone = [this, generation] {
        // Falls back only if no bytes came at all. With a cached copy m_bytes is set, so a failed
        // refresh leaves that picture in place.
        if (generation == m_generation && !m_bytes) {
            m_failed = true;
            showFallback();
        }
    };
    loadRemoteIcon(m_icon, m_subscription, std::move(callbacks));
}

void CommonTargetIcon::showBytes(const QByteArray& bytes, bool remote)
{
    // Stored before decoding starts, so onBytes can recognise a repeat while the decode is still
    // running.
    m_bytes = bytes;
    // The format is judged by the icon text, not by the bytes.
    const bool svg = util::isSvg(m_icon);
    const int generation = m_generation;
    decodeIconAsync(bytes, svg, this, [this, generation, remote](QImage image) {
        if (generation != m_generation)
            return;
        if (image.isNull()) {
            // A broken picture is fetched again next time, never shown from memory.
            if (remote)
                remoteIcons().remove(m_icon);
            m_failed = true;
            showFallback();
            return;
        }
        m_image = std::move(image);
        setShowing(Showing::image);
    });
}

void CommonTargetIcon::showFallback()
{
    setShowing(Showing::fallback);
}

void CommonTargetIcon::setShowing(Showing showing)
{
    m_showing = showing;
    if (m_fallback) {
        m_fallback->setVisible(showing == Showing::fallback);
        m_fallback->setGeometry(rect());
    }
    // Repaints and signals even when the state stays the same, since one image may have replaced
    // another.
    update();
    emit showingChanged();
}

void CommonTargetIcon::resizeEvent(QResizeEvent*)
{
    if (m_fallback)
        m_fallback->setGeometry(rect());
}

void CommonTargetIcon::paintEvent(QPaintEvent*)
{
    vantor_ui::SmoothPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_showing == Showing::image && !m_image.isNull()) {
        // Keeps the proportions and centres the rest: a picture of 100 x 50 in a widget of 24 x 24
        // is drawn 24 x 12, starting at y = 6.
        const QSizeF fitted = QSizeF(m_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        const QRectF target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
                            fitted.height());
        p.drawImage(target, m_image);
        return;
    }
    // A fallback widget paints itself, so the placeholder is drawn only without one.
    if (m_showing == Showing::fallback && !m_fallback) {
        paintTargetPlaceholder(p, this, scheme(), targetIconBox(this));
    }
    // Loading: an empty square holds the place.
}

} // namespace kolven::ui
