#pragma once

#include <QPainter>

namespace vantor_ui {

// The painter every kit and screen widget opens its paint with: shapes antialiased (text is by default).
class SmoothPainter final : public QPainter {
public:
    explicit SmoothPainter(QPaintDevice* device)
        : QPainter(device)
    {
        setRenderHint(QPainter::Antialiasing);
    }
};

} // namespace vantor_ui
