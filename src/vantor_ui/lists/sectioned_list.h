#pragma once

#include "vantor_ui/lists/animated_entries.h"
#include "vantor_ui/lists/item_position.h"
#include "vantor_ui/lists/list_delegate.h"
#include "vantor_ui/lists/text_layout_cache.h"

#include <QString>

#include <optional>
#include <vector>

class QWidget;

namespace vantor_ui {

// One section of a grouped list: an optional title (else a plain gap), its rows drawn as one
// rounded block, and an optional caption under it. A section without rows shows nothing.
struct ListSection {
    QString key;
    QString title;
    QString footer;
    int count = 0;
    // Set for a section that folds: its header is a folding group's (title, count, chevron) and a
    // press on it calls activateHeader; while closed (false) its rows and footer are left out.
    std::optional<bool> open;
};

// A VirtualList delegate of grouped sections: headers, gaps and footers are painted by the list;
// each row learns its place in its block (start, middle, end, startAndEnd) and is painted or a
// widget as the subclass says. Call the list's applyKeys() after setSections. UI thread only.
class SectionedListDelegate : public ListDelegate {
public:
    struct Item {
        enum class Type { header, gap, row, footer };
        Type type = Type::row;
        int section = 0;
        int row = 0;
    };

    explicit SectionedListDelegate(QWidget* context);

    void setSections(std::vector<ListSection> sections);
    [[nodiscard]] const std::vector<ListSection>& sections() const { return m_sections; }
    [[nodiscard]] const Item& itemAt(int index) const { return m_items[index]; }
    // The list index of a row, or -1.
    [[nodiscard]] int indexOf(int section, int row) const;
    // Reads styles again after a theme or text-scale change.
    void refresh();

    // Rows, by section and row.
    [[nodiscard]] virtual RowKey rowKey(int section, int row) const;
    [[nodiscard]] virtual int rowKind(int section, int row) const;
    [[nodiscard]] virtual double estimateRow(double width) const;
    [[nodiscard]] virtual double measureRow(int section, int row, double width, ItemPosition position);
    virtual void paintRow(QPainter& p, int section, int row, const QRectF& rect, ItemPosition position,
                          const RowPaintContext& context);
    [[nodiscard]] virtual bool rowEmphasized(int section, int row) const;
    virtual void bindRow(QWidget* widget, int section, int row, ItemPosition position);
    virtual void activateRow(int section, int row);
    // The header of a folding section was pressed.
    virtual void activateHeader(int section);

    // ListDelegate
    [[nodiscard]] int count() const override { return static_cast<int>(m_items.size()); }
    [[nodiscard]] RowKey keyOf(int index) const override;
    [[nodiscard]] double estimateExtent(std::optional<int> index, double width) const override;
    [[nodiscard]] int kindOf(int index) const override;
    [[nodiscard]] double measure(int index, double width) override;
    void paint(QPainter& p, int index, const QRectF& rect, const RowPaintContext& context) override;
    [[nodiscard]] bool isEmphasized(int index) const override;
    void bindRow(QWidget* row, int index) override;
    void activate(int index) override;
    [[nodiscard]] bool isFocusable(int index) const override;
    [[nodiscard]] QStringList shownTexts(int index) const override;

protected:
    [[nodiscard]] QWidget* context() const { return m_context; }

private:
    [[nodiscard]] ItemPosition positionOf(const Item& item) const;
    [[nodiscard]] bool folds(const Item& item) const;

    QWidget* m_context;
    std::vector<ListSection> m_sections;
    std::vector<Item> m_items;
    std::vector<int> m_firstItem;
    TextLayoutCache m_header;
    TextLayoutCache m_footer;
};

// Small lists outside a VirtualList (a settings page): a column of the rows, each told its place
// in the block, under a header (or a gap) and over an optional footer; nothing without rows.
[[nodiscard]] QWidget* generateGroup(const std::vector<QWidget*>& rows);
[[nodiscard]] QWidget* generateSection(const std::vector<QWidget*>& rows, const QString& title = {},
                                       const QString& footer = {});
// The same with rows that enter and leave with motion: the block is an AnimatedEntries (grouped),
// returned through entries so the owner can give it new rows later.
[[nodiscard]] QWidget* generateAnimatedSection(std::vector<AnimatedEntries::Entry> rows, const QString& title = {},
                                               const QString& footer = {}, AnimatedEntries** entries = nullptr);

} // namespace vantor_ui
