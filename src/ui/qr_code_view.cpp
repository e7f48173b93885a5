#include "ui/qr_code_view.h"

#include "l10n/app_localizations.h"
#include "vantor_ui/shapes/app_shape.h"
#include "vantor_ui/surfaces/text_label.h"
#include "vantor_ui/theme/theme.h"
#include "vantor_ui/runtime/smooth_painter.h"

#include <QBuffer>
#include <QImage>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <QFontMetricsF>
#include <QTextCursor>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

#include <algorithm>

namespace kolven::ui {

void paintQrModules(QPainter& painter, const QrMatrix& matrix, const QSizeF& size)
{
    const int n = matrix.side();
    const double m = std::min(size.width(), size.height()) / (n + 8);
    QPainterPath path;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            if (matrix.isDark(r, c))
                path.addRect(QRectF(4 * m + c * m, 4 * m + r * m, m, m));
    path.setFillRule(Qt::WindingFill);
    painter.fillPath(path, QColor(0, 0, 0));
}

QrCodeView::QrCodeView(QString text, double size, QWidget* parent)
    : KitWidget(parent)
    , m_text(std::move(text))
    , m_size(size)
    , m_matrix(QrMatrix::encode(m_text))
{
    setAccessibleName(m_text);
    setAccessibleDescription(QStringLiteral("QR code"));
    if (!m_matrix) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        // First what happened, then the text itself, which scrolls inside the box rather than
        // running out of it.
        m_notice = new vantor_ui::TextLabel(l10n::currentAppLocalizations().qrcodeTooLongText());
        m_notice->setRole(vantor_ui::AppTextStyle::subheadline, true);
        m_notice->setMaxLines(3);
        m_notice->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        layout->addWidget(m_notice);
        // Links have no spaces: the text wraps anywhere, stays selectable and is never markup.
        m_fallback = new QPlainTextEdit(this);
        m_fallback->setPlainText(m_text);
        m_fallback->setReadOnly(true);
        m_fallback->setFrameShape(QFrame::NoFrame);
        m_fallback->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        m_fallback->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        m_fallback->viewport()->setAutoFillBackground(false);
        m_fallback->setStyleSheet(QStringLiteral("background: transparent"));
        m_fallback->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_fallback->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        QTextOption option = m_fallback->document()->defaultTextOption();
        option.setAlignment(Qt::AlignCenter);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        m_fallback->document()->setDefaultTextOption(option);
        layout->addWidget(m_fallback);
        layout->addStretch(1);
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

bool QrCodeView::fits(const QString& text)
{
    return QrMatrix::encode(text).has_value();
}

std::optional<QByteArray> QrCodeView::pngBytes(const QString& text)
{
    const auto matrix = QrMatrix::encode(text);
    if (!matrix)
        return std::nullopt;
    const int side = (matrix->side() + 8) * 8;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        paintQrModules(painter, *matrix, QSizeF(side, side));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG") || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

QRectF QrCodeView::cardRect() const
{
    const double side = std::min({m_size, static_cast<double>(width()), static_cast<double>(height())});
    return QRectF((width() - side) / 2, (height() - side) / 2, side, side);
}

QSize QrCodeView::sizeHint() const
{
    if (m_fallback)
        return {static_cast<int>(m_size), static_cast<int>(m_size)};
    const int s = static_cast<int>(m_size);
    return {s, s};
}

int QrCodeView::heightForWidth(int width) const
{
    if (m_fallback)
        return static_cast<int>(m_size);
    return static_cast<int>(std::min<double>(width, m_size));
}

void QrCodeView::resizeEvent(QResizeEvent*)
{
    fitFallbackLines();
}

void QrCodeView::fitFallbackLines()
{
    if (!m_fallback || !layout())
        return;
    // The notice's height is known once the layout has placed it.
    layout()->activate();
    // Whole lines only, so the box ends on a line instead of cutting one through; the rest
    // scrolls with the wheel, the keys or a selection.
    const int spacing = layout()->spacing();
    const double margin = m_fallback->document()->documentMargin();
    // The document's own line height: its lines carry no leading.
    double lineHeight = QFontMetricsF(m_fallback->font()).height();
    if (const QTextLayout* laid = m_fallback->document()->firstBlock().layout(); laid && laid->lineCount() > 0)
        lineHeight = laid->lineAt(0).height();
    // The margin stands above the first line only; below the box the next line would show.
    const double room = height() - m_notice->height() - spacing - margin;
    const int lines = std::max(1, static_cast<int>(std::floor(room / std::max(1.0, lineHeight))));
    m_fallback->setFixedHeight(static_cast<int>(std::floor(lines * lineHeight + margin)));
}

void QrCodeView::showEvent(QShowEvent*)
{
    if (!m_fallback)
        return;
    // The theme is known once the view is placed.
    QPalette palette = m_fallback->palette();
    palette.setColor(QPalette::Text, vantor_ui::Theme::of(this)->colorScheme().onSurfaceVariant.toQColor());
    m_fallback->setPalette(palette);
    fitFallbackLines();
}

void QrCodeView::paintEvent(QPaintEvent*)
{
    if (!m_matrix)
        return;
    vantor_ui::SmoothPainter p(this);
    const QRectF card = cardRect();
    vantor_ui::AppShape::all(16).fill(p, card, QColor(255, 255, 255));
    // Module edges stay crisp: antialiasing would draw hairlines between neighbours.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.translate(card.topLeft());
    paintQrModules(p, *m_matrix, card.size());
}

} // namespace kolven::ui
