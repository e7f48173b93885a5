#include "manager/startup_surface.h"

#include "l10n/localization_scope.h"
#include "util/common_print.h"
#include "vantor_ui/color/seeded_color_scheme.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

namespace kolven::manager {

namespace {

vantor_ui::Brightness systemBrightness()
{
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128 ? vantor_ui::Brightness::dark
                                                                                  : vantor_ui::Brightness::light;
}

} // namespace

QFont startupFont(double pixelSize, int weight)
{
    QFont f = QGuiApplication::font();
    f.setPixelSize(qRound(pixelSize));
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}

StartupRoot::StartupRoot(std::uint32_t seed, QWidget* page, QWidget* parent)
    : QWidget(parent)
    , m_scheme(vantor_ui::seededColorScheme(systemBrightness(), vantor_ui::Color::fromArgb32(seed)))
    , m_page(page)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    new l10n::LocalizationScope(this, {l10n::Locale::fromQLocale(QLocale::system())});
    m_page->setParent(this);
    QPalette p = palette();
    p.setColor(QPalette::Window, qcolor(m_scheme.surface));
    p.setColor(QPalette::WindowText, qcolor(m_scheme.onSurface));
    p.setColor(QPalette::Text, qcolor(m_scheme.onSurface));
    p.setColor(QPalette::Base, qcolor(m_scheme.surfaceContainerLow));
    p.setColor(QPalette::Highlight, qcolor(m_scheme.primaryContainer));
    p.setColor(QPalette::HighlightedText, qcolor(m_scheme.onPrimaryContainer));
    setPalette(p);
}

const vantor_ui::ColorScheme& StartupRoot::schemeOf(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (const auto* root = qobject_cast<const StartupRoot*>(w))
            return root->m_scheme;
    static const vantor_ui::ColorScheme fallback =
        vantor_ui::seededColorScheme(vantor_ui::Brightness::light, vantor_ui::Color::fromArgb32(0xFF007AFF));
    return fallback;
}

void StartupRoot::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), qcolor(m_scheme.surface));
    // The process's first frame on screen, which the start-up benchmark waits for.
    static bool reported = false;
    if (!reported) {
        reported = true;
        util::logDebug(QStringLiteral("first frame"));
    }
}

void StartupRoot::resizeEvent(QResizeEvent*)
{
    m_page->setGeometry(rect());
}

void paintStartupGlyph(QPainter& painter, StartupGlyph glyph, const QRectF& box, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = std::min(box.width(), box.height());
    const QPointF o(box.center().x() - s / 2, box.center().y() - s / 2);
    auto at = [&](double x, double y) { return o + QPointF(x * s, y * s); };
    QPen pen(color, std::max(1.5, s * 0.09), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (glyph) {
    case StartupGlyph::none:
        break;
    case StartupGlyph::warning: {
        QPainterPath triangle;
        triangle.moveTo(at(0.5, 0.1));
        triangle.lineTo(at(0.93, 0.86));
        triangle.lineTo(at(0.07, 0.86));
        triangle.closeSubpath();
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(triangle);
        painter.drawLine(at(0.5, 0.38), at(0.5, 0.6));
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(at(0.5, 0.72), s * 0.055, s * 0.055);
        break;
    }
    case StartupGlyph::clear: {
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawLine(at(0.2, 0.28), at(0.8, 0.28));
        painter.drawLine(at(0.4, 0.18), at(0.6, 0.18));
        QPainterPath bin;
        bin.moveTo(at(0.28, 0.28));
        bin.lineTo(at(0.33, 0.86));
        bin.lineTo(at(0.67, 0.86));
        bin.lineTo(at(0.72, 0.28));
        painter.drawPath(bin);
        break;
    }
    case StartupGlyph::copy: {
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(at(0.34, 0.32), at(0.86, 0.88)), s * 0.1, s * 0.1);
        QPainterPath back;
        back.moveTo(at(0.66, 0.16));
        back.lineTo(at(0.24, 0.16));
        back.quadTo(at(0.14, 0.16), at(0.14, 0.26));
        back.lineTo(at(0.14, 0.7));
        painter.drawPath(back);
        break;
    }
    }
    painter.restore();
}

StartupButton::StartupButton(const QString& text, StartupGlyph glyph, bool filled, QWidget* parent)
    : QAbstractButton(parent)
    , m_glyph(glyph)
    , m_filled(filled)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFont(startupFont(14, QFont::DemiBold));
    setFocusPolicy(Qt::StrongFocus);
}

QSize StartupButton::sizeHint() const
{
    const int textWidth = fontMetrics().horizontalAdvance(text());
    const int glyph = m_glyph == StartupGlyph::none ? 0 : 18 + 8;
    return {textWidth + glyph + 2 * 18, 38};
}

void StartupButton::paintEvent(QPaintEvent*)
{
    const vantor_ui::ColorScheme& scheme = StartupRoot::schemeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_filled ? qcolor(scheme.primary) : qcolor(scheme.secondaryContainer);
    QColor ink = m_filled ? qcolor(scheme.onPrimary) : qcolor(scheme.onSecondaryContainer);
    if (!isEnabled()) {
        fill = qcolor(scheme.onSurface.withAlpha(0.12));
        ink = qcolor(scheme.onSurface.withAlpha(0.38));
    } else if (m_hover || isDown()) {
        fill = fill.lighter(m_filled ? 112 : 96);
    }
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    if (hasFocus()) {
        p.setPen(QPen(qcolor(scheme.primary), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), r.height() / 2 - 1, r.height() / 2 - 1);
    }
    const int textWidth = fontMetrics().horizontalAdvance(text());
    const int glyphWidth = m_glyph == StartupGlyph::none ? 0 : 18 + 8;
    const double left = (width() - textWidth - glyphWidth) / 2.0;
    if (m_glyph != StartupGlyph::none)
        paintStartupGlyph(p, m_glyph, QRectF(left, (height() - 18) / 2.0, 18, 18), ink);
    p.setPen(ink);
    p.setFont(font());
    p.drawText(QRectF(left + glyphWidth, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

void StartupButton::enterEvent(QEnterEvent*)
{
    m_hover = true;
    update();
}

void StartupButton::leaveEvent(QEvent*)
{
    m_hover = false;
    update();
}

} // namespace kolven::manager
