#pragma once

#include "vantor_ui/routes/navigator.h"

#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace vantor_ui {

// The content sizes of a navigator's pages and the size its box shows now: the current page's,
// or while a page is pushed, popped or dragged back, an interpolation between the two pages'
// sizes driven by the route animation that moves them. Ends that are read at every step, so a
// page that reports later is picked up mid-way. UI thread only.
class RouteSizes final : public QObject {
    Q_OBJECT
public:
    explicit RouteSizes(QObject* parent = nullptr);
    ~RouteSizes() override;

    // The size of nothing measured yet.
    [[nodiscard]] static QSizeF infinite();
    [[nodiscard]] static bool isFinite(QSizeF s);
    // The table of the nearest resizable box around context, or none.
    [[nodiscard]] static RouteSizes* of(const QWidget* context);

    // The interpolation's value, else the current route's size; the last finite one when
    // neither is finite, the infinite size before any.
    [[nodiscard]] QSizeF value() const;
    [[nodiscard]] std::optional<QSizeF> sizeOf(const Route* route) const;
    [[nodiscard]] Route* current() const { return m_current; }
    [[nodiscard]] bool interpolating() const { return m_tween.has_value(); }

    // Route events.
    void didInstall(Route* route);
    void didPush(Route* route);
    void didAdd(Route* route);
    void didReplace(Route* route, Route* old);
    void didChangeNext(Route* route, Route* next);
    void didChangePrevious(Route* route, Route* previous);
    void uncover(Route* route, Route* leaving);
    void didStartDragBack(Route* route);
    void didEndDragBack(Route* route);
    void didChangeContentSize(Route* route, QSizeF size);
    void didDispose(Route* route);
    void settle(Route* route);

signals:
    void changed();

private:
    struct Tween {
        std::function<std::optional<QSizeF>()> begin;
        std::function<std::optional<QSizeF>()> end;
        QPointer<Route> route;  // whose animation drives it
        bool offstageIsZero = true;
        int id = 0;
    };
    void interpolate(Tween tween);
    void stopTween();
    [[nodiscard]] std::optional<QSizeF> tweenValue() const;
    [[nodiscard]] QSizeF* entry(const Route* route);

    std::vector<std::pair<QPointer<Route>, QSizeF>> m_sizes; // in insertion order
    std::vector<std::pair<QPointer<Route>, QPointer<Route>>> m_previous;
    std::vector<std::pair<QPointer<Route>, QPointer<Route>>> m_next;
    QPointer<Route> m_current;
    std::optional<Tween> m_tween;
    std::optional<int> m_dragTween;
    QPointer<Route> m_dragRoute;
    mutable std::optional<QSizeF> m_last;
    QMetaObject::Connection m_tweenConnection;
    int m_tweenIds = 0;
};

// Sizes and clips a navigator to the table's value: the navigator is laid out at the largest
// size allowed, the box takes the table's size within it and cuts what is taller. The table's
// scope for the routes inside.
class ResizableBox final : public QWidget {
    Q_OBJECT
public:
    ResizableBox(RouteSizes* sizes, QWidget* child, QWidget* parent = nullptr);
    [[nodiscard]] RouteSizes* sizes() const { return m_sizes; }
    [[nodiscard]] QWidget* child() const { return m_child; }
    // The largest size the box may take (the constraints it is laid out with).
    void setLimit(QSize limit);
    [[nodiscard]] QSize limit() const { return m_limit; }
    // The table's value within the limit.
    [[nodiscard]] QSize wanted() const;
    QSize sizeHint() const override { return wanted(); }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    QPointer<RouteSizes> m_sizes;
    QPointer<QWidget> m_child;
    QSize m_limit{QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
};

// A navigator whose box follows the natural size of the page it shows (a sheet with pages).
class NavigatorResizable final : public QWidget {
    Q_OBJECT
public:
    explicit NavigatorResizable(Navigator* navigator, QWidget* parent = nullptr);
    [[nodiscard]] RouteSizes* sizes() const { return m_sizes; }
    [[nodiscard]] ResizableBox* box() const { return m_box; }
    [[nodiscard]] Navigator* navigator() const { return m_navigator; }
    void setLimit(QSize limit) { m_box->setLimit(limit); }
    QSize sizeHint() const override { return m_box->sizeHint(); }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    RouteSizes* m_sizes;
    ResizableBox* m_box;
    QPointer<Navigator> m_navigator;
};

// Around a page's content: takes the whole page and reports the content's natural size (its
// size hint, or its height for the width when it has one; all the room for a page that expands)
// after each layout.
class ContentBoundary final : public QWidget {
    Q_OBJECT
public:
    ContentBoundary(Route* route, RouteSizes* sizes, QWidget* child, QWidget* parent = nullptr);
    [[nodiscard]] QWidget* child() const { return m_child; }
    [[nodiscard]] QSizeF natural() const;
    // Lays the content out again for the height its box shows now.
    void placeChild();
    QSize sizeHint() const override;

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void report();
    QPointer<Route> m_route;
    QPointer<RouteSizes> m_sizes;
    QPointer<QWidget> m_child;
};

} // namespace vantor_ui
