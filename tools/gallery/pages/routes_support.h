// The pages the routes' pictures stand on.
#pragma once

#include "vantor_ui/color/surface_level.h"
#include "vantor_ui/shapes/app_shape.h"
#include "vantor_ui/theme/app_text_style.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QPainter>
#include <QStringList>

namespace routes_gallery {

// A settings-like page: a large title and a grouped section of rows, each with its value at the
// end (a chevron when no values are given), painted in the kit's style.
class DemoPage final : public vantor_ui::KitWidget {
public:
    DemoPage(QString title, QStringList rows, QStringList values = {})
        : m_title(std::move(title)), m_rows(std::move(rows)), m_values(std::move(values))
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        using namespace vantor_ui;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ColorScheme& s = scheme();
        p.fillRect(rect(), colorOf(SurfaceLevel::page, s).toQColor());
        p.setPen(s.onSurface.toQColor());
        p.setFont(textStyleOf(AppTextStyle::largeTitle, this, true).toFont());
        p.drawText(QRectF(20, 56, width() - 40, 44), Qt::AlignLeft | Qt::AlignVCenter, m_title);
        const double rowH = 52;
        const QRectF section(16, 120, width() - 32, rowH * m_rows.size());
        p.fillPath(AppShape::all(20).path(section), colorOf(SurfaceLevel::card, s).toQColor());
        p.setFont(textStyleOf(AppTextStyle::body, this).toFont());
        for (int i = 0; i < m_rows.size(); ++i) {
            const QRectF row(section.left() + 16, section.top() + i * rowH, section.width() - 32, rowH);
            p.setPen(s.onSurface.toQColor());
            p.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, m_rows[i]);
            p.setPen(s.onSurfaceVariant.toQColor());
            p.drawText(row, Qt::AlignRight | Qt::AlignVCenter, i < m_values.size() ? m_values[i] : QStringLiteral("›"));
            if (i > 0)
                p.fillRect(QRectF(row.left(), row.top(), row.width() + 16, 1), s.outlineVariant.withAlpha(0.5).toQColor());
        }
    }

private:
    QString m_title;
    QStringList m_rows;
    QStringList m_values;
};

} // namespace routes_gallery
