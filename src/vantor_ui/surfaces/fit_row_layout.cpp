/*
 * Places items side by side in equal shares as long as each one's preferred width fits its share,
 * and stacks them at full width otherwise. sideBySideAt makes that choice for both innerHeight and
 * setGeometry, which also divide the width alike, so the height reported for a width fits the
 * arrangement made at it. Empty items, such as hidden widgets, take neither a share nor a gap. The
 * layout owns its items and deletes them when destroyed.
 */
#include "vantor_ui/surfaces/fit_row_layout.h"

#include <QWidget>

#include <algorithm>

namespace vantor_ui {

FitRowLayout::FitRowLayout(QWidget* parent, int gap) : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
    setSpacing(gap);
}

FitRowLayout::~FitRowLayout()
{
    // takeAt passes ownership to its caller and returns null once the list is empty, which ends
    // the loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FitRowLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
    invalidate();
}

QLayoutItem* FitRowLayout::takeAt(int index)
{
    // Callers may count upwards until they get null, so an index past the end is an ordinary case.
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem* item = m_items.takeAt(index);
    invalidate();
    return item;
}

QList<QLayoutItem*> FitRowLayout::shown() const
{
    QList<QLayoutItem*> out;
    for (QLayoutItem* item : m_items)
        if (!item->isEmpty())
            out.append(item);
    return out;
}

int FitRowLayout::heightOf(QLayoutItem* item, int width)
{
    const int h = item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
    return std::max(h, item->minimumSize().height());
}

bool FitRowLayout::sideBySideAt(int width) const
{
    const QList<QLayoutItem*> items = shown();
    // This also keeps the division below from a count of zero. A single item gets the full width
    // even if it prefers more.
    if (items.size() < 2)
        return true;
    // The gaps come off first: a width of 310 with gaps of 10 gives three items 96 each, and one
    // item that prefers 97 makes all of them stack.
    const int share = (width - spacing() * int(items.size() - 1)) / int(items.size());
    return std::all_of(items.begin(), items.end(), [share](QLayoutItem* item) { return item->sizeHint().width() <= share; });
}

int FitRowLayout::innerHeight(int width) const
{
    const QList<QLayoutItem*> items = shown();
    if (items.isEmpty())
        return 0;
    int h = 0;
    if (sideBySideAt(width)) {
        const int share = (width - spacing() * int(items.size() - 1)) / int(items.size());
        for (QLayoutItem* item : items)
            h = std::max(h, heightOf(item, share));
        return h;
    }
    for (QLayoutItem* item : items)
        h += heightOf(item, width);
    return h + spacing() * int(items.size() - 1);
}

int FitRowLayout::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    // innerHeight expects a width without margins. A width smaller than the margins counts as 0.
    return innerHeight(std::max(0, width - m.left() - m.right())) + m.top() + m.bottom();
}

QSize FitRowLayout::sizeHint() const
{
    // Preferred: side by side, each share as wide as the widest item wants.
    const QList<QLayoutItem*> items = shown();
    int widest = 0;
    for (QLayoutItem* item : items)
        widest = std::max(widest, item->sizeHint().width());
    const QMargins m = contentsMargins();
    // This is the least width at which the items still stand side by side: preferred widths of 80
    // and 50 with a gap of 10 ask for 170, a share of 80 each.
    const int inner = items.isEmpty() ? 0 : widest * int(items.size()) + spacing() * int(items.size() - 1);
    return {inner + m.left() + m.right(), innerHeight(inner) + m.top() + m.bottom()};
}

QSize FitRowLayout::minimumSize() const
{
    // At its narrowest the row stacks: as wide as its widest minimum.
    int widest = 0;
    for (QLayoutItem* item : shown())
        widest = std::max(widest, item->minimumSize().width());
    const QMargins m = contentsMargins();
    // The height belongs to the minimum width, where items may stack, so it can exceed the height
    // in sizeHint.
    return {widest + m.left() + m.right(), heightForWidth(widest + m.left() + m.right())};
}

void FitRowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const QRect r = rect.marginsRemoved(contentsMargins());
    const QList<QLayoutItem*> items = shown();
    if (items.isEmpty())
        return;
    const bool rtl = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
    if (sideBySideAt(r.width())) {
        const int n = int(items.size());
        const int share = (r.width() - spacing() * (n - 1)) / n;
        int h = 0;
        for (QLayoutItem* item : items)
            h = std::max(h, heightOf(item, share));
        for (int i = 0; i < n; ++i) {
            // The last share takes the pixels the division leaves.
            const int x = r.left() + i * (share + spacing());
            // QRect::right() is the last pixel inside, hence the 1. A width of 101 without gaps is
            // split into 33, 33 and 35.
            const int w = i == n - 1 ? r.right() + 1 - x : share;
            QRect cell(x, r.top(), w, h);
            // Mirrors the cell within r, so the first item stands at the right: in 0 to 99, a cell
            // from 0 to 29 moves to 70 to 99.
            if (rtl)
                cell.moveLeft(r.left() + r.right() - cell.right());
            items[i]->setGeometry(cell);
        }
        return;
    }
    // Stacked items keep their own heights; spare height stays below the last one.
    int y = r.top();
    for (QLayoutItem* item : items) {
        const int h = heightOf(item, r.width());
        item->setGeometry(QRect(r.left(), y, r.width(), h));
        y += h + spacing();
    }
}

} // namespace vantor_ui
