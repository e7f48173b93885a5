#pragma once

#include "vantor_ui/runtime/color.h"
#include "vantor_ui/sheets/sheet_navigator.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QPointer>
#include <QWidget>

#include <utility>
#include <vector>

namespace vantor_ui {

// The gradient of a floating header's scrim of height h: solid (alpha 0.9) down to the solid
// fraction of the header's own height, then an eased fade to transparent at its bottom.
struct ScrimStop {
    double position = 0.0;
    Color color;
};
[[nodiscard]] std::vector<ScrimStop> floatingHeaderScrim(double h, Color color, double solidFraction,
                                                         double scrimExtent);

// A header over scrolling content on a scrim that fades what scrolls underneath; the scrim
// reaches scrimExtent below the header and lets every pointer through. Takes ownership of child.
class FloatingHeader final : public KitWidget {
    Q_OBJECT
public:
    FloatingHeader(Color color, double solidFraction, double scrimExtent, QWidget* child, QWidget* parent = nullptr);
    [[nodiscard]] QWidget* child() const { return m_child; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    class HeaderScrim* m_scrim;
    QWidget* m_child;
    Color m_color;
    double m_solidFraction;
    double m_scrimExtent;
};

// A sheet page's tool bar: a drag handle on top when the sheet can be dragged (unless a paged
// sheet draws its own), the bar, and a gap below. A draggable bar takes drags over its whole area.
class SheetToolBar final : public QWidget {
    Q_OBJECT
public:
    SheetToolBar(QWidget* child, bool draggable, QWidget* parent = nullptr);
    [[nodiscard]] bool showsHandle() const { return m_handle != nullptr; }
    [[nodiscard]] bool draggable() const { return m_draggable; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    QWidget* m_handle = nullptr;
    QWidget* m_child;
    bool m_draggable;
};

// Moves its child up by the sheet's overhang, so a bottom bar stays on the screen's edge while
// the sheet is pulled down; in place outside any sheet. Its parent places it with setBase.
class SheetOverhangLift final : public QWidget {
    Q_OBJECT
public:
    explicit SheetOverhangLift(QWidget* child, QWidget* parent = nullptr);
    void setBase(const QRect& geometry);
    // Follows another overhang (the same one changes nothing).
    void setOverhang(SheetOverhang* overhang);
    [[nodiscard]] double lift() const { return m_overhang ? m_overhang->value() : 0.0; }
    QSize sizeHint() const override;

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void sync();
    QPointer<SheetOverhang> m_overhang;
    QWidget* m_child;
    QRect m_base;
};

// A kit page inside a sheet: the scrolling body fills the sheet, the tool bar floats over its top
// on a scrim of the sheet colour, an optional bottom bar is pinned to the bottom edge and lifted
// by the overhang. Takes ownership of the three widgets.
class FloatingHeaderBody final : public QWidget {
    Q_OBJECT
public:
    FloatingHeaderBody(Color color, SheetToolBar* toolBar, QWidget* body, QWidget* bottomBar = nullptr,
                       QWidget* parent = nullptr);
    [[nodiscard]] FloatingHeader* header() const { return m_header; }
    [[nodiscard]] SheetOverhangLift* bottomLift() const { return m_lift; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    QWidget* m_body;
    FloatingHeader* m_header;
    SheetOverhangLift* m_lift = nullptr;
};

} // namespace vantor_ui
