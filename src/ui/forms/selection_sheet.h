#pragma once

#include "util/search_query.h"
#include "vantor_ui/runtime/simple_animation.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "platform/runtime/lifetime_scope.h"

class QStackedLayout;

namespace vantor_ui {
class VirtualList;
} // namespace vantor_ui

namespace kolven::ui {

class Scaffold;

// The one picker of the application: choices in titled sections, searched by label and subtitle
// once there are ten or more, a check mark on the current value and a first scroll that brings
// it into view. In removal mode the sheet stays open, each picked item leaves the list with a
// 300 ms motion and the sheet closes when nothing is left. Rows are built lazily, so thousands
// of choices open at once. It works on positions; SelectionSheet<T> below maps values. UI thread only.
class SelectionSheetView final : public vantor_ui::KitWidget {
    Q_OBJECT
public:
    static constexpr int kSearchThreshold = 10;
    static constexpr double kEstimatedRow = 64;

    struct Item {
        QString label;
        std::optional<QString> subtitle;
    };
    struct Section {
        // None: separated from the section before by a plain gap.
        std::optional<QString> title;
        std::vector<Item> items;
    };
    // A position: the section and the item in the sheet's own sections.
    using Position = std::pair<int, int>;
    struct Args {
        QString title;
        std::vector<Section> sections;
        // Whether the item is the current value (asked again by refreshCurrent).
        std::function<bool(const Position&)> isCurrent;
        std::function<void(const Position&)> onSelected;
        // Replaces the label element of a row (owned by the row).
        std::function<QWidget*(const Position&, QWidget* label)> titleBuilder;
        std::optional<QString> emptyText;
        // Shown instead of the list while present (owned), e.g. while choices load.
        QWidget* status = nullptr;
        bool removeOnSelect = false;
        // Titled sections fold under a header with their count, and start folded; while a search
        // is typed every section is open, and clearing it brings back each one's own state.
        bool collapsible = false;
    };
    struct Match {
        int section = 0;
        std::vector<int> items;
    };

    explicit SelectionSheetView(Args args, QWidget* parent = nullptr);
    ~SelectionSheetView() override;

    // The sections as shown now: the items not gone and matching the query; empty ones dropped.
    [[nodiscard]] std::vector<Match> matchingSections() const;
    [[nodiscard]] int matchingCount() const;
    // The first shown item that is the current value.
    [[nodiscard]] std::optional<Position> located() const;
    [[nodiscard]] bool offersSearch() const;
    [[nodiscard]] const util::SearchQuery& query() const { return m_query; }
    [[nodiscard]] bool revealScheduled() const { return m_revealScheduled; }
    [[nodiscard]] bool isLeaving(const Position& p) const { return m_leaving.count(p) > 0; }
    [[nodiscard]] bool hasLeft(const Position& p) const { return m_left.count(p) > 0; }
    [[nodiscard]] Scaffold* scaffold() const { return m_scaffold; }
    [[nodiscard]] vantor_ui::VirtualList* list() const { return m_list; }
    [[nodiscard]] QWidget* emptyState() const { return m_empty; }
    // What the body shows.
    enum class Showing { status, empty, noResults, list };
    [[nodiscard]] Showing showing() const { return m_showing; }

    void search(const QString& text);
    // Folds or unfolds one of the sheet's own sections, as a press on its header.
    void toggleSection(int section);
    [[nodiscard]] bool isOpen(int section) const;
    // A pick, as a tap on the item's row.
    void select(const Position& position);
    // The current value changed.
    void refreshCurrent();
    // The status went (nullptr) or changed (owned).
    void setStatus(QWidget* status);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    class Rows;
    void rebuild();
    void revealSelected();
    void left(const Position& position);
    [[nodiscard]] bool matches(const Position& p) const;
    [[nodiscard]] double presenceOf(const Position& p) const;
    [[nodiscard]] double headerPresence(int section) const;

    Args m_args;
    std::vector<std::vector<QString>> m_texts; // label and subtitle, lower-cased, per item
    std::vector<std::vector<QString>> m_keys;  // each item's row key, "<section>:<item>"
    int m_total = 0;
    util::SearchQuery m_query;
    std::set<Position> m_left;
    std::set<int> m_open;
    // Items that are leaving, with their motion, in the order they started.
    std::map<Position, std::unique_ptr<vantor_ui::SimpleAnimation>> m_leaving;
    std::vector<Position> m_leaveOrder;
    std::vector<Match> m_matching;
    Showing m_showing = Showing::list;
    bool m_revealScheduled = false;
    Scaffold* m_scaffold = nullptr;
    QWidget* m_body = nullptr;
    QStackedLayout* m_stack = nullptr;
    QPointer<QWidget> m_status;
    QWidget* m_empty = nullptr;
    vantor_ui::VirtualList* m_list = nullptr;
    std::unique_ptr<Rows> m_rows;
    runtime::LifetimeScope m_scope;
};

template <class T>
struct SelectionSection {
    std::optional<QString> title;
    std::vector<T> items;
    std::function<std::optional<QString>(const T&)> subtitleOf;
};

// The typed sheet: items are values, the current one found by equality.
template <class T>
struct SelectionSheetArgs {
    QString title;
    std::vector<SelectionSection<T>> sections;
    std::function<QString(const T&)> labelOf;
    std::function<QWidget*(const T&, QWidget* label)> titleBuilder;
    std::function<std::optional<T>()> selectedOf;
    // Several marked values (picks marked in place); asked instead of selectedOf when given.
    std::function<bool(const T&)> isSelected;
    std::function<void(const T&)> onSelected;
    std::optional<QString> emptyText;
    QWidget* status = nullptr;
    bool removeOnSelect = false;
    bool collapsible = false;
};

template <class T>
[[nodiscard]] SelectionSheetView* makeSelectionSheet(SelectionSheetArgs<T> a, QWidget* parent = nullptr)
{
    auto values = std::make_shared<std::vector<std::vector<T>>>();
    SelectionSheetView::Args args;
    args.title = a.title;
    for (const auto& s : a.sections) {
        SelectionSheetView::Section section{s.title, {}};
        for (const T& item : s.items)
            section.items.push_back({a.labelOf(item), s.subtitleOf ? s.subtitleOf(item) : std::nullopt});
        args.sections.push_back(std::move(section));
        values->push_back(s.items);
    }
    args.isCurrent = [values, selectedOf = a.selectedOf, isSelected = a.isSelected](const SelectionSheetView::Position& p) {
        if (isSelected)
            return isSelected((*values)[p.first][p.second]);
        if (!selectedOf)
            return false;
        const std::optional<T> current = selectedOf();
        return current && (*values)[p.first][p.second] == *current;
    };
    args.onSelected = [values, onSelected = a.onSelected](const SelectionSheetView::Position& p) {
        if (onSelected)
            onSelected((*values)[p.first][p.second]);
    };
    if (a.titleBuilder) {
        args.titleBuilder = [values, builder = a.titleBuilder](const SelectionSheetView::Position& p, QWidget* label) {
            return builder((*values)[p.first][p.second], label);
        };
    }
    args.emptyText = a.emptyText;
    args.status = a.status;
    args.removeOnSelect = a.removeOnSelect;
    args.collapsible = a.collapsible;
    return new SelectionSheetView(std::move(args), parent);
}

} // namespace kolven::ui
