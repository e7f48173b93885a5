#pragma once

#include "vantor_ui/lists/list_row_layout.h"
#include "vantor_ui/theme/kit_widget.h"

namespace vantor_ui {

class TextLabel;

// The kit's four-slot row: optional leading, a title, an optional subtitle under it and an
// optional trailing element, inside a padding (rows keep clear of the window's side insets).
// The title takes the list title style, the subtitle the list subtitle style. UI thread only.
class ListRow final : public KitWidget {
    Q_OBJECT
public:
    explicit ListRow(QWidget* parent = nullptr);

    // Each slot takes ownership of its widget; nullptr empties it (the old widget is deleted).
    void setLeading(QWidget* w);
    void setTitle(QWidget* w);
    void setSubtitle(QWidget* w);
    void setTrailing(QWidget* w);
    // Forgets the trailing widget without deleting it (the caller took it).
    void releaseTrailing() { m_trailing = nullptr; }
    // Plain-text title and subtitle in the list styles.
    void setTitleText(const QString& text);
    void setSubtitleText(const QString& text);
    [[nodiscard]] QWidget* leading() const { return m_leading; }
    [[nodiscard]] QWidget* title() const { return m_title; }
    [[nodiscard]] QWidget* subtitle() const { return m_subtitle; }
    [[nodiscard]] QWidget* trailing() const { return m_trailing; }

    void setMetrics(const ListRowMetrics& metrics);
    [[nodiscard]] const ListRowMetrics& metrics() const { return m_metrics; }
    // The row forced to exactly this height (a bounded row slot); none: its own height.
    void setFixedRowHeight(std::optional<double> height);

    [[nodiscard]] ListRowGeometry geometryFor(double width) const;
    // Where the title starts (for the separator line), in this widget's coordinates.
    [[nodiscard]] double textStart() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void scopeChanged(const QByteArray& key) override;

private:
    void replace(QWidget*& slot, QWidget* w);
    void setSlotText(QWidget*& slot, const QString& text, const TextStyle& style);
    // The list styles read again from where the row stands now (its theme may differ from the one
    // seen when the texts were set).
    void restyle();
    [[nodiscard]] ListRowMetrics effectiveMetrics() const;
    void place();

    QWidget* m_leading = nullptr;
    QWidget* m_title = nullptr;
    QWidget* m_subtitle = nullptr;
    QWidget* m_trailing = nullptr;
    ListRowMetrics m_metrics;
    std::optional<double> m_fixedHeight;
    // The title and subtitle labels this row made for plain text.
    QWidget* m_ownTitle = nullptr;
    QWidget* m_ownSubtitle = nullptr;
};

} // namespace vantor_ui
