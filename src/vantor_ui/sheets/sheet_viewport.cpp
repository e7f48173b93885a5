/*
 * Computes where a snap sheet is drawn and decides whether the sheet or its scrolling content
 * takes a wheel step or a drag. A drag is a SheetContentDrag built from the list's scroll state at
 * the start, fed through update and finished by end or cancel, both of which close the drag on the
 * model. SheetScrollController records the model for each list attached to it, so code that holds
 * only the list can find the sheet.
 */
#include "vantor_ui/sheets/sheet_viewport.h"

#include <QHash>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace vantor_ui {

namespace {
constexpr double kViewportEps = 1e-10;
constexpr double kRecedeShrink = 0.0796;
constexpr double kRecedeRise = 10.0;

// List -> the sheet it was attached to; entries go with their list.
QHash<const QAbstractScrollArea*, QPointer<SheetModel>>& sheetListModels()
{
    static QHash<const QAbstractScrollArea*, QPointer<SheetModel>> models;
    return models;
}
} // namespace

SheetPlacement sheetPlacement(const SheetPlacementInput& in)
{
    SheetPlacement out;
    const double p = in.presentation;
    // Until the first arrival the floating grows with the presentation; afterwards a falling p
    // leaves it alone.
    out.floatDegree = in.arrived ? in.floatDegree : in.floatDegree * std::clamp(p, 0.0, 1.0);
    const double b = std::max(in.sheetHeight, in.firstStop);
    // b - f equals the sheet height in either case. With a view of 800, a sheet of 200, a first
    // stop of 300 and no keyboard, dy runs from 900 at p = 0 to 600 at p = 1.
    const double f = std::max(in.firstStop - in.sheetHeight, 0.0);
    const double c = in.keyboard;
    const double r = in.cover * in.coverReach * in.reach;
    // At full floating a view 400 wide gives 0.96, which leaves 8 on each side.
    const double floating = in.viewWidth > 0 ? 1.0 - 16.0 * out.floatDegree / in.viewWidth : 1.0;
    out.scale = (1.0 - kRecedeShrink * r) * floating;
    out.dx = (in.viewWidth / 2.0) * (1.0 - out.scale);
    out.dy = in.viewHeight - (b + c) + f + (1.0 - p) * (b + c) - kRecedeRise * r;
    // Divided by the scale because rect() multiplies by it again; the drawn bottom edge then ends
    // 8 above the view's at full floating.
    out.visibleHeight = std::max((b + c - f + kRecedeRise * r - 8.0 * out.floatDegree) / out.scale, 0.0);
    return out;
}

bool contentScrolled(const SheetScrollState& s)
{
    if (!s.established)
        return false;
    // An upward list has its leading edge at the maximum extent.
    if (s.reversed)
        return s.pixels < s.maxExtent - kViewportEps;
    return s.pixels > s.minExtent + kViewportEps;
}

SheetScrollState scrollStateOf(const QAbstractScrollArea* area)
{
    SheetScrollState s;
    // The default state counts as not scrolled.
    if (!area)
        return s;
    const QScrollBar* bar = area->verticalScrollBar();
    s.pixels = bar->value();
    s.minExtent = bar->minimum();
    s.maxExtent = bar->maximum();
    s.reversed = bar->invertedAppearance();
    s.scrubbing = bar->isSliderDown();
    return s;
}

SheetWheelClaim sheetWheelClaim(const SheetModel& model, double delta, const SheetScrollState& s)
{
    if (model.isSettling() && !model.isOpen())
        return SheetWheelClaim::ignored;
    // Positive now means away from the leading edge for both list directions.
    const double a = s.reversed ? -delta : delta;
    if (!s.scrubbing && !contentScrolled(s) && (a < 0 || !model.isOpen()))
        return SheetWheelClaim::sheet;
    return SheetWheelClaim::content;
}

SheetContentDrag::SheetContentDrag(SheetModel* model, const SheetScrollState& atStart)
    : m_model(model), m_startedAtTop(!contentScrolled(atStart))
{
}

double SheetContentDrag::update(double dy, const SheetScrollState& now)
{
    // A dragged scrollbar thumb keeps the whole step for the content.
    if (!m_model || dy == 0 || now.scrubbing)
        return dy;
    const double a = -dy;
    if (a > 0) {
        if (m_sheetDragging || (!contentScrolled(now) && !m_model->isOpen())) {
            m_sheetDragging = true;
            const double consumed = m_model->dragBy(a);
            // If the sheet takes 30 of an upward 50, the content gets -20 and later upward steps
            // go to it once the sheet is open.
            if (a - consumed <= kViewportEps)
                return 0.0;
            m_sheetDragging = false;
            return -(a - consumed);
        }
    } else if (m_sheetDragging || (m_startedAtTop && !contentScrolled(now))) {
        // A pull that began in scrolled content does not start moving the sheet when the list
        // reaches its top.
        m_sheetDragging = true;
        m_model->dragBy(a);
        return 0.0;
    }
    return m_model->toContent(dy);
}

double SheetContentDrag::end(std::optional<double> velocity)
{
    if (!m_model)
        return velocity.value_or(0.0);
    if (m_sheetDragging) {
        // The model counts upwards as positive, the gesture downwards.
        m_model->dragEnd(velocity ? -*velocity : 0.0);
        return 0.0;
    }
    const double left = velocity ? m_model->toContent(*velocity) : 0.0;
    // The sheet may have moved earlier in this gesture, so the model is told of the end even when
    // the content keeps the fling.
    m_model->dragEnd(0.0);
    return left;
}

void SheetContentDrag::cancel()
{
    if (m_model)
        m_model->dragEnd(0.0);
}

SheetScrollController::SheetScrollController(SheetModel* model, double initialScrollOffset, QObject* parent)
    : PageScrollController(initialScrollOffset, parent), m_model(model)
{
}

void SheetScrollController::attach(QAbstractScrollArea* area, QAbstractScrollArea* previous)
{
    PageScrollController::attach(area, previous);
    if (!area)
        return;
    auto& models = sheetListModels();
    // Attaching a list again replaces its model without adding a second connection.
    if (!models.contains(area))
        QObject::connect(area, &QObject::destroyed, [area] { sheetListModels().remove(area); });
    models.insert(area, m_model);
}

SheetModel* SheetScrollController::modelOf(const QAbstractScrollArea* area)
{
    return sheetListModels().value(area).data();
}

} // namespace vantor_ui
