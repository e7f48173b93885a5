#pragma once

#include "ui/qr_matrix.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QByteArray>
#include <QWidget>

#include <optional>

class QPlainTextEdit;
class QPainter;

namespace vantor_ui {
class TextLabel;
}

namespace kolven::ui {

// Paints the dark modules of a matrix as one filled path inside size, with a quiet zone of
// four modules on every side; no background.
void paintQrModules(QPainter& painter, const QrMatrix& matrix, const QSizeF& size);

// A text as a QR code on a white rounded card at most size wide. A text too long for a code is
// shown instead as a notice saying so over the centred, selectable plain text. UI thread only.
class QrCodeView final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    explicit QrCodeView(QString text, double size = 240, QWidget* parent = nullptr);

    // Whether the text can be shown as a code at all (within version 40 at level M).
    [[nodiscard]] static bool fits(const QString& text);
    // The code as a PNG, 8 pixels per module including the quiet zone; nothing when the text
    // does not fit.
    [[nodiscard]] static std::optional<QByteArray> pngBytes(const QString& text);

    [[nodiscard]] const QString& text() const { return m_text; }
    [[nodiscard]] bool showsCode() const { return m_matrix.has_value(); }
    // The card's square inside the widget.
    [[nodiscard]] QRectF cardRect() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void fitFallbackLines();

    QString m_text;
    double m_size;
    std::optional<QrMatrix> m_matrix;
    vantor_ui::TextLabel* m_notice = nullptr;
    QPlainTextEdit* m_fallback = nullptr;
};

} // namespace kolven::ui
