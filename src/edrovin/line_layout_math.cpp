/*
 * Keeps a line layout in step with edits and with wrapping, by splicing line counts that add up
 * and by measuring or sampling rows.
 */
#include "edrovin/line_layout_math.h"

namespace kolven::edrovin {

bool spliceForLineEdit(ViewLineLayout& layout, const LineEdit& edit, std::int64_t documentLines)
{
    if (layout.lineCount() + edit.inserted - edit.removed != documentLines)
        return false;
    // The edited line itself is replaced too, hence the added ones: removed 2 and inserted 1 turns
    // 3 lines into 2.
    layout.splice(edit.line, edit.removed + 1, edit.inserted + 1);
    return true;
}

void estimateWrappedRows(ViewLineLayout& layout, const std::function<double(std::int64_t line)>& rowsOf)
{
    const std::int64_t n = layout.lineCount();
    if (n <= kMeasureAllLines) {
        for (std::int64_t line = 0; line < n; ++line) {
            if (!layout.isMeasured(line))
                layout.setRows(line, rowsOf(line));
        }
        return;
    }
    // With 6400 lines the step is 100, so 64 lines set the mean.
    const std::int64_t step = std::max<std::int64_t>(1, n / kRowSamples);
    double sum = 0;
    std::int64_t count = 0;
    for (std::int64_t line = 0; line < n; line += step) {
        if (!layout.isMeasured(line))
            layout.setRows(line, rowsOf(line));
        sum += layout.rows(line);
        ++count;
    }
    layout.setEstimate(sum / static_cast<double>(count));
}

} // namespace kolven::edrovin
