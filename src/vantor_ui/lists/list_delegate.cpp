/*
 * Supplies the defaults a list delegate falls back on: fixed estimates, no painting, no widgets,
 * full presence and no focus.
 */
#include "vantor_ui/lists/list_delegate.h"

#include <QWidget>

namespace vantor_ui {

double ListDelegate::estimateExtent(std::optional<int>, double) const { return 64.0; }
int ListDelegate::kindOf(int) const { return 0; }
// Goes through the virtual estimate, so overriding only estimateExtent also changes the measured
// extent.
double ListDelegate::measure(int index, double width) { return estimateExtent(index, width); }
void ListDelegate::paint(QPainter&, int, const QRectF&, const RowPaintContext&) {}
bool ListDelegate::isEmphasized(int) const { return false; }
QWidget* ListDelegate::createRow(int) { return nullptr; }
void ListDelegate::bindRow(QWidget*, int) {}

double ListDelegate::measureWidget(QWidget* row, int, double width)
{
    if (!row)
        return 0.0;
    // A widget whose height depends on its width is asked with the width cut to whole pixels,
    // 320.7 becoming 320; others use their size hint.
    if (row->hasHeightForWidth())
        return row->heightForWidth(static_cast<int>(width));
    return row->sizeHint().height();
}

double ListDelegate::presenceOf(int) const { return 1.0; }
void ListDelegate::activate(int) {}
bool ListDelegate::isFocusable(int) const { return false; }
double ListDelegate::trailingGap(int) const { return 0.0; }
QStringList ListDelegate::shownTexts(int) const { return {}; }

} // namespace vantor_ui
