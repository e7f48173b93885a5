#pragma once

#include "vantor_ui/lists/entry_transitions.h"
#include "vantor_ui/theme/kit_widget.h"

#include <QPointer>

#include <memory>
#include <vector>

namespace vantor_ui {

// A column of keyed widgets that animate in and out: a new entry grows from the top edge and
// fades in over the second half of 300 ms, a removed one shrinks and fades where it stood and
// takes no input while it leaves. When grouped, each DecorationListItem learns its place in the
// block (leaving entries keep their old corners). UI thread only.
class AnimatedEntries final : public KitWidget {
    Q_OBJECT
public:
    struct Entry {
        RowKey key;
        QWidget* widget = nullptr;
    };
    static constexpr Duration kDuration = std::chrono::milliseconds(300);

    explicit AnimatedEntries(bool grouped = false, QWidget* parent = nullptr);
    ~AnimatedEntries() override;

    // The entries to show, in order. Widgets are owned; a widget no longer given is deleted once
    // it has left. The first call shows its entries at once.
    void setChildren(std::vector<Entry> children);
    [[nodiscard]] std::vector<RowKey> shownKeys() const;
    [[nodiscard]] EntryTransitions& transitions() { return *m_transitions; }
    // The height share (0..1) and opacity an entry shows with now.
    [[nodiscard]] double sizeFactorOf(const RowKey& key) const;
    [[nodiscard]] double opacityOf(const RowKey& key) const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void relayout();
    void handleLeft(const RowKey& key);

    bool m_grouped;
    bool m_started = false;
    std::unique_ptr<EntryTransitions> m_transitions;
    std::vector<Entry> m_children;
    std::vector<Entry> m_entries;
    QHash<RowKey, QWidget*> m_hosts;
};

} // namespace vantor_ui
