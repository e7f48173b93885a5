#pragma once

#include "vantor_ui/lists/item_position.h"
#include "vantor_ui/lists/list_row.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QMarginsF>

#include <functional>
#include <optional>

namespace vantor_ui {

class Card;
class WidgetStatesController;

// A row of a grouped section: a pressable card whose corners follow the row's place in its
// block (24 at the block's ends), laid out by a ListRow, with a hairline separator under it that
// starts under the title, stops 14 before the far edge, sits on whole device pixels and hides
// beside a pressed, keyboard-focused or error-marked row. UI thread only.
class DecorationListItem : public KitWidget {
    Q_OBJECT
public:
    struct Options {
        bool selected = false;
        // The error look; also hides the separators beside the row.
        bool hasError = false;
        std::function<void()> onTap;
        std::optional<QMarginsF> padding;
        std::optional<double> horizontalTitleGap;
        std::optional<double> minVerticalPadding;
    };

    explicit DecorationListItem(QWidget* parent = nullptr);
    DecorationListItem(const QString& title, const QString& subtitle = {}, QWidget* parent = nullptr);
    ~DecorationListItem() override;

    // The grouped row a list holds: the widget itself, or the row a wrapper of one child (an
    // open container) stands around; none for anything else.
    [[nodiscard]] static DecorationListItem* within(QWidget* widget);

    [[nodiscard]] ListRow* row() const { return m_row; }
    void setOptions(Options options);
    [[nodiscard]] const Options& options() const { return m_options; }
    // The place in the block; none outside any section (square corners, line drawn).
    void setPosition(std::optional<ItemPosition> position);
    [[nodiscard]] std::optional<ItemPosition> position() const { return m_position; }
    // The floating copy of a reorder drag: no tap, no line, corners of progress × 24.
    void setDragCopy(std::optional<double> progress);
    // In sort mode the leading slot takes no input and a sortable trailing slot shows its handle.
    void setSorting(bool sorting, bool animated = true);
    // Makes the trailing slot a SortableTrailing for the row's index in its reorderable list
    // (the current trailing content moves into it); later calls only update the index.
    void setSortIndex(int index);

    [[nodiscard]] bool separated() const;
    [[nodiscard]] bool highlighted() const;
    // Whether the line is drawn now (separated and no highlighted neighbour below).
    [[nodiscard]] bool lineShown() const;
    // The line in this widget's coordinates (empty when not shown).
    [[nodiscard]] QRectF lineRect() const;
    [[nodiscard]] WidgetStatesController* states() const { return m_states; }
    [[nodiscard]] Card* card() const { return m_card; }

    // The grouped rows next to this one on screen (bounded walk of the widget tree), or none.
    [[nodiscard]] DecorationListItem* nextRow() const;
    [[nodiscard]] DecorationListItem* previousRow() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void scopeChanged(const QByteArray& key) override;

private:
    void rebuildCard();
    void highlightMaybeChanged();
    [[nodiscard]] DecorationListItem* neighbour(bool next) const;

    Options m_options;
    std::optional<ItemPosition> m_position;
    std::optional<double> m_dragCopy;
    bool m_sorting = false;
    bool m_highlighted = false;
    WidgetStatesController* m_states;
    ListRow* m_row;
    Card* m_card;
    QWidget* m_line;
};

} // namespace vantor_ui
