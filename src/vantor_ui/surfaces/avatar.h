#pragma once

#include "vantor_ui/theme/kit_widget.h"

#include <QImage>

namespace vantor_ui {

class Glyph;

// A round picture of a person: the picture scaled to cover the circle, or the glyph on the
// container colour while there is none (still loading, or it failed).
class Avatar final : public KitWidget {
    Q_OBJECT
public:
    Avatar(const Glyph& placeholder, int diameter, QWidget* parent = nullptr);
    void setImage(QImage image);
    [[nodiscard]] bool showsImage() const { return !m_image.isNull(); }
    // The size in device pixels to decode a picture at for this avatar.
    [[nodiscard]] QSize decodeSize(QSize source) const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    const Glyph& m_placeholder;
    QImage m_image;
};

} // namespace vantor_ui
