#pragma once

#include "ui/search_layout.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QPixmap>
#include <QPointer>

#include <vector>

namespace vantor_ui {
class SearchField;
}

namespace kolven::ui {

class Scaffold;
struct SearchFrame;

// The layer a scaffold lays over its bar while the search is in the bar: the capsule pill with
// the search field, the controls that stay beside it and, in compact bars, Cancel. It covers the
// bar's content exactly, so its coordinates are the bar's. Moving controls are painted from
// snapshots; at rest they are live. UI thread only.
class BarSearchLayer final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    // flanks and cancel become children of the layer.
    BarSearchLayer(Scaffold& scaffold, std::vector<QWidget*> flanks, QWidget* cancel, QWidget* parent);
    ~BarSearchLayer() override;

    [[nodiscard]] BarSearchLayout layout() const;
    [[nodiscard]] QRectF pillRect() const { return m_pill; }
    [[nodiscard]] vantor_ui::SearchField* field() const { return m_field; }
    [[nodiscard]] bool hasCancel() const { return m_cancel != nullptr; }
    // Follows the motion's current frame.
    void sync();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    struct Piece {
        QPointer<QWidget> widget;
        QRectF nominal;
        QRectF now;
        double opacity = 1;
        QPixmap snapshot;
    };
    void placePieces(const SearchFrame& f);
    void snapshot(Piece& piece);

    Scaffold& m_scaffold;
    QWidget* m_pillBox = nullptr;
    vantor_ui::SearchField* m_field = nullptr;
    QWidget* m_flankRow = nullptr;
    QWidget* m_cancel = nullptr;
    double m_flankWidth = 0;
    Piece m_flank;
    Piece m_cancelPiece;
    QRectF m_pill;
    double m_layerOpacity = 0;
    double m_fieldOpacity = 0;
    double m_pillGlyphOpacity = 0;
    bool m_atRest = true;
};

} // namespace kolven::ui
