#pragma once

#include "vantor_ui/sheets/sheet_model.h"
#include "vantor_ui/surfaces/sheet_scroll.h"

#include <QAbstractScrollArea>
#include <QPointer>

#include <optional>

namespace vantor_ui {

// Where a snap sheet is drawn: its floating degree, the visible height in sheet units, the
// uniform scale and the offset of its top-left corner in the viewport.
struct SheetPlacement {
    double floatDegree = 0.0;
    double visibleHeight = 0.0;
    double scale = 1.0;
    double dx = 0.0;
    double dy = 0.0;
    // The rectangle the visible sheet covers in the viewport.
    [[nodiscard]] QRectF rect(double width) const { return {dx, dy, width * scale, visibleHeight * scale}; }
};

struct SheetPlacementInput {
    double viewWidth = 0.0;
    double viewHeight = 0.0;
    double sheetHeight = 0.0; // the height the sheet was laid out at
    double firstStop = 0.0;
    double keyboard = 0.0;
    double presentation = 1.0; // p
    bool arrived = true;       // p has reached 1 once
    double floatDegree = 0.0;  // the model's
    double cover = 0.0;        // a route entering above
    double coverReach = 0.0;   // the reach of the snap sheet above
    double reach = 0.0;        // the model's
};
// Slides with the presentation, floats (16 px narrower, 8 px above the bottom edge) and recedes
// under an expanded sheet above (7.96 % smaller, 10 px higher).
[[nodiscard]] SheetPlacement sheetPlacement(const SheetPlacementInput& in);

// The scroll state of one content list in a sheet.
struct SheetScrollState {
    double pixels = 0.0;
    double minExtent = 0.0;
    double maxExtent = 0.0;
    bool reversed = false;   // an upward list
    bool scrubbing = false;  // the scrollbar thumb is dragged
    bool established = true; // the extents are known
};
// The content is away from its leading edge.
[[nodiscard]] bool contentScrolled(const SheetScrollState& s);
[[nodiscard]] SheetScrollState scrollStateOf(const QAbstractScrollArea* area);

// Who takes one mouse-wheel step over content in a sheet.
enum class SheetWheelClaim { ignored, sheet, content };
// delta in the list's scroll direction (positive towards its end).
[[nodiscard]] SheetWheelClaim sheetWheelClaim(const SheetModel& model, double delta, const SheetScrollState& s);

// One vertical gesture on scrolling content: first the sheet moves, then the content scrolls,
// or the reverse, as the sheet and the content allow. Deltas in screen units, downwards positive.
class SheetContentDrag final {
public:
    SheetContentDrag(SheetModel* model, const SheetScrollState& atStart);
    // The screen delta the content scrolls by for this step (0 when the sheet took it all).
    [[nodiscard]] double update(double dy, const SheetScrollState& now);
    // The fling velocity left to the content (screen units), after the sheet decided.
    double end(std::optional<double> velocity);
    void cancel();
    [[nodiscard]] bool sheetDragging() const { return m_sheetDragging; }
    [[nodiscard]] bool startedAtTop() const { return m_startedAtTop; }

private:
    QPointer<SheetModel> m_model;
    bool m_startedAtTop;
    bool m_sheetDragging = false;
};

// A page-list controller bound to a sheet: lists attached to it cooperate with the sheet's drag
// and wheel. Outlives its sheet harmlessly (the lists then scroll plainly).
class SheetScrollController final : public PageScrollController {
    Q_OBJECT
public:
    SheetScrollController(SheetModel* model, double initialScrollOffset = 0.0, QObject* parent = nullptr);
    void attach(QAbstractScrollArea* area, QAbstractScrollArea* previous = nullptr) override;
    [[nodiscard]] SheetModel* model() const { return m_model; }
    // The sheet model a list was attached to, if any.
    [[nodiscard]] static SheetModel* modelOf(const QAbstractScrollArea* area);

private:
    QPointer<SheetModel> m_model;
};

} // namespace vantor_ui
