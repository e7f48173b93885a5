#pragma once

#include "vantor_ui/lists/keyed_entries.h"
#include "vantor_ui/lists/virtual_list.h"
#include "vantor_ui/runtime/curves.h"
#include "vantor_ui/runtime/simple_animation.h"

#include <chrono>
#include <functional>
#include <memory>

namespace vantor_ui {

// How a keyed list draws one item: painted (measure and paint) or as a widget of a kind.
template <class T>
class KeyedRowDelegate {
public:
    virtual ~KeyedRowDelegate() = default;
    [[nodiscard]] virtual double estimateExtent(double) const { return 64.0; }
    [[nodiscard]] virtual int kindOf(const T&) const { return 0; }
    [[nodiscard]] virtual double measure(const T&, double width) { return estimateExtent(width); }
    virtual void paint(QPainter&, const T&, const QRectF&, const RowPaintContext&) {}
    [[nodiscard]] virtual QWidget* createRow(int) { return nullptr; }
    virtual void bindRow(QWidget*, const T&) {}
    virtual void activate(const T&) {}
};

// A list whose content is replaced wholesale on every update (a polled list of connections): it
// matches the new items to the rows on screen by key; new rows unroll and fade in, vanished rows
// roll up and fade out where they stood, and rows that changed place glide there (300 ms).
// Above 50 insertions and removals at once it swaps the content without enter and exit motion
// (moves still glide). It is the VirtualList's delegate. UI thread only.
template <class T>
class KeyedAnimatedList final : public ListDelegate {
public:
    using Items = std::shared_ptr<const std::vector<T>>;
    using KeyOf = std::function<RowKey(const T&)>;
    static constexpr Duration kDuration = std::chrono::milliseconds(300);

    KeyedAnimatedList(VirtualList* list, KeyOf keyOf, KeyedRowDelegate<T>* rows)
        : m_list(list), m_keyOf(std::move(keyOf)), m_rows(rows)
    {
        m_list->setAnimateMoves(true);
        m_list->setDelegate(this);
    }
    ~KeyedAnimatedList() override
    {
        m_transition.stop();
        if (m_list && m_list->delegate() == this)
            m_list->setDelegate(nullptr);
    }

    // A different list object is an update; the same object (even mutated) changes nothing.
    void setItems(Items items)
    {
        if (items == m_items)
            return;
        m_items = std::move(items);
        applyItems();
    }
    // Room under every row but the last (a separator box of that height); 0: none.
    void setSeparatorExtent(double extent)
    {
        if (extent == m_separator)
            return;
        m_separator = extent;
        m_list->rowsChanged(0, count());
    }
    [[nodiscard]] const std::vector<KeyedEntry<T>>& entries() const { return m_entries; }
    [[nodiscard]] int generation() const { return m_generation; }
    [[nodiscard]] bool transitioning() const { return m_transition.animating(); }

    // ListDelegate
    [[nodiscard]] int count() const override { return static_cast<int>(m_entries.size()); }
    [[nodiscard]] RowKey keyOf(int index) const override { return m_entries[index].key; }
    [[nodiscard]] double estimateExtent(std::optional<int>, double width) const override
    {
        return m_rows->estimateExtent(width);
    }
    [[nodiscard]] int kindOf(int index) const override { return m_rows->kindOf(m_entries[index].item); }
    [[nodiscard]] double measure(int index, double width) override
    {
        return m_rows->measure(m_entries[index].item, width);
    }
    void paint(QPainter& p, int index, const QRectF& rect, const RowPaintContext& context) override
    {
        m_rows->paint(p, m_entries[index].item, rect, context);
    }
    [[nodiscard]] QWidget* createRow(int kind) override { return m_rows->createRow(kind); }
    void bindRow(QWidget* row, int index) override { m_rows->bindRow(row, m_entries[index].item); }
    void activate(int index) override { m_rows->activate(m_entries[index].item); }
    [[nodiscard]] double trailingGap(int index) const override
    {
        return index + 1 < count() ? m_separator : 0.0;
    }
    [[nodiscard]] double presenceOf(int index) const override
    {
        const double t = m_transition.animating() ? m_transition.value() : 1.0;
        switch (m_entries[index].phase) {
        case EntryPhase::entering:
            return Curves::easeOutCubic()->transform(t);
        case EntryPhase::leaving:
            return Curves::easeInCubic()->transform(1.0 - t);
        case EntryPhase::settled:
            break;
        }
        return 1.0;
    }

private:
    void settle()
    {
        std::erase_if(m_entries, [](const KeyedEntry<T>& e) { return e.phase == EntryPhase::leaving; });
        for (auto& e : m_entries)
            e.phase = EntryPhase::settled;
    }
    void applyItems()
    {
        if (m_transition.animating()) {
            m_transition.stop();
            settle();
        }
        const std::vector<T> empty;
        const std::vector<T>& items = m_items ? *m_items : empty;
        // The first content is there at once.
        KeyedUpdate<T> update = applyKeyedItems(m_entries, items, m_keyOf, m_generation == 0 ? -1 : kKeyedAnimationLimit);
        const RowKey lastBefore = m_entries.empty() ? RowKey() : m_entries.back().key;
        m_entries = std::move(update.entries);
        ++m_generation;
        m_list->applyKeys();
        remeasureAroundEnd(lastBefore);
        const bool moving = std::any_of(m_entries.begin(), m_entries.end(),
                                        [](const KeyedEntry<T>& e) { return e.phase != EntryPhase::settled; });
        if (moving) {
            m_transition.start([this] { transitionTicked(); }, 0.0, 1.0, kDuration);
            m_list->presenceChanged();
        }
    }
    void transitionTicked()
    {
        if (m_transition.animating()) {
            m_list->presenceChanged();
            return;
        }
        const RowKey lastBefore = m_entries.empty() ? RowKey() : m_entries.back().key;
        settle();
        m_list->applyKeys();
        remeasureAroundEnd(lastBefore);
    }
    // The row that was last gains its separator and the new last loses it.
    void remeasureAroundEnd(const RowKey& lastBefore)
    {
        if (m_separator <= 0.0 || m_entries.empty())
            return;
        const int n = count();
        m_list->rowsChanged(n - 1, 1);
        if (m_entries.back().key == lastBefore)
            return;
        for (int i = n - 2; i >= 0; --i) {
            if (m_entries[i].key == lastBefore) {
                m_list->rowsChanged(i, 1);
                break;
            }
        }
    }

    VirtualList* m_list;
    KeyOf m_keyOf;
    KeyedRowDelegate<T>* m_rows;
    Items m_items;
    std::vector<KeyedEntry<T>> m_entries;
    int m_generation = 0;
    double m_separator = 0.0;
    SimpleAnimation m_transition;
};

} // namespace vantor_ui
