#pragma once

#include <QRectF>
#include <QWidget>

#include <optional>
#include <vector>

namespace vantor_ui {

enum class TraversalDirection { up, right, down, left };

// The candidate nearest the origin in a direction, or none. Candidates ahead and overlapping
// the origin across the move win by distance along, then across; up and down never leave that
// band, left and right fall back to the nearest across among those ahead.
[[nodiscard]] std::optional<std::size_t> nearestInDirection(const QRectF& origin, const std::vector<QRectF>& candidates,
                                                            TraversalDirection direction);

// A page's own focus scope: Tab and the arrow keys run off its edges into the enclosing scope
// instead of wrapping round inside the page. A scope that skips traversal is never entered.
class PageFocusScope : public QWidget {
    Q_OBJECT
public:
    explicit PageFocusScope(QWidget* parent = nullptr);
    void setSkipTraversal(bool skip) { m_skipTraversal = skip; }
    [[nodiscard]] bool skipTraversal() const { return m_skipTraversal; }

    // The nearest scope at or above the widget; none up to the window.
    [[nodiscard]] static PageFocusScope* enclosing(const QWidget* widget);

protected:
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    bool m_skipTraversal = false;
};

// Reading-order Tab traversal and arrow moves that cross out of the current page scope.
class PageTraversalPolicy final {
public:
    // Moves focus from current by an arrow; whether it moved. Inside the current scope first,
    // then outwards through the enclosing scopes (never the window itself), scrolling the
    // target into view.
    static bool inDirection(QWidget* current, TraversalDirection direction);
    // The next (or previous) focusable widget of the window in reading order; none at the ends.
    [[nodiscard]] static QWidget* nextInReadingOrder(QWidget* current, bool forward);
    // Focusable widgets below root that traversal may enter, in reading order.
    [[nodiscard]] static std::vector<QWidget*> traversalDescendants(QWidget* root);
};

} // namespace vantor_ui
