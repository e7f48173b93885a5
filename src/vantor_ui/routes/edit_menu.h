#pragma once

#include "vantor_ui/routes/navigator.h"
#include "vantor_ui/routes/popup_menu.h"

#include <QMarginsF>
#include <QRectF>
#include <QWidget>

#include <memory>
#include <vector>

namespace vantor_ui {

// Where the edit bar and its unfolded card go for a set of cells, an anchor and the screen.
struct EditMenuGeometry {
    std::vector<double> cellWidths;
    int shownCells = 0;
    bool allFit = true;
    bool above = false;
    QRectF bar;  // 44 high
    QRectF card; // the unfolded card listing every item
    QRectF bounds;
    QRectF safe;
};
// cellWidths: each label's width in the subheadline style, before the 32 of padding.
// screen: the full screen; padding: the safe area; viewInsets: the keyboard.
[[nodiscard]] EditMenuGeometry editMenuLayout(const std::vector<double>& labelWidths, QRectF anchor, QSizeF screen,
                                              QMarginsF padding, QMarginsF viewInsets);
// How many leading cells fit the available width (at least 1) and whether all do.
[[nodiscard]] std::pair<int, bool> editMenuFittingCells(const std::vector<double>& cellWidths, double available);

// The observable inputs of an edit menu, owned by its opener.
class EditMenuModel final : public QObject {
    Q_OBJECT
public:
    [[nodiscard]] const std::vector<PopupMenuItemRef>& items() const { return m_items; }
    void setItems(std::vector<PopupMenuItemRef> items);
    // The selection's toolbar anchors, in the navigator's coordinates.
    [[nodiscard]] QRectF anchor() const { return m_anchor; }
    void setAnchor(QRectF anchor);

signals:
    void itemsChanged();
    void anchorChanged();

private:
    std::vector<PopupMenuItemRef> m_items;
    QRectF m_anchor;
};

// The mobile text editing menu: a horizontal bar of text cells above or below the selection that
// unfolds into a card when its cells do not fit. Not modal: a press, trackpad gesture or wheel
// outside it closes it and still reaches what lies below; the text keeps its focus.
class EditMenuRoute final : public Route {
    Q_OBJECT
public:
    EditMenuRoute(std::shared_ptr<EditMenuModel> model, bool elevated, QObject* parent = nullptr);
    ~EditMenuRoute() override;

    bool isModal() const override { return false; }
    bool opaque() const override { return false; }
    bool takesFocus() const override { return false; }
    Duration transitionDuration() const override { return Duration(405'000); }
    Duration reverseTransitionDuration() const override { return Duration(150'000); }
    bool canTransitionTo(const Route*) const override { return false; }
    bool canTransitionFrom(const Route*) const override { return false; }
    QWidget* buildPage(QWidget* context) override;
    QWidget* buildBarrier(QWidget*) override { return nullptr; }
    void dispose() override;

    // Pops the route when it is the current route of its navigator.
    void dismiss();
    [[nodiscard]] const std::shared_ptr<EditMenuModel>& model() const { return m_model; }
    [[nodiscard]] class EditMenu* menu() const { return m_menu; }

private:
    std::shared_ptr<EditMenuModel> m_model;
    bool m_elevated;
    QPointer<class EditMenu> m_menu;
};

// The route's page: the bar, the more button and the card, laid out by editMenuLayout.
class EditMenu final : public QWidget {
    Q_OBJECT
public:
    EditMenu(EditMenuRoute* route, QWidget* parent = nullptr);
    ~EditMenu() override;
    [[nodiscard]] const EditMenuGeometry& geometryNow() const { return m_geometry; }
    // The menu's box now (between bar and card, scaled by the opening).
    [[nodiscard]] QRectF boxNow() const;
    [[nodiscard]] double unfoldedValue() const;
    [[nodiscard]] double openedValue() const;
    void unfold();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void relayout();
    [[nodiscard]] int cellAt(QPointF p, bool& more) const;

    QPointer<EditMenuRoute> m_route;
    std::unique_ptr<AnimationController> m_unfold;
    Animation* m_opened = nullptr;
    EditMenuGeometry m_geometry;
    int m_pressedCell = -2;
};

} // namespace vantor_ui
