#pragma once

#include "vantor_ui/theme/kit_widget.h"

#include <QImage>
#include <QPointF>

#include <optional>

namespace vantor_ui {

// A picture shown whole and centred, which the wheel (or pinch) zooms about the pointer, a drag
// pans while zoomed, and a double click toggles between whole and twice the whole size.
class ZoomableImage final : public KitWidget {
    Q_OBJECT
public:
    static constexpr double kMaxZoom = 8.0;

    explicit ZoomableImage(QWidget* parent = nullptr);
    void setImage(QImage image);
    [[nodiscard]] const QImage& image() const { return m_image; }
    // 1 shows the whole picture; more enlarges it.
    [[nodiscard]] double zoom() const { return m_zoom; }
    // Zooms to the factor, keeping the picture's point under the anchor (widget coordinates).
    void zoomAbout(double zoom, QPointF anchor);
    // Where the picture is drawn, in widget coordinates.
    [[nodiscard]] QRectF imageRect() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    [[nodiscard]] double fitScale() const;
    void clampOffset();

    QImage m_image;
    double m_zoom = 1.0;
    QPointF m_offset; // of the picture's centre from the widget's centre
    std::optional<QPointF> m_dragFrom;
};

} // namespace vantor_ui
