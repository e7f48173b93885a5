#pragma once

#include "edrovin/view/edrovin.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QFont>

#include <optional>
#include <vector>

namespace kolven::views::editor {

// The popup's measured columns for a width it may take.
struct CompletionPopupMetrics {
    double width = 0;
    double labelLimit = 0;
    std::vector<double> labelWidths;
    std::vector<double> hintWidths;
};
// Widths from the label and hint widths: the widest row plus 36, clamped between
// min(160, available) and available.
[[nodiscard]] CompletionPopupMetrics completionPopupMetrics(const std::vector<edrovin::EdrovinSuggestion>& items,
                                                            const QFont& label, const QFont& detail, double available);
// Where the list scrolls so the selected row shows: the offset for row k of extent e in a
// viewport of height v at offset p.
[[nodiscard]] double revealedOffset(int k, double e, double p, double v);

// The completion list beside the caret: one row per suggestion (label, and its hint at the right
// when there is room), the highlighted row filled, kept scrolled to it. A press on a row accepts
// it; keys stay with the editor. UI thread only.
class EditorCompletionPopup final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    static constexpr int kMaxVisibleRows = 8;

    explicit EditorCompletionPopup(QWidget* parent = nullptr);

    // The editor's font (its size sets the rows' extent).
    void setEditorFont(const QFont& font);
    // Shows the list, sized for the available width; none hides it.
    void setDetails(const std::optional<edrovin::EdrovinSuggestionDetails>& details, double availableWidth);
    [[nodiscard]] const std::optional<edrovin::EdrovinSuggestionDetails>& details() const { return m_details; }
    [[nodiscard]] double rowExtent() const;
    [[nodiscard]] double scrollOffset() const { return m_offset; }
    [[nodiscard]] QSize preferredSize() const { return m_size; }
    [[nodiscard]] QRectF rowRect(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    [[nodiscard]] QFont detailFont() const;
    void reveal();
    void tellRows();

    std::optional<edrovin::EdrovinSuggestionDetails> m_details;
    CompletionPopupMetrics m_metrics;
    QFont m_font;
    QSize m_size;
    double m_offset = 0;
};

} // namespace kolven::views::editor
